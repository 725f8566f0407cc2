#include "support/AppTestMain.h"
#include "support/Documents.h"
#include "support/Environment.h"
#include "support/SeamFakes.h"

#include "app/DocumentHandOver.h"
#include "app/MainWindowRegistration.h"
#include "app/SingleInstance.h"
#include "home/Window1.h"
#include "listcore/ListWindow.h"
#include "maillist/Window2.h"
#include "preferences/WindowP.h"
#include "store/BuiltInKeys.h"
#include "store/SettingsFiles.h"
#include "urllist/Window3.h"
#include "widgets/DocumentMessages.h"
#include "widgets/HandOverTarget.h"
#include "widgets/ListBox.h"
#include "widgets/MainWindows.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace {

// A list window as the hand-over sees it, recording what is asked of it in which order.
class RecordingTarget final : public HandOverTarget {
public:
    QWidget* window() override { return &shown; }
    void stopBatchRun() override { events << QStringLiteral("stop"); }
    void setEntries(const QList<QStringList>& records) override {
        QStringList entries;
        for (const QStringList& record : records)
            entries << record.value(0);
        events << QStringLiteral("entries ") + entries.join(QLatin1Char(','));
    }
    void takeDocument(const QString& file, SqlDatabase) override {
        events << QStringLiteral("document ") + file;
    }
    QWidget shown;
    QStringList events;
};

// The entries of a list window's list, from its entry column.
QStringList entriesOf(ListWindow* window) {
    QStringList texts;
    for (int row = 0; row < window->list->ListCount(); ++row)
        texts << window->list->Cell(row, window->windowData().entryColumn);
    return texts;
}

// This run as the running instance, in a runtime folder of its own, with the application
// taking the documents later starts send it.
struct RunningInstance {
    QTemporaryDir runtime;
    ScopedVariable runtimeFolder{"XDG_RUNTIME_DIR", runtime.path().toUtf8()};
    SingleInstance instance;

    bool start() {
        if (instance.start({}, false) != SingleInstance::Role::First)
            return false;
        App::instance()->takeDocumentsFrom(&instance);
        return true;
    }
};

const QStringList addresses{QStringLiteral("ann@example.com"), QStringLiteral(" bob@example.org "),
                            QString(), QStringLiteral("zoë@exämple.de")};
const QStringList urls{QStringLiteral("http://example.com/a b"),
                       QStringLiteral("https://example.org")};

// Builds the file the row names at `path`.
bool makeFile(const QString& kind, const QString& path) {
    if (kind == QLatin1String("email"))
        return craftDocument(path, addresses, QStringList());
    if (kind == QLatin1String("urls"))
        return craftDocument(path, QStringList(), urls);
    if (kind == QLatin1String("both"))
        return craftDocument(path, addresses, urls);
    if (kind == QLatin1String("both empty"))
        return craftDocument(path, QStringList(), QStringList());
    if (kind == QLatin1String("no Email table"))
        return craftDocument(path, std::nullopt, urls);
    if (kind == QLatin1String("empty Email, no URLs table"))
        return craftDocument(path, QStringList(), std::nullopt);
    if (kind == QLatin1String("another key"))
        return craftDocument(path, addresses, QStringList(), {},
                             QByteArrayLiteral("AnotherKey12345678"));
    if (kind == QLatin1String("a trigger in it"))
        return craftDocument(path, addresses, urls,
                             {QStringLiteral("CREATE TRIGGER t AFTER DELETE ON Email "
                                             "BEGIN DELETE FROM URLs; END")});
    if (kind == QLatin1String("random bytes")) {
        QFile file(path);
        QByteArray bytes(64 * 1024, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    if (kind == QLatin1String("several GB")) {
        // Sparse: takes no room on disk.
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(qint64(3) << 30);
    }
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path);
    if (kind == QLatin1String("pipe"))
        return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    return kind == QLatin1String("missing");
}

// What a reader could have changed: size, time of the last change and the bytes (the first
// megabyte of a large file).
QByteArray fingerprint(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return info.exists() ? QByteArrayLiteral("not a file") : QByteArrayLiteral("none");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("unreadable");
    const QByteArray bytes = file.read(1 << 20);
    return QByteArray::number(info.size()) + ' ' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' ' +
           QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

enum class EntryPoint { FileManager, FileOpen };

const QString program = QStringLiteral(PELLWICK_BUILD_DIR "/bin/pellwick");
constexpr int AnswerMs = 60000;

// A later start of the real program with these documents.
std::unique_ptr<QProcess> laterStart(const QStringList& documents) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(program, documents);
    return process;
}

bool endedWithSuccess(QProcess& process) {
    process.waitForFinished(AnswerMs);
    if (process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == 0)
        return true;
    qWarning() << process.exitCode() << process.readAll();
    return false;
}

} // namespace

