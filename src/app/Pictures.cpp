/*
 * Loads named pictures from a data folder beside the executable and keeps them in memory.
 * PictureCache reads NAME.png, optionally takes NAME_mask.jpg as its transparency, and caches the
 * resulting pixmap and the mask by name. The Pictures namespace holds one shared cache and an
 * accessor per known picture, each fixing whether a mask applies; named() does the same for a name
 * given at run time and knows only the same names.
 */
#include "app/Pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>

PictureCache::PictureCache(const QString& folder) : dir(folder) {}

QImage PictureCache::readImage(const QString& fileName) {
    // Counts only images that decode, so a missing or broken file adds nothing.
    QImageReader reader(QDir(dir).filePath(fileName));
    QImage image = reader.read();
    if (!image.isNull())
        ++readCount;
    return image;
}

QPixmap PictureCache::picture(const QString& name, bool masked) {
    const auto held = pictures.constFind(name);
    if (held != pictures.constEnd())
        return *held;

    // Failures are not cached: a picture that cannot be read is looked for again on every call.
    QImage image = readImage(name + QStringLiteral(".png"));
    if (image.isNull())
        return QPixmap();
    if (masked) {
        // A missing or unreadable mask leaves the picture as if it had none.
        const QImage maskImage = mask(name);
        if (!maskImage.isNull())
            image = applyMask(image, maskImage);
    }
    QPixmap result = QPixmap::fromImage(image);
    // Keyed by name alone, so the masked flag of the first successful call decides what every
    // later call for that name gets.
    pictures.insert(name, result);
    return result;
}

QImage PictureCache::mask(const QString& name) {
    const auto held = masks.constFind(name);
    if (held != masks.constEnd())
        return *held;
    const QImage image = readImage(name + QStringLiteral("_mask.jpg"));
    // Only a mask that was found is kept; a missing one is read again next time.
    if (!image.isNull())
        masks.insert(name, image);
    return image;
}

QImage PictureCache::applyMask(const QImage& picture, const QImage& mask) {
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    const QImage grey = mask.convertToFormat(QImage::Format_RGB32);
    // Only the overlap of the two sizes is masked; pixels beyond a smaller mask keep their alpha.
    const int width = qMin(result.width(), grey.width());
    const int height = qMin(result.height(), grey.height());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        const auto* maskLine = reinterpret_cast<const QRgb*>(grey.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // White in the mask clears the pixel, black leaves it as it was: a grey of 51 gives
            // opacity 204, and an alpha of 255 becomes (255*204+127)/255 = 204, the 127 rounding
            // to nearest.
            const int opacity = 255 - qGray(maskLine[x]);
            const int alpha = (qAlpha(line[x]) * opacity + 127) / 255;
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
        }
    }
    return result;
}

namespace Pictures {

QString resourceFolder() {
    // PELLWICK_DATA_SUBDIR is joined as a literal to the executable's parent folder, and cleanPath
    // resolves the "..".
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../" PELLWICK_DATA_SUBDIR));
}

PictureCache& cache() {
    // Built on first use and shared by every accessor, so a picture that loads is read once for
    // the whole run.
    static PictureCache theCache(resourceFolder());
    return theCache;
}

QPixmap named(const QString& name) {
    // Any name outside both lists gives a null pixmap, even where a file by that name exists.
    static const QStringList masked{"prefs",           "Okay",     "NotOkay", "Toolbar_Pellmail",
                                    "Toolbar_Pellweb", "ToolHome", "Icon_128"};
    static const QStringList plain{"HLine", "Okay2", "win2a"};
    if (masked.contains(name))
        return cache().picture(name, true);
    if (plain.contains(name))
        return cache().picture(name, false);
    return QPixmap();
}

QPixmap prefs() {
    return cache().picture(QStringLiteral("prefs"), true);
}
QPixmap Okay() {
    return cache().picture(QStringLiteral("Okay"), true);
}
QPixmap NotOkay() {
    return cache().picture(QStringLiteral("NotOkay"), true);
}
QPixmap Toolbar_Pellmail() {
    return cache().picture(QStringLiteral("Toolbar_Pellmail"), true);
}
QPixmap Toolbar_Pellweb() {
    return cache().picture(QStringLiteral("Toolbar_Pellweb"), true);
}
QPixmap ToolHome() {
    return cache().picture(QStringLiteral("ToolHome"), true);
}
QPixmap Icon_128() {
    return cache().picture(QStringLiteral("Icon_128"), true);
}
QPixmap HLine() {
    return cache().picture(QStringLiteral("HLine"), false);
}
QPixmap Okay2() {
    return cache().picture(QStringLiteral("Okay2"), false);
}
QPixmap win2a() {
    return cache().picture(QStringLiteral("win2a"), false);
}

// Only the masked pictures have mask accessors; each returns the same cached mask that picture()
// applies.
QImage prefs_mask() {
    return cache().mask(QStringLiteral("prefs"));
}
QImage Okay_mask() {
    return cache().mask(QStringLiteral("Okay"));
}
QImage NotOkay_mask() {
    return cache().mask(QStringLiteral("NotOkay"));
}
QImage Toolbar_Pellmail_mask() {
    return cache().mask(QStringLiteral("Toolbar_Pellmail"));
}
QImage Toolbar_Pellweb_mask() {
    return cache().mask(QStringLiteral("Toolbar_Pellweb"));
}
QImage ToolHome_mask() {
    return cache().mask(QStringLiteral("ToolHome"));
}
QImage Icon_128_mask() {
    return cache().mask(QStringLiteral("Icon_128"));
}

} // namespace Pictures
