// Closing the Home window saves the main-window position and ends the run, also while a
// check waits for a tool that hangs: the tool is killed with the run.
#include "home/Window1.h"
#include "support/AppTestMain.h"
#include "support/HangingTool.h"
#include "support/HomeWindowTest.h"
#include "widgets/MainWindows.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <QTest>
#include <QTimer>

class TestHomeClose : public QObject {
    Q_OBJECT

private slots:
    void closingSavesAndQuits() {
        Window1* window = nullptr;
        QVERIFY(openHomeWindow(window));
        QWidget moved;
        moved.move(-7, 250);
        RecordWindowPosition(&moved);

        const std::unique_ptr<PathShim> curl = hangingTool(QStringLiteral("curl"));
        QVERIFY(curl->isReady());
        window->aAddressField2->setPlainText(QStringLiteral("http://site.test/"));
        window->GoButtonB1->setEnabled(true);
        window->GoButtonB1->click();
        const QList<pid_t> groups = hungGroups(*curl);
        QCOMPARE(groups.size(), 1);
        const pid_t group = groups.first();

        // The close ends the event loop by itself.
        QTimer::singleShot(0, window, &QWidget::close);
        const RunEnd end = runToItsEnd();
        QCOMPARE(end.exitCode, 0);
        QVERIFY(!end.guardFired);
        QVERIFY2(groupGoneSoon(group), "the hung curl outlived the close");

        QCOMPARE(locationRow(QStringLiteral("x1,x2")), QStringLiteral("-7|250"));
    }
};

PELLWICK_STARTUP_TEST_MAIN(TestHomeClose)
#include "test_home_close.moc"
