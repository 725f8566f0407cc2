#pragma once

#include <QLabel>
#include <QString>

// A small canvas whose backdrop is one of the application's pictures, named ("Okay",
// "NotOkay"). A picture that cannot be read leaves the canvas empty, but it still knows its
// name.
class PictureCanvas : public QLabel {
    Q_OBJECT

public:
    explicit PictureCanvas(QWidget* parent = nullptr);

    void setBackdrop(const QString& pictureName);
    QString backdrop() const { return pictureName; }

private:
    QString pictureName;
};
