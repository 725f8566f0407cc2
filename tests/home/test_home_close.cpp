// Closing the Home window saves the main-window position and ends the run, also while a
// check waits for a tool that hangs: the tool is killed with the run.
#include "app/App.h"
#include "home/Window1.h"
#include "home/WindowSwitching.h"
#include "store/BuiltInKeys.h"
#include "store/SettingsFiles.h"
#include "support/AppTestMain.h"
#include "support/ProcessGroups.h"

#include "fixtures/PathShim.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <QTest>
#include <QTimer>

class TestHomeClose : public QObject {
    Q_OBJECT

private slots:
    void closingSavesAndQuits() {
        QVERIFY(App::instance()->Event_Open());
        Window1* window = Window1::instance();
        window->Event_Open();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QWidget moved;
        moved.move(-7, 250);
        RecordWindowPosition(&moved);

        PathShim curl(QStringLiteral("curl"), QStringLiteral(PELLWICK_FIXTURES_DIR "/hang-shim.sh"),
                      "PELLWICK_HANG_PIDS", {});
        QVERIFY(curl.isReady());
        window->aAddressField2->setPlainText(QStringLiteral("http://site.test/"));
        window->GoButtonB1->setEnabled(true);
        window->GoButtonB1->click();
        QTRY_COMPARE_WITH_TIMEOUT(writtenPids(curl.log()).size(), 1, 30000);
        const pid_t group = writtenPids(curl.log()).first();

        // The close ends the event loop by itself; the guard only bounds a failure.
        QTimer::singleShot(0, window, &QWidget::close);
        bool guardFired = false;
        QTimer::singleShot(10000, App::instance(), [&guardFired] {
            guardFired = true;
            QCoreApplication::exit(1);
        });
        QCOMPARE(App::exec(), 0);
        QVERIFY(!guardFired);
        QVERIFY2(groupGoneSoon(group), "the hung curl outlived the close");

        SqlDatabase db;
        QVERIFY(db.open(App::instance()->dFdr.filePath(SettingsFiles::locationFileName()),
                        BuiltInKeys::settingsKey(), SqlDatabase::OpenMode::Existing));
        SqlStatement select = db.prepare(QStringLiteral("SELECT x1,x2 FROM Location"));
        QVERIFY(select.step());
        QCOMPARE(select.columnText(0), QStringLiteral("-7"));
        QCOMPARE(select.columnText(1), QStringLiteral("250"));
    }
};

PELLWICK_STARTUP_TEST_MAIN(TestHomeClose)
#include "test_home_close.moc"
