#pragma once

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>

// Pictures read from image files in one folder, each on its first use and then kept for the
// rest of the run. A picture "NAME" is read from "NAME.png"; a masked one also takes
// "NAME_mask.jpg", whose grey level gives each pixel's opacity (black shows the pixel, white
// hides it, greys in between). A file that is missing or unreadable gives a null picture, and
// the next request tries again.
class PictureCache {
public:
    explicit PictureCache(const QString& folder);

    // The picture, with its mask applied once when it loads when `masked` is set.
    QPixmap picture(const QString& name, bool masked);
    // The mask image "NAME_mask.jpg" as read, or a null image.
    QImage mask(const QString& name);
    // How many image files were read successfully so far.
    int filesRead() const { return readCount; }

    // Applies a mask image to a picture: the mask is laid at the top left without scaling and
    // cut off at the picture's edges; the picture's own transparency is kept.
    static QImage applyMask(const QImage& picture, const QImage& mask);

private:
    QImage readImage(const QString& fileName);

    QString dir;
    QHash<QString, QPixmap> pictures;
    QHash<QString, QImage> masks;
    int readCount = 0;
};

// The application's pictures, read from its resource folder.
namespace Pictures {
// share/pellwick beside the executable's bin folder: the same in the build tree and after
// installation, never taken from the current directory.
QString resourceFolder();
PictureCache& cache();

// A picture by its name, masked where it has a mask; null for an unknown name.
QPixmap named(const QString& name);

QPixmap prefs();
QPixmap Okay();
QPixmap NotOkay();
QPixmap Toolbar_Pellmail();
QPixmap Toolbar_Pellweb();
QPixmap ToolHome();
QPixmap Icon_128();
QPixmap HLine();
QPixmap Okay2();
QPixmap win2a();

} // namespace Pictures
