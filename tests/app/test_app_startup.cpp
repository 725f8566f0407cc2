#include "app/App.h"
#include "app/FileTypes.h"
#include "home/Window1.h"
#include "support/AppTestMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestAppStartup : public QObject {
    Q_OBJECT

private slots:
    void accessorReturnsTheOneApplication() {
        QVERIFY(App::instance());
        QCOMPARE(App::instance(), qobject_cast<App*>(QCoreApplication::instance()));
    }

    void fileNewReachesTheApplicationAndCountsAsNotHandled() {
        App* app = App::instance();
        QSignalSpy spy(app, &App::newDocumentRequested);
        QVERIFY(!app->handleMenuCommand(QStringLiteral("FileUnknown")));
        QCOMPARE(spy.count(), 0);
        app->_ApplicationAddMenuHandlers();
        QVERIFY(!app->handleMenuCommand(QStringLiteral("FileNew")));
        QCOMPARE(spy.count(), 1);
    }

    // The Home window's Open handler runs only after the application's Open event, so the
    // window already carries the title that event sets.
    void openEventRunsBeforeTheHomeWindowOpens() {
        App* app = App::instance();
        app->_MakeDefaultView();
        Window1* home = Window1::instance();
        QVERIFY(!home->isVisible());
        QVERIFY(app->AppTitle.isEmpty());

        QString titleSeen;
        QStringList documentsQueued;
        QTimer::singleShot(0, app, [&] {
            titleSeen = home->windowTitle();
            documentsQueued = app->pendingDocuments();
            app->quit();
        });
        const QStringList documents{QStringLiteral("/tmp/list one.pwk")};
        QCOMPARE(app->run(documents), 0);
        QCOMPARE(app->AppTitle, QStringLiteral("Pellwick"));
        QCOMPARE(titleSeen, QStringLiteral("Pellwick"));
        // The command line's documents wait to be opened once the run is up.
        QCOMPARE(documentsQueued, documents);
    }
};

PELLWICK_STARTUP_TEST_MAIN(TestAppStartup)
#include "test_app_startup.moc"
