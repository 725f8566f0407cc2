#pragma once

#include <QLabel>
#include <QPixmap>

#include <functional>

// A small canvas whose backdrop is one of the application's pictures, named ("Okay",
// "NotOkay"). The pictures come from the application's resource folder unless a loader is
// set; a picture that cannot be read leaves the canvas empty, but it still knows its name.
class PictureCanvas : public QLabel {
    Q_OBJECT

public:
    using Loader = std::function<QPixmap(const QString& name)>;

    explicit PictureCanvas(QWidget* parent = nullptr);

    void setBackdrop(const QString& pictureName);
    QString backdrop() const { return pictureName; }

    // Replaces where every canvas takes its pictures from; an empty loader restores the
    // resource folder.
    static void setLoader(Loader loader);

private:
    QString pictureName;
};
