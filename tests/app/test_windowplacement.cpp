/*
 * Checks WindowPlacement::start, which takes a saved left and top, the available screen area, the
 * 580×420 window size and where the window was placed, if it was. A saved pair in which neither
 * value is 0 is used as it stands, even off the screen. Otherwise the window is centred in the
 * area, rounding down.
 */
#include "app/WindowPlacement.h"

#include <QtTest>

using Position = std::optional<QPoint>;
// Registers optional<QPoint> as a data column; an empty one means the window was never placed.
Q_DECLARE_METATYPE(Position)

class TestWindowPlacement : public QObject {
    Q_OBJECT

private slots:
    void start_data() {
        QTest::addColumn<int>("left0");
        QTest::addColumn<int>("top0");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<Position>("placedAt");
        QTest::addColumn<QPoint>("expected");

        const QRect mac(0, 22, 1440, 856);
        const QRect panel(0, 27, 1920, 1053);
        // Centred in the mac area: (1440-580)/2 = 430 and 22+(856-420)/2 = 240.
        QTest::newRow("not saved: centred") << 0 << 0 << mac << Position() << QPoint(430, 240);
        QTest::newRow("left 0: centred") << 0 << 200 << mac << Position() << QPoint(430, 240);
        QTest::newRow("top 0: centred") << 100 << 0 << mac << Position() << QPoint(430, 240);
        QTest::newRow("saved") << 321 << 234 << mac << Position() << QPoint(321, 234);
        QTest::newRow("saved off screen") << -300 << 200 << mac << Position() << QPoint(-300, 200);
        QTest::newRow("odd differences round down")
            << 0 << 0 << QRect(0, 0, 1441, 857) << Position() << QPoint(430, 218);
        QTest::newRow("below a top panel, never placed")
            << 0 << 0 << panel << Position() << QPoint(670, 343);
        QTest::newRow("placed above the area")
            << 0 << 0 << panel << Position(QPoint(0, 0)) << QPoint(480, 360);
        // Placed outside the area, the window lands at (480, 360), whatever the area.
        QTest::newRow("placed left of the area") << 0 << 0 << QRect(1920, 0, 1280, 1024)
                                                 << Position(QPoint(100, 100)) << QPoint(480, 360);
        QTest::newRow("placed inside the area")
            << 0 << 0 << panel << Position(QPoint(10, 40)) << QPoint(670, 343);
        QTest::newRow("saved ignores where it was placed")
            << 50 << 60 << panel << Position(QPoint(0, 0)) << QPoint(50, 60);
        // (575-580)/2 gives -3, not -2: the halving rounds toward minus infinity.
        QTest::newRow("window larger than the area")
            << 0 << 0 << QRect(0, 0, 575, 415) << Position() << QPoint(-3, -3);
    }
    void start() {
        QFETCH(int, left0);
        QFETCH(int, top0);
        QFETCH(QRect, available);
        QFETCH(Position, placedAt);
        QFETCH(QPoint, expected);
        QCOMPARE(WindowPlacement::start(left0, top0, available, QSize(580, 420), placedAt),
                 expected);
    }
};

QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "test_windowplacement.moc"
