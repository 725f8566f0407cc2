#include "support/AppTestMain.h"

#include "widgets/Seams.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

// Stands for the desktop's file manager on a bus of the test's own. It can answer only
// when the event loop runs, as a real one answers only some time later.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;

public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

// Records the folders the desktop would open.
class FolderOpener : public QObject {
    Q_OBJECT

public:
    QStringList opened;

public slots:
    void open(const QUrl& url) { opened << url.toLocalFile(); }
};

class TestDesktop : public QObject {
    Q_OBJECT

private:
    QProcess bus;
    QString address;
    FakeFileManager fileManager;
    FolderOpener opener;
    QString item;

    QDBusConnection fileManagerBus() {
        return QDBusConnection::connectToBus(address, QStringLiteral("file-manager"));
    }

    // A call of the test's own to the file manager once it has answered the reveal. The
    // answers reach the application's connection in the order the file manager sent them, so
    // once this one is handled, the reveal's has been handled too.
    bool answeredAfterTheReveal() {
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(ping, 10000));
        bool answered = false;
        connect(&watcher, &QDBusPendingCallWatcher::finished, this,
                [&answered] { answered = true; });
        return QTest::qWaitFor([&answered] { return answered; }, 10000) && !watcher.isError();
    }

private slots:
    void initTestCase() {
        // The bus dies with this test program, however it ends.
        bus.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
        QVERIFY(bus.waitForStarted(10000));
        QVERIFY(QTest::qWaitFor([this] { return bus.canReadLine(); }, 10000));
        address = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
        // Before the first use of the session bus, which keeps the address it found.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        QVERIFY(QDBusConnection::sessionBus().isConnected());

        QDBusConnection connection = fileManagerBus();
        QVERIFY(connection.isConnected());
        QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                          &fileManager, QDBusConnection::ExportAllSlots));
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
        item = TestHome::filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(item));
    }

    void cleanupTestCase() {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
        bus.kill();
        bus.waitForFinished(10000);
    }

    void init() {
        fileManager.shown.clear();
        opener.opened.clear();
    }

    // The request goes out and the call returns; the file manager answers later.
    void revealAsksTheFileManagerWithoutWaiting() {
        QVERIFY(fileManagerBus().registerService(QStringLiteral("org.freedesktop.FileManager1")));
        QVERIFY(Desktop::instance().revealItem(item));
        QCOMPARE(fileManager.shown, QStringList());
        QCOMPARE(opener.opened, QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(fileManager.shown,
                                  QStringList{QUrl::fromLocalFile(item).toString()}, 10000);
        // The answer was a success: no folder is opened besides.
        QVERIFY(answeredAfterTheReveal());
        QCOMPARE(opener.opened, QStringList());
        QVERIFY(fileManagerBus().unregisterService(QStringLiteral("org.freedesktop.FileManager1")));
    }

    void withoutAFileManagerTheParentFolderOpens() {
        QVERIFY(Desktop::instance().revealItem(item));
        QCOMPARE(opener.opened, QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(opener.opened, QStringList{TestHome::path()}, 10000);
        QCOMPARE(fileManager.shown, QStringList());
    }
};

PELLWICK_APP_TEST_MAIN(TestDesktop)

#include "test_desktop.moc"
