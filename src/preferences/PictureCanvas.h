#pragma once

#include <QLabel>
#include <QPixmap>

#include <functional>

// A small canvas whose backdrop is one of the application's pictures, named ("Okay",
// "NotOkay"). The picture files come through a loader; without one the canvas stays empty
// but still knows which picture it shows.
class PictureCanvas : public QLabel {
    Q_OBJECT

public:
    using Loader = std::function<QPixmap(const QString& name)>;

    explicit PictureCanvas(QWidget* parent = nullptr);

    void setBackdrop(const QString& pictureName);
    QString backdrop() const { return pictureName; }

    // Hook for the application's picture loader; shared by every canvas.
    static void setLoader(Loader loader);

private:
    QString pictureName;
};