class TestDocumentHandOver : public QObject {
    Q_OBJECT

private:
    Window1* home = nullptr;
    QTemporaryDir files;
    RecordingMessages messages;
    ScriptedFileDialogs dialogs;

    // Both list windows hidden, each with an earlier list and document.
    void resetWindows() {
        for (ListWindow* window : listWindows()) {
            window->hide();
            window->staging->DeleteAllRows();
            window->staging->AddRow(QStringLiteral("staged"));
            window->list->DeleteAllRows();
            QStringList cells(window->windowData().entryColumn + 1);
            cells.last() = QStringLiteral("earlier entry");
            window->list->AddRows({cells});
            window->documentFile = QStringLiteral("/earlier/list.pwk");
        }
        home->move(140, 90);
        home->show();
        messages.texts.clear();
    }

    void handOver(EntryPoint entry, const QString& path) {
        if (entry == EntryPoint::FileManager) {
            App::instance()->Event_OpenDocument(path);
        } else {
            dialogs.nextAnswer = path;
            QVERIFY(!home->_FileOpen_Action());
        }
    }

    static QList<ListWindow*> listWindows() { return {Window2::instance(), Window3::instance()}; }

private slots:
    void initTestCase() {
        App::instance()->_MakeDefaultView();
        home = Window1::instance();
        home->Event_Open();
    }

    void bothEntryPoints_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fileName");
        // What follows (from File > Open, and from the file manager unless noted).
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("message");
        // The file manager's extension test turns the file down.
        QTest::addColumn<bool>("notADocumentName");

