// While whois hangs, the Home window goes on working, and File > Quit ends the run at once:
// the hanging tool is killed and the position is saved as on every quit.
#include "home/Window1.h"
#include "support/AppTestMain.h"
#include "support/HangingTool.h"
#include "support/HomeWindowTest.h"
#include "support/PaintCounter.h"
#include "widgets/MenuBar1.h"

#include "fixtures/HttpFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class TestHomeHungCheck : public QObject {
    Q_OBJECT

private slots:
    void theWindowWorksAndQuitsDuringAHungWhois() {
        Window1* window = nullptr;
        QVERIFY(openHomeWindow(window));

        HttpFixture http; // the probe finds a connection
        QVERIFY(http.isRunning());
        const std::unique_ptr<PathShim> whois = hangingTool(QStringLiteral("whois"));
        QVERIFY(whois->isReady());

        // The check's bounds lie far past the guard of runToItsEnd below: the run ends before
        // that guard only when the quit does not wait for the check.
        window->checkTimeLimit = std::chrono::minutes(10);
        window->checkBound = std::chrono::minutes(10);
        window->aAddressField1->setText(QStringLiteral("someone@mail.test"));
        window->Timer1_Action();
        QVERIFY(window->GoButtonA1->isEnabled());
        QTest::mouseClick(window->GoButtonA1, Qt::LeftButton);
        const QList<pid_t> groups = hungGroups(*whois);
        QCOMPARE(groups.size(), 1);
        const pid_t group = groups.first();

        // The event loop runs: a timer ticks, the window repaints and records a move.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(10);
        PaintCounter counter;
        window->LabelA2->installEventFilter(&counter);
        window->LabelA2->update();
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 20, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints > 0, 20000);
        window->move(40, 60);
        QTRY_COMPARE_WITH_TIMEOUT(QPoint(window->LeftField1, window->TopField1), QPoint(40, 60),
                                  20000);
        QVERIFY(window->checkInProgress());
        QVERIFY(groupAlive(group));

        QTimer::singleShot(
            0, window, [window] { MenuBar1::of(window)->dispatch(QStringLiteral("FileQuit")); });
        const RunEnd end = runToItsEnd(std::chrono::seconds(30));
        QVERIFY2(!end.guardFired, "the quit waited for the hung check");
        QCOMPARE(end.exitCode, 0);
        QVERIFY2(groupGoneSoon(group), "the hung whois outlived the quit");

        QCOMPARE(locationRow(QStringLiteral("x1,x2")), QStringLiteral("40|60"));
    }
};

PELLWICK_STARTUP_TEST_MAIN(TestHomeHungCheck)
#include "test_home_hung_check.moc"
