#pragma once

#include <QLabel>
#include <QUrl>

// A label that opens a web page when clicked: black and plain at rest; underlined, blue
// (0, 0, 255) and with the pointing-hand cursor while the mouse is over it.
class LinkLabel : public QLabel {
    Q_OBJECT

public:
    LinkLabel(const QString& text, const QUrl& target, QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setHovered(bool on);

    QUrl url;
};
