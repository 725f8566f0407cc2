/*
 * Checks PictureCache, which loads a named picture from a folder and, when asked, applies a JPEG
 * mask named with _mask beside it, and the Pictures accessors that read from the resource folder.
 * Each test writes its files into a fresh temporary folder made in init, then reads them through a
 * new cache. filesRead shows how many files were actually read, and alpha at chosen pixels shows
 * how a mask was applied: black in the mask leaves a pixel opaque, white makes it transparent.
 */
#include "support/AppTestMain.h"

#include "widgets/Pictures.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// A picture of one colour, fully opaque.
void writePicture(const QString& path, QSize size, QColor colour = Qt::red) {
    // A failing QVERIFY here returns from this helper only; the calling test records the failure
    // and goes on.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "PNG"));
}

// A mask of vertical bands of grey, each 8 pixels wide (JPEG keeps 8x8 blocks flat).
void writeMask(const QString& path, const QList<int>& greys, int height = 8) {
    // Example: {0, 128, 255} gives a mask 24 pixels wide, black over x 0 to 7, mid grey over 8 to
    // 15, white over 16 to 23; the bands cover every pixel, as an RGB32 image starts
    // uninitialised.
    QImage image(int(greys.size()) * 8, height, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int i = 0; i < greys.size(); ++i)
        painter.fillRect(i * 8, 0, 8, height, QColor(greys[i], greys[i], greys[i]));
    painter.end();
    QVERIFY(image.save(path, "JPG", 100));
}

