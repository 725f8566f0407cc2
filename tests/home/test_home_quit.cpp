// How the run ends through the Home window: the main-window position reaches the Location
// row when the user quits or closes the window, also while the window is hidden.
#include "home/Window1.h"
#include "store/SettingsFiles.h"
#include "support/AppTestMain.h"
#include "support/HomeWindowTest.h"
#include "widgets/MainWindows.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

class TestHomeQuit : public QObject {
    Q_OBJECT

private:
    Window1* window = nullptr;

    void moveTo(const QPoint& position) {
        window->move(position);
        QTRY_COMPARE(QPoint(window->LeftField1, window->TopField1), position);
    }

private slots:
    void initTestCase() { QVERIFY(openHomeWindow(window)); }

    void fileQuitWritesThePosition() {
        moveTo(QPoint(-35, 77));
        QVERIFY(!window->_FileQuit_Action());
        QCOMPARE(locationRow(), QStringLiteral("-35|77|640|480"));
    }

    void withoutALocationTableNothingIsWritten() {
        SqlDatabase& settings = App::instance()->myDB0;
        QVERIFY(settings.exec(QStringLiteral("DROP TABLE Location")));
        moveTo(QPoint(12, 34));
        QVERIFY(!window->_FileQuit_Action());
        // The Close event neither writes nor quits.
        QVERIFY(!window->Event_Close());
        QVERIFY(!settings.hasTable(QStringLiteral("Location")));
        QVERIFY(SettingsFiles::createLocation(settings, 1, 2));
        QCOMPARE(locationRow(), QStringLiteral("1|2|640|480"));
    }

    // Last: a process ends only once.
    void aHiddenHomeWindowSavesWhenTheRunEnds() {
        window->hide();
        // What hiding posted reaches the window now, before the list window records: only
        // the recorded position can reach the row.
        QCoreApplication::sendPostedEvents();
        // While the Home window is hidden, the list window the user moved last records here.
        QWidget list;
        list.move(-20, 64);
        RecordWindowPosition(&list);
        QTimer::singleShot(0, App::instance(), &QCoreApplication::quit);
        QCOMPARE(runToItsEnd().exitCode, 0);
        QCOMPARE(locationRow(), QStringLiteral("-20|64|640|480"));
    }
};

PELLWICK_STARTUP_TEST_MAIN(TestHomeQuit)

#include "test_home_quit.moc"
