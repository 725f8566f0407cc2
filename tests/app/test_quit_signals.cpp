// A logout's SIGTERM or SIGHUP, or Ctrl+C, ends the run as Quit does: the position is
// stored and every running tool is killed with its children.
#include "app/QuitSignals.h"
#include "home/Window1.h"
#include "maillist/Window2.h"
#include "support/AppTestMain.h"
#include "support/HangingTool.h"
#include "support/HomeWindowTest.h"
#include "support/ListWindowTest.h"

#include "fixtures/HttpFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>

// Checks that QuitSignals turns each raised signal into its received signal on the event loop, and
// that App::quitOnSignal then ends a run with hung whois checks as Quit does.
class TestQuitSignals : public QObject {
    Q_OBJECT

private slots:
    void eachArrivesOnTheEventLoop_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }
    // The test runs once per row; raise delivers the signal to this process, and the spy's first
    // argument carries that signal number.
    void eachArrivesOnTheEventLoop() {
        QFETCH(int, signalNumber);
        QuitSignals quitSignals;
        QVERIFY(quitSignals.isActive());
        QSignalSpy received(&quitSignals, &QuitSignals::received);
        QVERIFY(::raise(signalNumber) == 0);
        QVERIFY(received.wait(10000));
        QCOMPARE(received.first().first().toInt(), signalNumber);
    }

    // SIGTERM while whois hangs in the Home window's check and in the Pellmail window's run.
    void sigtermDuringHungChecksEndsTheRunAsQuitDoes() {
        HttpFixture http; // the probes find a connection
        QVERIFY(http.isRunning());
        // Each hung whois run writes to this shim's log, from which writtenPids reads the process
        // groups to be killed.
        const std::unique_ptr<PathShim> whois = hangingTool(QStringLiteral("whois"));
        QVERIFY(whois->isReady());
        QuitSignals quitSignals;
        App* app = App::instance();
        // Connected before run, so the SIGTERM raised inside the loop reaches quitOnSignal.
        connect(&quitSignals, &QuitSignals::received, app, &App::quitOnSignal);
        RegisterMainWindows();
        Window1* home = Window1::instance();

        QList<pid_t> groups;
        bool hung = false;
        // Runs once App::run has started its event loop, which window exposure and the clicks
        // need; a failing QVERIFY here only leaves the lambda.
        QTimer::singleShot(0, app, [&] {
            QVERIFY(QTest::qWaitForWindowExposed(home));
            home->aAddressField1->setText(QStringLiteral("someone@mail.test"));
            home->Timer1_Action();
            QTest::mouseClick(home->GoButtonA1, Qt::LeftButton);
            Window2* mail = Window2::instance();
            fillList(mail->list, 2, {QStringLiteral("other@mail.test")});
            mail->show();
            pressVerify(mail);
            // Two groups are expected: one from the Home window's check and one from the list
            // window's run.
            QVERIFY(QTest::qWaitFor([&] { return writtenPids(whois->log()).size() == 2; }, 30000));
            groups = writtenPids(whois->log());
            // The stored fields must show the move before the signal, so that the saved row can be
            // compared afterwards.
            home->move(40, 60);
            QVERIFY(QTest::qWaitFor(
                [&] { return QPoint(home->LeftField1, home->TopField1) == QPoint(40, 60); },
                20000));
            hung = home->checkInProgress() && mail->isRunning() && groupAlive(groups.at(0)) &&
                   groupAlive(groups.at(1));
            ::raise(SIGTERM);
        });
        // If the signal does not end the run within 60 s, exit code 2 fails the comparison with 0.
        QTimer::singleShot(60000, app, [] { QCoreApplication::exit(2); });
        QCOMPARE(app->run({}), 0);

        QVERIFY(hung);
        for (const pid_t group : groups)
            QVERIFY2(groupGoneSoon(group), "a hung whois outlived the run");
        QCOMPARE(locationRow(QStringLiteral("x1,x2")), QStringLiteral("40|60"));
    }
};

PELLWICK_STARTUP_TEST_MAIN(TestQuitSignals)
#include "test_quit_signals.moc"