int alphaAt(const QPixmap& picture, int x, int y) {
    // Converting to ARGB32 first gives the same alpha reading whatever format the pixmap holds.
    return qAlpha(picture.toImage().convertToFormat(QImage::Format_ARGB32).pixel(x, y));
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // A new folder for each test, so no file from an earlier test is found.
        folder.reset(new QTemporaryDir);
        QVERIFY(folder->isValid());
    }

    void maskGreyGivesOpacity() {
        writePicture(path("Okay.png"), QSize(24, 8));
        writeMask(path("Okay_mask.jpg"), {0, 128, 255});
        PictureCache cache(folder->path());
        const QPixmap okay = cache.picture("Okay", true);
        QVERIFY(!okay.isNull());
        // Alpha runs opposite to grey: band 0 (grey 0) at x 4 is opaque, band 1 (grey 128) at x 12
        // about 127, band 2 (white) at x 20 transparent, with room for JPEG's small error.
        QVERIFY(qAbs(alphaAt(okay, 4, 4) - 255) <= 4);
        QVERIFY(qAbs(alphaAt(okay, 12, 4) - 127) <= 6);
        QVERIFY(alphaAt(okay, 20, 4) <= 4);
        // The mask sets only alpha; the red fill is kept.
        QCOMPARE(QColor(okay.toImage().pixel(4, 4)).red(), 255);
    }

    void maskIsLaidAtTopLeftWithoutScaling_data() {
        QTest::addColumn<QSize>("pictureSize");
        QTest::addColumn<int>("maskBands");
        QTest::addColumn<int>("shownX");
        QTest::addColumn<int>("hiddenX");
        // All-white bands hide what they cover. One band over a 16-pixel picture hides x 4 and
        // leaves x 12 opaque; three bands over an 8-pixel picture still give an 8x8 result, and -1
        // means no opaque point is checked.
        QTest::newRow("smaller mask leaves the rest shown") << QSize(16, 8) << 1 << 12 << 4;
        QTest::newRow("larger mask is cut off") << QSize(8, 8) << 3 << -1 << 4;
    }
    void maskIsLaidAtTopLeftWithoutScaling() {
        QFETCH(QSize, pictureSize);
        QFETCH(int, maskBands);
        QFETCH(int, shownX);
        QFETCH(int, hiddenX);
        writePicture(path("prefs.png"), pictureSize);
        writeMask(path("prefs_mask.jpg"), QList<int>(maskBands, 255), 16);
        PictureCache cache(folder->path());
        const QPixmap prefs = cache.picture("prefs", true);
        QCOMPARE(prefs.size(), pictureSize);
        QVERIFY(alphaAt(prefs, hiddenX, 4) <= 4);
        if (shownX >= 0)
            QCOMPARE(alphaAt(prefs, shownX, 4), 255);
    }

    void unmaskedPicturesKeepTheirOwnTransparency() {
        QImage line(8, 8, QImage::Format_ARGB32);
        line.fill(Qt::transparent);
        line.setPixel(1, 1, qRgba(0, 0, 0, 255));
        QVERIFY(line.save(path("HLine.png")));
        writeMask(path("HLine_mask.jpg"), {255}); // not a mask of HLine: never read
        PictureCache cache(folder->path());
        // A white mask would hide everything, so the opaque pixel at (1, 1) and a count of one
        // read show no mask was applied.
        const QPixmap picture = cache.picture("HLine", false);
        QCOMPARE(alphaAt(picture, 1, 1), 255);
        QCOMPARE(alphaAt(picture, 5, 5), 0);
        QCOMPARE(cache.filesRead(), 1);
    }

    void aMissingMaskShowsThePictureUnmasked() {
        writePicture(path("ToolHome.png"), QSize(8, 8));
        PictureCache cache(folder->path());
        QCOMPARE(alphaAt(cache.picture("ToolHome", true), 4, 4), 255);
    }

    void eachFileIsReadOnceAndTheSamePictureHandedOut() {
        writePicture(path("Okay.png"), QSize(8, 8));
        writeMask(path("Okay_mask.jpg"), {0});
        PictureCache cache(folder->path());
        const QPixmap first = cache.picture("Okay", true);
        // One read for the picture and one for its mask.
        QCOMPARE(cache.filesRead(), 2);
        const QPixmap second = cache.picture("Okay", true);
        // Equal cache keys: the second call hands out the same pixmap data without reading again.
        QCOMPARE(second.cacheKey(), first.cacheKey());
        QVERIFY(!cache.mask("Okay").isNull());
        QCOMPARE(cache.filesRead(), 2);

        // A file replaced on disk is not seen again in this run.
        writePicture(path("Okay.png"), QSize(16, 16));
        QCOMPARE(cache.picture("Okay", true).size(), QSize(8, 8));
    }

    void aMissingPictureIsTriedAgainNextTime() {
        PictureCache cache(folder->path());
        QVERIFY(cache.picture("Okay2", false).isNull());
        QFile broken(path("Okay2.png"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        // The unreadable file also gives a null picture and is not kept, so the next call reads
        // again.
        QVERIFY(cache.picture("Okay2", false).isNull());
        QVERIFY(QFile::remove(path("Okay2.png")));
        writePicture(path("Okay2.png"), QSize(22, 22));
        QCOMPARE(cache.picture("Okay2", false).size(), QSize(22, 22));
        // Only the successful read counts; the missing and the broken file left filesRead at 0.
        QCOMPARE(cache.filesRead(), 1);
    }

    void theResourceFolderLiesBesideTheExecutable() {
        QCOMPARE(QDir(Pictures::resourceFolder()),
                 QDir(QCoreApplication::applicationDirPath() + "/../share/pellwick"));
        // With the working folder holding no pictures, the loads below can succeed only through
        // the resource folder.
        QDir::setCurrent(folder->path());
        const QPixmap okay = Pictures::Okay();
        QVERIFY(!okay.isNull());
        // The marks are round: their corners let the background through.
        QCOMPARE(alphaAt(okay, 0, 0), 0);
        QCOMPARE(alphaAt(okay, okay.width() / 2, okay.height() / 2), 255);
        for (const QPixmap& picture :
             {Pictures::prefs(), Pictures::NotOkay(), Pictures::Toolbar_Pellmail(),
              Pictures::Toolbar_Pellweb(), Pictures::ToolHome(), Pictures::Icon_128(),
              Pictures::HLine(), Pictures::Okay2(), Pictures::win2a()})
            QVERIFY(!picture.isNull());
        QCOMPARE(Pictures::Icon_128().size(), QSize(128, 128));
        QCOMPARE(Pictures::HLine().size(), QSize(200, 5));
    }

private:
    QString path(const QString& name) const { return folder->filePath(name); }
    std::unique_ptr<QTemporaryDir> folder;
};

PELLWICK_APP_TEST_MAIN(TestPictures)
#include "test_pictures.moc"