        const QString readError = DocumentMessages::readErrorMessage();
        const QString missingTable =
            QStringLiteral("An error occured\n\nThe file could not be found.");
        QTest::newRow("e-mail rows") << "email"
                                     << "list.pwk"
                                     << "Pellmail" << addresses << "" << false;
        QTest::newRow("URL rows only") << "urls"
                                       << "web list.pwk"
                                       << "Pellweb" << urls << "" << false;
        QTest::newRow("both: e-mail wins") << "both"
                                           << "both.pwk"
                                           << "Pellmail" << addresses << "" << false;
        QTest::newRow("both empty") << "both empty"
                                    << "empty.pwk"
                                    << "" << QStringList() << "The file contains no data" << false;
        QTest::newRow("no Email table") << "no Email table"
                                        << "urls-only.pwk"
                                        << "" << QStringList() << missingTable << false;
        QTest::newRow("empty Email, no URLs table") << "empty Email, no URLs table"
                                                    << "half.pwk"
                                                    << "" << QStringList() << missingTable << false;
        QTest::newRow("another key") << "another key"
                                     << "foreign.pwk"
                                     << "" << QStringList() << readError << false;
        QTest::newRow("random bytes") << "random bytes"
                                      << "noise.pwk"
                                      << "" << QStringList() << readError << false;
        QTest::newRow("a trigger in it") << "a trigger in it"
                                         << "trigger.pwk"
                                         << "" << QStringList() << readError << false;
        QTest::newRow("wrong extension") << "email"
                                         << "list.pwk.bak"
                                         << "Pellmail" << addresses << "" << true;
        QTest::newRow(".PWK") << "urls"
                              << "CAPITALS.PWK"
                              << "Pellweb" << urls << "" << false;
        QTest::newRow("quotes, blanks, non-ASCII, leading dash")
            << "email"
            << "-\"Adressen\" 'ü' €.pwk"
            << "Pellmail" << addresses << "" << false;
        QTest::newRow("missing file") << "missing"
                                      << "gone.pwk"
                                      << "" << QStringList() << readError << false;
        QTest::newRow("folder") << "folder"
                                << "folder.pwk"
                                << "" << QStringList() << readError << false;
        QTest::newRow("pipe") << "pipe"
                              << "pipe.pwk"
                              << "" << QStringList() << readError << false;
        QTest::newRow("several GB") << "several GB"
                                    << "huge.pwk"
                                    << "" << QStringList() << readError << false;
    }

    // Both entry points over the same documents: the window shown with its rows in order and
    // its document, or a message and no window changed; the file is never changed.
    void bothEntryPoints() {
        QFETCH(QString, kind);
        QFETCH(QString, fileName);
        QFETCH(QString, window);
        QFETCH(QStringList, rows);
        QFETCH(QString, message);
        QFETCH(bool, notADocumentName);

        QDir folder(files.filePath(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        const QString path = folder.filePath(fileName);
        QVERIFY(makeFile(kind, path));
        const QByteArray before = fingerprint(path);

        for (const EntryPoint entry : {EntryPoint::FileManager, EntryPoint::FileOpen}) {
            const bool turnedDown = entry == EntryPoint::FileManager && notADocumentName;
            const QString expectedWindow = turnedDown ? QString() : window;
            const QString expectedMessage =
                turnedDown ? DocumentMessages::readErrorMessage() : message;
            resetWindows();
            const QPoint homeAt = home->pos();
            const QString earlierDocument = home->FItem0;

            handOver(entry, path);

            const QString context = entry == EntryPoint::FileManager
                                        ? QStringLiteral("file manager")
                                        : QStringLiteral("File > Open");
            QVERIFY2(messages.texts ==
                         (expectedMessage.isEmpty() ? QStringList() : QStringList{expectedMessage}),
                     qPrintable(context + QLatin1String(": ") + messages.texts.join('|')));
            QCOMPARE(home->isVisible(), expectedWindow.isEmpty());
            // A name turned down is not even looked at.
            QCOMPARE(home->FItem0, turnedDown ? earlierDocument : path);
            for (ListWindow* target : listWindows()) {
                const bool isTarget =
                    !expectedWindow.isEmpty() &&
                    (target == Window2::instance()) == (expectedWindow == "Pellmail");
                QCOMPARE(target->isVisible(), isTarget);
                if (isTarget) {
                    QCOMPARE(entriesOf(target), rows);
                    for (int row = 0; row < target->list->ListCount(); ++row) {
                        for (const int cell : {0, 4, 5})
                            QVERIFY(target->list->Cell(row, cell).isEmpty());
                    }
                    QCOMPARE(target->documentFile, path);
                    QVERIFY(target->myDB2.isOpen());
                    QCOMPARE(target->pos(), homeAt);
                    QCOMPARE(target->staging->ListCount(), 0);
                } else {
                    QCOMPARE(entriesOf(target), QStringList{"earlier entry"});
                    QCOMPARE(target->documentFile, QStringLiteral("/earlier/list.pwk"));
                    QCOMPARE(target->staging->ListCount(), 1);
                }
            }
            QCOMPARE(fingerprint(path), before);
        }
    }

    void fileOpenStartsInTheLiveDefaultFolderOrOnTheDesktop_data() {
        QTest::addColumn<QString>("defaultFolder");
        QTest::addColumn<bool>("exists");
        QTest::newRow("existing folder") << files.path() << true;
        QTest::newRow("no such folder") << files.filePath(QStringLiteral("nowhere")) << false;
        QTest::newRow("empty") << QString() << false;
    }

    void fileOpenStartsInTheLiveDefaultFolderOrOnTheDesktop() {
        QFETCH(QString, defaultFolder);
        QFETCH(bool, exists);
        resetWindows();
        WindowP::instance()->DefaultFieldA1->setText(defaultFolder);
        dialogs.startFolders.clear();
        dialogs.nextAnswer.clear();
        const QString earlier = home->FItem0;

        QVERIFY(!home->_FileOpen_Action());

        QCOMPARE(dialogs.startFolders,
                 QStringList{exists ? defaultFolder : SettingsFiles::desktopFolder()});
        // Cancelled: nothing changed.
        QVERIFY(messages.texts.isEmpty());
        QVERIFY(home->isVisible());
        QCOMPARE(home->FItem0, earlier);
        QCOMPARE(entriesOf(Window2::instance()), QStringList{"earlier entry"});
        QVERIFY(!Window2::instance()->isVisible() && !Window3::instance()->isVisible());
    }

    // A document that did not hold after the rollback of a save that was cut off is handed over
    // with what can be read, and the copies kept from before are named.
    void aDocumentThatDidNotHoldNamesItsCopies() {
        resetWindows();
        const QString path = files.filePath(QStringLiteral("recovered.pwk"));
        const QStringList addresses = {"a@example.com", "b@example.com"};
        QVERIFY(damagedAndCutOff(path, addresses));
        HandOverDocument(path);
        QCOMPARE(messages.texts, QStringList{DocumentMessages::keptCopiesMessage(
                                     {path + QStringLiteral(".before-recovery"),
                                      path + QStringLiteral("-journal.before-recovery")})});
        QCOMPARE(entriesOf(Window2::instance()), addresses);
    }

    // A batch run in the target is stopped before its rows are replaced; the document comes
    // last.
    void theTargetsRunStopsBeforeItsRowsAreReplaced() {
        resetWindows();
        const QString path = files.filePath(QStringLiteral("order.pwk"));
        QVERIFY(craftDocument(path, QStringList{"a@example.com", "b@example.com"}, QStringList()));
        RecordingTarget target;
        MainWindows::registerWindow(
            MainWindows::Kind::Pellmail, [&target] { return target.window(); }, &target);
        HandOverDocument(path);
        RegisterMainWindows();
        QCOMPARE(target.events,
                 QStringList({"stop", "entries a@example.com,b@example.com", "document " + path}));
        QVERIFY(target.shown.isVisible() && !home->isVisible());
    }

    // Ctrl+O in the Home window is File > Open: the dialog, then the hand-over.
    void controlOOpensTheDialogAndHandsTheDocumentOver() {
        resetWindows();
        const QString path = files.filePath(QStringLiteral("shortcut.pwk"));
        QVERIFY(craftDocument(path, QStringList(), urls));
        dialogs.startFolders.clear();
        dialogs.nextAnswer = path;
        home->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(home));

        QTest::keyClick(home, Qt::Key_O, Qt::ControlModifier);

        QCOMPARE(dialogs.startFolders.size(), 1);
        QTRY_VERIFY(Window3::instance()->isVisible());
        QCOMPARE(entriesOf(Window3::instance()), urls);
    }

    // Documents named at start-up, or sent by later starts, open one after the other in the
    // order given, once start-up is done; those that cannot be read (an empty argument among
    // them) are reported as their turn comes.
    void documentsOpenInOrderAfterStartUp() {
        resetWindows();
        const QString emailList = files.filePath(QStringLiteral("first.pwk"));
        const QString laterList = files.filePath(QStringLiteral("second.pwk"));
        QVERIFY(craftDocument(emailList, addresses, QStringList()));
        QVERIFY(craftDocument(laterList, urls, QStringList()));
        const QString missing = files.filePath(QStringLiteral("missing.pwk"));
        const QString notADocument = files.filePath(QStringLiteral("notes.txt"));

        App* app = App::instance();
        bool homeOpenedFirst = false;
        bool shown = false;
        QTimer waitForTheLast;
        connect(&waitForTheLast, &QTimer::timeout, app, [&] {
            if (!app->pendingDocuments().isEmpty())
                return;
            shown = Window2::instance()->isVisible() && !home->isVisible();
            app->quit();
        });
        QTimer::singleShot(0, app, [&] {
            // Start-up is done, the documents have not been read yet.
            homeOpenedFirst = !Window2::instance()->isVisible() && messages.texts.isEmpty();
            app->openDocuments({notADocument});
            waitForTheLast.start(10);
        });
        QCOMPARE(app->run({emailList, missing, QString(), laterList}), 0);

        QVERIFY(homeOpenedFirst);
        QCOMPARE(messages.texts, QStringList(3, DocumentMessages::readErrorMessage()));
        QVERIFY(shown);
        // The last document given is the one the window keeps.
        QCOMPARE(Window2::instance()->FItemA1, laterList);
        QCOMPARE(entriesOf(Window2::instance()), urls);
    }

    // A later start of the program sends its document to this running instance: the
    // document opens here, in front, and the later start ends. Each argument is a document of
    // its own: an empty one beside it is reported here, and costs the other nothing.
    void laterStartOpensItsDocumentHere_data() {
        QTest::addColumn<bool>("emptyArgument");
        QTest::newRow("the document alone") << false;
        QTest::newRow("beside an empty argument") << true;
    }

    void laterStartOpensItsDocumentHere() {
        QFETCH(bool, emptyArgument);
        RunningInstance running;
        QVERIFY(running.start());
        running.instance.listen();
        resetWindows();
        const QString webList = files.filePath(
            QStringLiteral("sent along, %1.pwk").arg(QLatin1String(QTest::currentDataTag())));
        QVERIFY(craftDocument(webList, QStringList(), urls));

        const auto later =
            laterStart(emptyArgument ? QStringList{QString(), webList} : QStringList{webList});

        QTRY_VERIFY_WITH_TIMEOUT(Window3::instance()->isVisible(), AnswerMs);
        QCOMPARE(entriesOf(Window3::instance()), urls);
        QCOMPARE(Window3::instance()->FItemB1, webList);
        QVERIFY(!home->isVisible());
        QVERIFY(endedWithSuccess(*later));
        QCOMPARE(messages.texts,
                 emptyArgument ? QStringList{DocumentMessages::readErrorMessage()} : QStringList());
    }

    // A burst of later starts, each with a few documents: every start is confirmed, every
    // document opens once, and one per turn of the event loop.
    void aBurstOfLaterStartsIsServedWhileTheDocumentsOpen() {
        RunningInstance running;
        QVERIFY(running.start());
        App* app = App::instance();
        resetWindows();
        constexpr int Starts = 20;
        constexpr int DocumentsEach = 2;
        const QString emailList = files.filePath(QStringLiteral("burst e-mail.pwk"));
        const QString webList = files.filePath(QStringLiteral("burst web.pwk"));
        QVERIFY(craftDocument(emailList, addresses, QStringList()));
        QVERIFY(craftDocument(webList, QStringList(), urls));
        QStringList sent;
        for (int i = 0; i < Starts * DocumentsEach; ++i) {
            sent << files.filePath(QStringLiteral("burst %1.pwk").arg(i));
            QVERIFY(QFile::copy(i % 2 ? webList : emailList, sent.last()));
        }

        // The document the hand-over took last, looked at on every turn: a turn that opened
        // two would hide the first of them.
        QStringList seen;
        QString last = home->FItem0;
        QTimer everyTurn;
        connect(&everyTurn, &QTimer::timeout, app, [&] {
            if (home->FItem0 != last)
                seen << (last = home->FItem0);
        });
        std::vector<std::unique_ptr<QProcess>> starts;
        QTimer whenDone;
        connect(&whenDone, &QTimer::timeout, app, [&] {
            const bool allEnded = std::all_of(starts.cbegin(), starts.cend(), [](const auto& p) {
                return p->state() == QProcess::NotRunning;
            });
            if (allEnded && app->pendingDocuments().isEmpty())
                app->quit();
        });
        QTimer::singleShot(0, app, [&] {
            everyTurn.start(0);
            for (int i = 0; i < Starts; ++i)
                starts.push_back(laterStart(sent.mid(i * DocumentsEach, DocumentsEach)));
            whenDone.start(50);
        });
        QTimer::singleShot(AnswerMs * 2, app, [] { QCoreApplication::exit(1); });
        QCOMPARE(app->run({}), 0);

        for (const auto& start : starts)
            QVERIFY(endedWithSuccess(*start));
        std::sort(seen.begin(), seen.end());
        std::sort(sent.begin(), sent.end());
        QCOMPARE(seen, sent);
        QCOMPARE(messages.texts, QStringList());
    }

    // A document taken just as Preferences restarts the application goes on to the new run;
    // from then on this run confirms nothing. When the new run cannot be started, the user is
    // told and this run goes on: its settings files open, taking documents again, and the
    // document it took opens here. (Last: the restart ends this run's settings.)
    void aRestartHandsOnTheDocumentsItTook_data() {
        QTest::addColumn<bool>("starts");
        QTest::newRow("the new run cannot start") << false;
        QTest::newRow("the new run starts") << true;
    }
    void aRestartHandsOnTheDocumentsItTook() {
        QFETCH(bool, starts);
        RunningInstance running;
        QVERIFY(running.start());
        App* app = App::instance();
        resetWindows();
        RecordingDesktop desktop;
        desktop.restartStarts = starts;
        const QString path = files.filePath(QStringLiteral("during the restart, %1.pwk")
                                                .arg(QLatin1String(QTest::currentDataTag())));
        QVERIFY(craftDocument(path, addresses, QStringList()));

        // "Require restart" ticked, and Preferences closed right as the document comes in.
        bool relaunched = false;
        bool goesOn = false;
        connect(&running.instance, &SingleInstance::documentsReceived, app, [&] {
            relaunched = app->relaunch();
            goesOn = app->myDB0.isOpen() && app->myDB1.isOpen() && running.instance.isListening();
        });
        // A run that goes on quits once the document it took is open, from somewhere else: the
        // position it ends at is stored as the run ends.
        QTimer opened;
        connect(&opened, &QTimer::timeout, app, [&] {
            if (home->FItem0 == path && app->pendingDocuments().isEmpty()) {
                home->LeftField1 = 321;
                home->TopField1 = 123;
                app->quit();
            }
        });
        std::unique_ptr<QProcess> later;
        QTimer::singleShot(0, app, [&] {
            later = laterStart({path});
            if (!starts)
                opened.start(20);
        });
        QTimer::singleShot(AnswerMs, app, [] { QCoreApplication::exit(1); });
        QCOMPARE(app->run({}), 0);

        QCOMPARE(relaunched, starts);
        QVERIFY(endedWithSuccess(*later));
        QCOMPARE(desktop.calls, QStringList{QStringLiteral("restartApplication ") + path});
        if (!starts) {
            QVERIFY(goesOn);
            QCOMPARE(messages.texts,
                     QStringList{QStringLiteral("Pellwick cannot restart: the new run could not be "
                                                "started.\n\nThis run goes on with the settings "
                                                "it has.")});
            QCOMPARE(entriesOf(Window2::instance()), addresses);
            QCOMPARE(SettingsFiles::readLocation(app->myDB0),
                     std::optional(QStringList{QStringLiteral("321"), QStringLiteral("123")}));
            return;
        }
        QVERIFY(home->FItem0 != path);

        // A start from now on waits for the next run; this one does not answer it.
        messages.texts.clear();
        SingleInstance afterwards;
        afterwards.forwardTime = std::chrono::milliseconds(1000);
        QCOMPARE(afterwards.start({path}, false), SingleInstance::Role::Failed);
        QCOMPARE(messages.texts.size(), 1);
    }
};

PELLWICK_APP_TEST_MAIN(TestDocumentHandOver)
#include "test_document_handover.moc"
