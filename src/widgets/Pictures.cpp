/*
 * Loads pictures from one folder on first request and keeps them for the rest of the run.
 * picture() reads the PNG file, optionally combines it with a separate greyscale mask image,
 * converts the result to a pixmap and caches it only on success. Pictures::named is the single
 * table saying which pictures take a mask, and the named accessors go through it into one shared
 * cache.
 */
#include "widgets/Pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>

PictureCache::PictureCache(const QString& folder) : dir(folder) {}

// readCount counts only reads that produced an image, so a missing or unreadable file is not
// counted.
QImage PictureCache::readImage(const QString& fileName) {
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

    // A failed read caches nothing, so the same name is read again on its next request.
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
    pictures.insert(name, result);
    return result;
}

QImage PictureCache::mask(const QString& name) {
    const auto held = masks.constFind(name);
    if (held != masks.constEnd())
        return *held;
    const QImage image = readImage(name + QStringLiteral("_mask.jpg"));
    // Only masks that were read successfully are cached.
    if (!image.isNull())
        masks.insert(name, image);
    return image;
}

// The picture is converted to ARGB32 so it has an alpha channel. Pixels outside the mask's area
// keep their own alpha.
QImage PictureCache::applyMask(const QImage& picture, const QImage& mask) {
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    const QImage grey = mask.convertToFormat(QImage::Format_RGB32);
    const int width = qMin(result.width(), grey.width());
    const int height = qMin(result.height(), grey.height());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        const auto* maskLine = reinterpret_cast<const QRgb*>(grey.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // A black mask pixel gives opacity 255 and leaves alpha unchanged, while white gives
            // 0. For example, grey 128 on an opaque pixel gives opacity 127 and alpha (255 × 127 +
            // 127) / 255 = 127. The added 127 rounds to the nearest value instead of down.
            const int opacity = 255 - qGray(maskLine[x]);
            const int alpha = (qAlpha(line[x]) * opacity + 127) / 255;
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
        }
    }
    return result;
}

namespace Pictures {

// The macro's subfolder is resolved relative to the parent of the executable's folder, and
// cleanPath removes the "..".
QString resourceFolder() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../" PELLWICK_DATA_SUBDIR));
}

PictureCache& cache() {
    // Built on first call, so the folder is worked out once, after the application object exists.
    static PictureCache theCache(resourceFolder());
    return theCache;
}

QPixmap named(const QString& name) {
    // Which pictures take a mask file: the one place that knows it.
    static const QHash<QString, bool> masked{{"prefs", true},           {"Okay", true},
                                             {"NotOkay", true},         {"Toolbar_Pellmail", true},
                                             {"Toolbar_Pellweb", true}, {"ToolHome", true},
                                             {"Icon_128", true},        {"HLine", false},
                                             {"Okay2", false},          {"win2a", false}};
    const auto it = masked.constFind(name);
    // A name missing from the table gives a null pixmap and never touches the cache or the disk.
    return it == masked.constEnd() ? QPixmap() : cache().picture(name, *it);
}

QPixmap prefs() {
    return named(QStringLiteral("prefs"));
}
QPixmap Okay() {
    return named(QStringLiteral("Okay"));
}
QPixmap NotOkay() {
    return named(QStringLiteral("NotOkay"));
}
QPixmap Toolbar_Pellmail() {
    return named(QStringLiteral("Toolbar_Pellmail"));
}
QPixmap Toolbar_Pellweb() {
    return named(QStringLiteral("Toolbar_Pellweb"));
}
QPixmap ToolHome() {
    return named(QStringLiteral("ToolHome"));
}
QPixmap Icon_128() {
    return named(QStringLiteral("Icon_128"));
}
QPixmap HLine() {
    return named(QStringLiteral("HLine"));
}
QPixmap Okay2() {
    return named(QStringLiteral("Okay2"));
}
QPixmap win2a() {
    return named(QStringLiteral("win2a"));
}

} // namespace Pictures
