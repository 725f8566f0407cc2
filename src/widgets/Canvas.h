#pragma once

#include <QPixmap>
#include <QWidget>

// A plain drawing area that shows a backdrop picture at its top left, at the picture's own
// size. A null picture shows nothing.
class Canvas : public QWidget {
    Q_OBJECT

public:
    explicit Canvas(QWidget* parent = nullptr);

    QPixmap Backdrop() const { return backdrop; }
    void setBackdrop(const QPixmap& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap backdrop;
};
