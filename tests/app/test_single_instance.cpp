#include "support/InstanceTest.h"

using namespace InstanceTests;

// How later starts reach the running instance: the socket, its folder, the record and the
// messages between them.
class TestSingleInstance : public InstanceTest {
    Q_OBJECT

private slots:
    void cleanup() { endUser(); }

    void laterStartHandsItsDocumentsToTheRunningProgram() {
        newUser();
        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first) && saysSoon(first, "listening"));
        // Nothing in a namespace that every local user shares.
        QCOMPARE(abstractSocketsOf(first->processId()), QList<QByteArray>());
        const QByteArray location = bytesOf(settingsFile("Preferences1"));
        const QByteArray prefs = bytesOf(settingsFile("Preferences2"));
        QVERIFY(!location.isEmpty() && !prefs.isEmpty());
        const QFileInfo socket(socketPath());
        QCOMPARE(socket.permissions() &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFileDevice::Permissions());

        QProcess* second = start({QStringLiteral("list.pwk"), QStringLiteral("/lists/b.pwk")});
        QVERIFY(endedWithSuccess(second));
        QVERIFY(saysSoon(first, "documents received QList(\"" +
                                    user->filePath(QStringLiteral("list.pwk")).toUtf8() +
                                    "\", \"/lists/b.pwk\")"));
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(bytesOf(settingsFile("Preferences1")), location);
        QCOMPARE(bytesOf(settingsFile("Preferences2")), prefs);
    }

    // The paths arrive as given, in order, whatever characters they hold.
    void pathsArriveWholeAndInOrder() {
        newUser();
        SingleInstance running;
        QVERIFY(listensAsTheInstance(running));
        QSignalSpy received(&running, &SingleInstance::documentsReceived);
        const QStringList documents{
            QStringLiteral("/a b/\"quoted\" 'too'.pwk"), QStringLiteral("/x/Adressen ü €.PWK"),
            QStringLiteral("-leading dash.pwk"), QStringLiteral("/folder/")};
        QProcess* later = start(documents);
        QVERIFY(received.wait(AnswerMs));
        QVERIFY(endedWithSuccess(later));
        QCOMPARE(
            received.at(0).at(0).toStringList(),
            QStringList({documents.at(0), documents.at(1),
                         user->filePath(QStringLiteral("-leading dash.pwk")), documents.at(3)}));
        QVERIFY(!QFile::exists(settingsFile("Preferences1")));
    }

    // Every start waiting is taken in one turn of the event loop: when turns are long (a
    // document opens in each), a burst is not served one start per turn.
    void waitingStartsAreTakenAtOnce() {
        newUser();
        SingleInstance running;
        QVERIFY(listensAsTheInstance(running));
        QSignalSpy received(&running, &SingleInstance::documentsReceived);
        constexpr int Starts = 8;
        std::vector<std::unique_ptr<QLocalSocket>> starts;
        for (int i = 0; i < Starts; ++i) {
            starts.push_back(std::make_unique<QLocalSocket>());
            starts.back()->connectToServer(socketPath());
            QVERIFY(starts.back()->waitForConnected(AnswerMs));
            QDataStream message(starts.back().get());
            message.setVersion(QDataStream::Qt_6_0);
            message << QStringList{QStringLiteral("/lists/%1.pwk").arg(i)};
            QVERIFY(starts.back()->waitForBytesWritten(AnswerMs));
        }
        // One turn takes the connections, the next reads them; a third to spare.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(received.size(), Starts);
    }

    // A live owner that gives no answer within the bound: the later start says so in a
    // message box and fails, and it never sends its documents twice. One that turns every
    // start away as busy is asked again and again within the bound, and then reported busy.
    // One that takes no part of a message larger than what the system holds for it gets only
    // part of it, which it would drop: the start says that the documents were not opened.
    // One whose record names another host (a settings folder shared over the network) is
    // said at once to run there, without a try to reach it, unless the kernel lists it as this
    // user's: where it lists another user's holder, or none, or its table cannot be read whole
    // (flooded by others' locks), the place is never replaced. Nor is a place whose holder a
    // table cut short cannot name: the start tries the socket until its time is up.
    void silentOwnerIsReported_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("pathLength");
        QTest::addColumn<QString>("text");
        const QString silent = QStringLiteral("Pellwick is already running but does not answer.");
        const QString elsewhere =
            QStringLiteral("Pellwick is already running for this user on \"elsewhere\".\n\n"
                           "The documents were not opened.");
        QTest::newRow("not listening") << QStringLiteral("not listening") << 10 << silent;
        QTest::newRow("this user's, in a table cut short, on another host")
            << QStringLiteral("cut short, on another host") << 10 << elsewhere;
        QTest::newRow("another user's, on another host")
            << QStringLiteral("another user's, on another host") << 10 << elsewhere;
        QTest::newRow("another user's, in a table cut short")
            << QStringLiteral("another user's, cut short") << 10 << silent;
        QTest::newRow("listening, never answering")
            << QStringLiteral("never answering") << 10
            << silent + QStringLiteral("\n\nIt may still open the documents once it answers.");
        QTest::newRow("listening, message cut short")
            << QStringLiteral("never answering") << 1024 * 1024
            << silent + QStringLiteral("\n\nThe documents were not opened. Open them again once "
                                       "it answers or has ended.");
        QTest::newRow("always busy")
            << QStringLiteral("busy") << 10
            << QStringLiteral("Pellwick is already running but too busy to answer.\n\nThe "
                              "documents were not opened. Open them again in a moment.");
    }

    void silentOwnerIsReported() {
        QFETCH(QString, owner);
        QFETCH(int, pathLength);
        QFETCH(QString, text);
        newUser();
        const bool elsewhere = owner.endsWith(QLatin1String("on another host"));
        InstanceLock lock(SingleInstance::settingsFolder());
        std::unique_ptr<ForkedProgram> stranger;
        if (owner.startsWith(QLatin1String("another user's"))) {
            if (::geteuid() != 0)
                QSKIP("only root can run a program as another user");
            QVERIFY(makePrivateFolder(placeFolder()) && writeFile(lockFile(), QByteArray()));
            stranger = lockedByAnotherUser(lockFile());
            QVERIFY(stranger->ready);
        } else {
            QCOMPARE(lock.tryLock(), InstanceLock::Attempt::Taken);
        }
        const ino_t held = nodeOf(lockFile());
        RecordingMessages messages;
        SingleInstance later;
        later.forwardTime = std::chrono::milliseconds(1500);
        // More of other users' locks than a start reads: the holder's own line of this
        // process's after them, or a stranger's (one that has ended) before them.
        if (owner.contains(QLatin1String("cut short"))) {
            const QByteArray holders =
                lockLineOn("FLOCK", stranger ? EndedProcess : ::getpid(), lockFile());
            later.lockTable.path = stranger ? floodedLockTable(holders, QByteArray())
                                            : floodedLockTable(QByteArray(), holders);
        }
        const QString socket = runtimeFolder() + QStringLiteral("/owner.socket");
        const QByteArray host = elsewhere ? "elsewhere" : InstanceRecord::thisHost().toUtf8();
        QVERIFY(writeFile(recordFile(), host + '\n' + QFile::encodeName(socket)));
        // The system accepts its connections; nobody reads them.
        QLocalServer silent;
        if (owner == QLatin1String("never answering") || elsewhere)
            QVERIFY(silent.listen(socket));
        std::unique_ptr<ForkedProgram> busy;
        if (owner == QLatin1String("busy")) {
            busy = busyOwner(socket);
            QVERIFY(busy->ready);
        }

        const QString document = QLatin1Char('/') + QString(pathLength, QLatin1Char('a'));
        QCOMPARE(later.start({document}, false), SingleInstance::Role::Failed);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts.first().startsWith(text), qPrintable(messages.texts.first()));
        QCOMPARE(nodeOf(lockFile()), held);
        if (elsewhere) {
            // Said without a try: nothing connected.
            QVERIFY(!silent.waitForNewConnection(0));
        } else if (silent.isListening()) {
            // Connected once, sent once. The start has returned: a second connection would
            // be waiting already.
            QVERIFY(silent.waitForNewConnection(AnswerMs));
            QVERIFY(silent.nextPendingConnection());
            QVERIFY(!silent.waitForNewConnection(0));
        }
        if (busy)
            QVERIFY2(busy->reportsSoFar() > 1, qPrintable(QString::number(busy->reportsSoFar())));
    }

    // A holder that the kernel lists as a live process of this user's runs on this machine,
    // whatever host its record names (a container sharing the machine, a host renamed): the
    // start passes its documents to it.
    void aHolderOfThisUsersTakesTheDocumentsWhateverHostTheRecordNames() {
        newUser();
        InstanceLock holder(SingleInstance::settingsFolder());
        QCOMPARE(holder.tryLock(), InstanceLock::Attempt::Taken);
        InstanceServer server;
        const QString socket = runtimeFolder() + QStringLiteral("/owner.socket");
        QVERIFY(server.listen(socket));
        QSignalSpy received(&server, &InstanceServer::documentsReceived);
        QVERIFY(writeFile(recordFile(), "elsewhere\n" + QFile::encodeName(socket)));

        // The start reads the machine's own table, which can miss the holder's line as it
        // changes: a start that saw no holder, and said so, is made again a few times.
        QProcess* later = nullptr;
        const auto toldElsewhere = [&] {
            outputs[later] += later->readAllStandardOutput();
            return outputs[later].contains("running for this user on \"elsewhere\"");
        };
        for (int attempt = 0; attempt < 3 && received.isEmpty(); ++attempt) {
            SKIP_UNLESS_THE_LOCK_TABLE_READS_WHOLE();
            later = start({QStringLiteral("/lists/h.pwk")});
            QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty() || toldElsewhere(), AnswerMs);
        }
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("/lists/h.pwk")});
        QVERIFY(endedWithSuccess(later));
    }

    // While the running instance shows its start-up error it has not come up: a later start
    // is not confirmed, since nothing would open its documents. The box gives way to SIGTERM,
    // and then the next start runs.
    void startDuringTheStartUpErrorIsNotConfirmed() {
        newUser();
        QVERIFY(QDir().mkpath(user->filePath(QStringLiteral("data/Pellwick"))));
        QVERIFY(writeFile(settingsFile("Preferences1"), QByteArray(4096, 'Z')));
        QProcess* first = start({});
        QVERIFY(saysSoon(first, "running instance"));

        RecordingMessages messages;
        SingleInstance later;
        later.forwardTime = std::chrono::milliseconds(2000);
        QCOMPARE(later.start({QStringLiteral("/lists/a.pwk")}, false),
                 SingleInstance::Role::Failed);
        QCOMPARE(messages.texts.size(), 1);

        ::kill(pid_t(first->processId()), SIGTERM);
        QVERIFY(first->waitForFinished(AnswerMs));
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first->exitCode(), 1);
        const QByteArray output = outputs[first] + first->readAll();
        QVERIFY2(!output.contains("documents received") &&
                     !output.contains("pellwick.app: started"),
                 output.constData());
        SingleInstance next;
        QCOMPARE(next.start({}, false), SingleInstance::Role::First);
    }

    // The socket's folder is always the user's own and closed to others: the runtime folder,
    // else the folder an earlier instance recorded in the cache folder while it is still
    // private, else a new one with a random name, which nobody could take beforehand.
    void socketFolder_data() {
        QTest::addColumn<QString>("runtime");  // private, unset, open, another user's
        QTest::addColumn<QString>("earlier");  // none, private, removed, open, another user's,
                                               // link, outside the cache folder
        QTest::addColumn<QString>("expected"); // runtime, earlier, new
        QTest::newRow("runtime folder") << "private"
                                        << "none"
                                        << "runtime";
        QTest::newRow("no runtime folder") << "unset"
                                           << "none"
                                           << "new";
        QTest::newRow("runtime folder open to others") << "open"
                                                       << "none"
                                                       << "new";
        QTest::newRow("another user's runtime folder") << "another user's"
                                                       << "none"
                                                       << "new";
        QTest::newRow("the earlier folder") << "unset"
                                            << "private"
                                            << "earlier";
        QTest::newRow("the earlier folder, removed") << "unset"
                                                     << "removed"
                                                     << "earlier";
        QTest::newRow("the earlier folder open to others") << "unset"
                                                           << "open"
                                                           << "new";
        QTest::newRow("the earlier folder another user's") << "unset"
                                                           << "another user's"
                                                           << "new";
        QTest::newRow("the earlier folder a link") << "unset"
                                                   << "link"
                                                   << "new";
        QTest::newRow("the earlier folder elsewhere") << "unset"
                                                      << "elsewhere"
                                                      << "new";
    }

    void socketFolder() {
        QFETCH(QString, runtime);
        QFETCH(QString, earlier);
        QFETCH(QString, expected);
        newUser(runtime != QLatin1String("unset"));
        QVERIFY(QDir().mkpath(cacheFolder()));
        const QString earlierPath = earlier == QLatin1String("elsewhere")
                                        ? user->filePath(QStringLiteral("pellwick-elsewhere"))
                                        : cacheFolder() + QStringLiteral("/pellwick-earlier");
        if (runtime == QLatin1String("open"))
            QVERIFY(QFile::setPermissions(runtimeFolder(), QFile::permissions(runtimeFolder()) |
                                                               QFile::ReadOther | QFile::ExeOther));
        if (earlier == QLatin1String("link"))
            QVERIFY(QFile::link(runtimeFolder(), earlierPath));
        else if (earlier != QLatin1String("none") && earlier != QLatin1String("removed"))
            QVERIFY(makePrivateFolder(earlierPath));
        if (earlier == QLatin1String("open"))
            QVERIFY(::chmod(QFile::encodeName(earlierPath).constData(), 0750) == 0);
        const QString othersFolder = runtime == QLatin1String("another user's")   ? runtimeFolder()
                                     : earlier == QLatin1String("another user's") ? earlierPath
                                                                                  : QString();
        if (!othersFolder.isEmpty() && !giveToOtherUser(othersFolder))
            QSKIP("only root can give a folder to another user");

        const QString path =
            SocketFolder::find(earlier == QLatin1String("none") ? QString() : earlierPath).path;
        if (expected == QLatin1String("new")) {
            QCOMPARE(QFileInfo(path).path(), cacheFolder());
            QVERIFY2(QFileInfo(path).fileName().startsWith(QLatin1String("pellwick-")) &&
                         path != earlierPath,
                     qPrintable(path));
        } else {
            QCOMPARE(path, expected == QLatin1String("runtime") ? runtimeFolder() : earlierPath);
        }
        QCOMPARE(modeOf(path), mode_t(S_IFDIR | 0700));
        QCOMPARE(ownerOf(path), ::geteuid());
        // The next instance finds it again.
        QCOMPARE(SocketFolder::find(path).path, path);
    }

    // With no runtime folder, in a cache folder that others may write, where another user made
    // every name of a fixed row first, two starts still make one instance, however deep the
    // cache folder lies (a socket's path holds at most 108 bytes). So do two starts of which
    // only one finds a runtime folder (a terminal after "su -", a session without one): they
    // use the same settings files, and the later one passes its documents to the instance in
    // the other folder.
    void twoStartsMakeOneInstanceWhateverFolderTheyFind_data() {
        QTest::addColumn<QString>("cacheName");
        QTest::addColumn<bool>("othersFirst");      // names made by another user, cache 1777
        QTest::addColumn<QString>("runtimeFolder"); // for which start: neither, first, second
        const QString deep = QStringLiteral("cache/%1/%2")
                                 .arg(QString(60, QLatin1Char('d')), QString(60, QLatin1Char('e')));
        const QString cache = QStringLiteral("cache");
        const QString neither = QStringLiteral("neither");
        QTest::newRow("cache folder") << cache << false << neither;
        QTest::newRow("deep cache folder") << deep << false << neither;
        QTest::newRow("cache folder, names taken") << cache << true << neither;
        QTest::newRow("deep cache folder, names taken") << deep << true << neither;
        QTest::newRow("runtime folder, then none") << cache << false << QStringLiteral("first");
        QTest::newRow("none, then a runtime folder") << cache << false << QStringLiteral("second");
        QTest::newRow("runtime folder, then a deep cache folder")
            << deep << false << QStringLiteral("first");
    }

    void twoStartsMakeOneInstanceWhateverFolderTheyFind() {
        QFETCH(QString, cacheName);
        QFETCH(bool, othersFirst);
        QFETCH(QString, runtimeFolder);
        newUser(false, cacheName);
        if (othersFirst) {
            QVERIFY(QDir().mkpath(cacheFolder()) &&
                    ::chmod(QFile::encodeName(cacheFolder()).constData(), 01777) == 0);
            for (int i = 1; i <= 10; ++i) {
                const QString taken = cacheFolder() + QStringLiteral("/pellwick-runtime") +
                                      (i == 1 ? QString() : QStringLiteral("-%1").arg(i));
                QVERIFY(QDir().mkpath(taken));
                if (!giveToOtherUser(taken))
                    QSKIP("only root can give a folder to another user");
            }
        }
        hasRuntimeFolder = runtimeFolder == QLatin1String("first");
        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first) && saysSoon(first, "listening"));
        if (!hasRuntimeFolder)
            QVERIFY(cacheName == QLatin1String("cache") ||
                    QFile::encodeName(socketPath()).size() > 108);
        hasRuntimeFolder = runtimeFolder == QLatin1String("second");
        QProcess* second = start({QStringLiteral("/lists/b.pwk")});
        QVERIFY(endedWithSuccess(second));
        QVERIFY(saysSoon(first, "documents received QList(\"/lists/b.pwk\")"));
        QCOMPARE(first->state(), QProcess::Running);
    }

    // Where the instance records that it listens is taken only when it names a folder of this
    // user's closed to others: else the start says at once that it cannot reach the instance,
    // and that the documents were not opened.
    void aRecordNamingAFolderOpenToOthersIsRefused() {
        newUser();
        const QString open = user->filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkpath(open));
        QVERIFY(::chmod(QFile::encodeName(open).constData(), 0777) == 0);
        const QString told = open + QStringLiteral("/pellwick.socket");
        QLocalServer elsewhere;
        QVERIFY(elsewhere.listen(told));
        InstanceLock holder(SingleInstance::settingsFolder());
        QCOMPARE(holder.tryLock(), InstanceLock::Attempt::Taken);
        QVERIFY(writeFile(recordFile(),
                          InstanceRecord::thisHost().toUtf8() + '\n' + QFile::encodeName(told)));

        RecordingMessages messages;
        SingleInstance later;
        later.forwardTime = std::chrono::milliseconds(AnswerMs);
        QCOMPARE(later.start({QStringLiteral("/lists/g.pwk")}, false),
                 SingleInstance::Role::Failed);
        QCOMPARE(messages.texts,
                 QStringList{QStringLiteral("Pellwick is already running for this user, but this "
                                            "start cannot reach it.\n\nIt listens at \"%1\", which "
                                            "is not in a folder of this user's closed to others."
                                            "\n\nThe documents were not opened.")
                                 .arg(told)});
        QVERIFY(!elsewhere.hasPendingConnections());
    }

    // An instance that cannot record where it listens (a full disk) runs anyway, and an earlier
    // instance's record does not lead later starts astray: they find it where they would
    // listen themselves.
    void anInstanceWithoutARecordIsReached() {
        newUser();
        QVERIFY(makePrivateFolder(settingsFile("instance")) &&
                QDir().mkpath(settingsFile("instance/listens.new/in the way")));
        QVERIFY(writeFile(recordFile(), InstanceRecord::thisHost().toUtf8() + '\n' +
                                            QFile::encodeName(runtimeFolder()) +
                                            "/pellwick-earlier.socket"));
        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first) && saysSoon(first, "listening"));
        QVERIFY(saysSoon(first, "cannot record where it listens"));
        QVERIFY(endedWithSuccess(start({QStringLiteral("/lists/r.pwk")})));
        QVERIFY(saysSoon(first, "documents received QList(\"/lists/r.pwk\")"));
    }

    // The instances of two settings folders that share a runtime folder each have a socket of
    // their own: each start reaches the instance of its settings folder.
    void instancesOfTwoSettingsFoldersKeepTheirOwnSockets() {
        newUser();
        QProcess* one = start({});
        QVERIFY(becameRunningInstance(one) && saysSoon(one, "listening"));
        const QString firstData = qEnvironmentVariable("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", user->filePath(QStringLiteral("other data")).toUtf8());
        QProcess* other = start({});
        QVERIFY(becameRunningInstance(other) && saysSoon(other, "listening"));

        QVERIFY(endedWithSuccess(start({QStringLiteral("/lists/other.pwk")})));
        qputenv("XDG_DATA_HOME", firstData.toUtf8());
        QVERIFY(endedWithSuccess(start({QStringLiteral("/lists/one.pwk")})));
        QVERIFY(saysSoon(one, "documents received QList(\"/lists/one.pwk\")"));
        QVERIFY(saysSoon(other, "documents received QList(\"/lists/other.pwk\")"));
        QVERIFY(!(outputs[one] + one->readAll()).contains("other.pwk"));
        QVERIFY(!(outputs[other] + other->readAll()).contains("one.pwk"));
    }

    // Later starts that send no more than their message, whatever it holds and however it is
    // cut up on its way; paths that are not full are refused.
    void messagesAreReadAsTheyArrive_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("pieceSize"); // 0: at once
        QTest::addColumn<bool>("taken");
        const QStringList full{QStringLiteral("/x/Adressen ü €.PWK"), QStringLiteral("/b.pwk"),
                               QStringLiteral("/\U0001F600.pwk")};
        QTest::newRow("at once") << full << 0 << true;
        QTest::newRow("byte by byte") << full << 1 << true;
        QTest::newRow("three bytes at a time") << full << 3 << true;
        QTest::newRow("relative path")
            << QStringList{QStringLiteral("/a.pwk"), QStringLiteral("list.pwk")} << 0 << false;
        // Reported where it opens, as any document that cannot be read.
        QTest::newRow("an empty argument beside a full path")
            << QStringList{QStringLiteral("/a.pwk"), QString()} << 0 << true;
    }

    void messagesAreReadAsTheyArrive() {
        QFETCH(QStringList, paths);
        QFETCH(int, pieceSize);
        QFETCH(bool, taken);
        newUser();
        SingleInstance running;
        QVERIFY(listensAsTheInstance(running));
        QSignalSpy received(&running, &SingleInstance::documentsReceived);
        QLocalSocket later;
        later.connectToServer(socketPath());
        QVERIFY(later.waitForConnected(AnswerMs));
        const QByteArray message = messageOf(paths);
        const qsizetype step = pieceSize > 0 ? pieceSize : message.size();
        for (qsizetype at = 0; at < message.size(); at += step) {
            later.write(message.mid(at, step));
            QVERIFY(later.waitForBytesWritten(AnswerMs));
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY_WITH_TIMEOUT(later.bytesAvailable() > 0, AnswerMs);
        char answer = 0;
        QVERIFY(later.getChar(&answer));
        QCOMPARE(answer, taken ? InstanceServer::Confirmation : InstanceServer::Refusal);
        QCOMPARE(received.size(), taken ? 1 : 0);
        if (taken)
            QCOMPARE(received.at(0).at(0).toStringList(), paths);
    }

    // A start that could never be answered says why at once instead of waiting (the wait
    // would end in "does not answer"), and the running instance goes on answering.
    void aStartThatCanNeverBeAnsweredIsToldAtOnce_data() {
        QTest::addColumn<QStringList>("documents");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("instanceSays");
        QTest::newRow("relative path")
            << QStringList{QStringLiteral("list.pwk")}
            << QStringLiteral("Pellwick is already running but did not take the documents: it "
                              "takes each by its full path only.")
            << QByteArray("refused documents that are not given by a full path");
        QTest::newRow("too many documents")
            << QStringList{QLatin1Char('/') +
                           QString(int(InstanceServer::MaximumMessage / 2), QLatin1Char('x'))}
            << QStringLiteral("Pellwick is already running, but these are too many documents to "
                              "hand to it at once.\n\nOpen fewer at a time.")
            << QByteArray();
    }

    void aStartThatCanNeverBeAnsweredIsToldAtOnce() {
        QFETCH(QStringList, documents);
        QFETCH(QString, text);
        QFETCH(QByteArray, instanceSays);
        newUser();
        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first) && saysSoon(first, "listening"));
        RecordingMessages messages;
        SingleInstance later;
        later.forwardTime = std::chrono::milliseconds(AnswerMs);
        QCOMPARE(later.start(documents, false), SingleInstance::Role::Failed);
        QCOMPARE(messages.texts, QStringList{text});
        if (!instanceSays.isEmpty())
            QVERIFY(saysSoon(first, instanceSays));
        QVERIFY(endedWithSuccess(start({QStringLiteral("/lists/b.pwk")})));
        QVERIFY(saysSoon(first, "documents received QList(\"/lists/b.pwk\")"));
    }

    // Local programs that open many connections, or send megabytes on each, get no more than
    // their share: beyond it their connections are closed at once, and a connection beyond
    // the cap is told first that the instance is busy. A start told so tries again within its
    // wait, and is answered once the connections are gone. The server here drops no peer for
    // being slow, so that every connection closed was closed by a bound.
    void connectionsAndBytesAreBounded_data() {
        QTest::addColumn<int>("connections");
        QTest::addColumn<int>("megabytesEach"); // of a message that never ends
        QTest::addColumn<int>("closedAtOnce");
        QTest::addColumn<int>("toldBusy");
        constexpr int beyondTheCap = 100 - InstanceServer::MaximumConnections;
        QTest::newRow("idle connections") << 100 << 0 << beyondTheCap << beyondTheCap;
        // Three megabytes each: a message may be four, yet eight across all hold two.
        static_assert(InstanceServer::MaximumMessage >= 4 * 1024 * 1024 &&
                      InstanceServer::MaximumBuffered / (3 * 1024 * 1024) == 2);
        QTest::newRow("megabytes each") << 6 << 3 << 4 << 0;
    }

    void connectionsAndBytesAreBounded() {
        QFETCH(int, connections);
        QFETCH(int, megabytesEach);
        QFETCH(int, closedAtOnce);
        QFETCH(int, toldBusy);
        newUser();
        InstanceLock owner(SingleInstance::settingsFolder());
        QCOMPARE(owner.tryLock(), InstanceLock::Attempt::Taken);
        QVERIFY(InstanceRecord::write(placeFolder(),
                                      runtimeFolder() + QStringLiteral("/owner.socket")));
        InstanceServer running;
        running.peerTimeout = std::chrono::hours(1);
        QVERIFY(running.listen(socketPath()));
        QSignalSpy received(&running, &InstanceServer::documentsReceived);

        const qint64 size = qint64(megabytesEach) * 1024 * 1024;
        QByteArray flood;
        if (size > 0) {
            // One path, longer than what follows of it.
            QDataStream header(&flood, QIODevice::WriteOnly);
            header << quint32(1) << quint32(size + 2);
            flood += QByteArray(size, 'a');
        }
        int closed = 0;
        int busy = 0;
        std::vector<std::unique_ptr<QLocalSocket>> peers;
        for (int i = 0; i < connections; ++i) {
            peers.push_back(std::make_unique<QLocalSocket>());
            QLocalSocket* peer = peers.back().get();
            connect(peer, &QLocalSocket::disconnected, this, [&closed, &busy, peer] {
                ++closed;
                busy += peer->readAll() == QByteArray(1, InstanceServer::Busy) ? 1 : 0;
            });
            peer->connectToServer(socketPath());
            QVERIFY(peer->waitForConnected(AnswerMs));
            peer->write(flood);
        }
        QTRY_COMPARE_WITH_TIMEOUT(closed, closedAtOnce, AnswerMs);
        QCOMPARE(busy, toldBusy);
        QCOMPARE(received.size(), 0);

        const auto letGo = [&] {
            for (auto& peer : peers)
                peer->disconnect(this);
            peers.clear();
        };
        QProcess* later = start({QStringLiteral("/lists/a.pwk")});
        if (toldBusy > 0) {
            // The connections still there hold the cap.
            QVERIFY(saysSoon(later, "the running instance is busy"));
            QCOMPARE(closed, closedAtOnce);
            letGo();
        }
        // Otherwise they stay within the bytes' bound, and the start is answered beside them.
        QVERIFY(received.wait(AnswerMs));
        QVERIFY(endedWithSuccess(later));
        QCOMPARE(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("/lists/a.pwk")});
        letGo();
    }

    // About a thousand idle connections pass the usual limit of open descriptors. The server
    // then fails to accept, closes and removes its socket; the instance notices, listens
    // again, and the next start is answered. Here the limit is lowered to below the cap on
    // connections, so that the flood reaches it.
    void floodBeyondTheDescriptorLimitIsSurvived() {
        newUser();
        InstanceLog log;
        SingleInstance running;
        QVERIFY(listensAsTheInstance(running));
        QSignalSpy received(&running, &SingleInstance::documentsReceived);
        const auto flood = idleConnections(socketPath(), 200);
        QVERIFY(flood->ready);

        DescriptorLimit limit(InstanceServer::MaximumConnections / 3);
        QVERIFY(limit.applied);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("listening again")), AnswerMs);
        // The start itself runs under the usual limit.
        const rlimit usual = limit.original;
        childSetUp = [usual] { ::setrlimit(RLIMIT_NOFILE, &usual); };
        QProcess* later = start({QStringLiteral("/lists/a.pwk")});
        QVERIFY(received.wait(AnswerMs));
        QVERIFY(endedWithSuccess(later));
    }

    // A cache cleaner or the runtime folder's clean-up takes the socket away from under the
    // running instance. It listens again at once, so that a later start still hands over, and
    // only one instance runs: the lock in the settings folder stays held.
    void socketTakenAwayIsTakenBack_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("deleted") << QStringLiteral("deleted");
        QTest::newRow("replaced") << QStringLiteral("replaced");
        // The cache cleaner takes the fallback folder itself.
        QTest::newRow("folder removed") << QStringLiteral("folder removed");
    }

    void socketTakenAwayIsTakenBack() {
        QFETCH(QString, how);
        newUser(how != QLatin1String("folder removed"));
        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first) && saysSoon(first, "listening"));
        const QString socket = socketPath();

        if (how == QLatin1String("deleted"))
            QVERIFY(QFile::remove(socket));
        else if (how == QLatin1String("replaced"))
            QVERIFY(replaceFile(socket));
        else // may find the folder made again already
            QDir(QFileInfo(socket).path()).removeRecursively();
        QVERIFY(saysSoon(first, "listening again"));

        QProcess* second = start({QStringLiteral("/lists/b.pwk")});
        QVERIFY(endedWithSuccess(second));
        QVERIFY(saysSoon(first, "documents received QList(\"/lists/b.pwk\")"));
        QCOMPARE(first->state(), QProcess::Running);
        VERIFY_HELD_BY_THE_INSTANCE();
        QCOMPARE(modeOf(socket), mode_t(S_IFSOCK | S_ISVTX | 0700));
    }

    // The instance stopped (as Ctrl+Z stops it in a terminal) and its socket deleted: a later
    // start finds the lock held, waits, and hands over once the instance is back and listens
    // again. Its runtime folder may differ from the instance's: it reads where the instance
    // listens.
    void aStartWhileTheInstanceIsStoppedHandsOverLater_data() {
        QTest::addColumn<int>("stoppedMs"); // after the start found the lock held
        QTest::addColumn<bool>("startHasRuntimeFolder");
        QTest::newRow("resumed at once") << 0 << true;
        QTest::newRow("stopped for five seconds") << 5000 << true;
        QTest::newRow("a start without a runtime folder") << 0 << false;
    }

    void aStartWhileTheInstanceIsStoppedHandsOverLater() {
        QFETCH(int, stoppedMs);
        QFETCH(bool, startHasRuntimeFolder);
        newUser();
        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first) && saysSoon(first, "listening"));
        const pid_t instance = pid_t(first->processId());
        QCOMPARE(::kill(instance, SIGSTOP), 0);
        QVERIFY(QFile::remove(socketPath()));

        hasRuntimeFolder = startHasRuntimeFolder;
        QProcess* second = start({QStringLiteral("/lists/c.pwk")});
        const bool held = saysSoon(second, "the lock is held");
        QTest::qWait(stoppedMs);
        const bool stillWaiting = second->state() == QProcess::Running;
        QCOMPARE(::kill(instance, SIGCONT), 0);
        QVERIFY(held && stillWaiting);
        QVERIFY(endedWithSuccess(second));
        QVERIFY(saysSoon(first, "documents received QList(\"/lists/c.pwk\")"));
        QCOMPARE(first->state(), QProcess::Running);
    }

    // An instance that could not watch its folder as it started says so and tries again at
    // each look; without a watch it looks now and then, and still listens again. A socket that
    // cannot be made again (no descriptor left) changes the folder as it fails (the server
    // makes and removes a folder there): such changes are not acted on at once, each in turn,
    // but taken up again at a pace, until it listens again.
    void whatTheInstanceCouldNotTakeIsTriedAgain_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("watch") << QStringLiteral("watch");
        QTest::newRow("socket") << QStringLiteral("socket");
    }

    void whatTheInstanceCouldNotTakeIsTriedAgain() {
        QFETCH(QString, what);
        newUser();
        InstanceLog log;
        SingleInstance running;
        SystemCalls::watchesRefused = what == QLatin1String("watch");
        QVERIFY(listensAsTheInstance(running));
        if (what == QLatin1String("socket")) {
            const int before = SystemCalls::localSockets;
            SystemCalls::localSocketsRefused = true;
            QVERIFY(QFile::remove(socketPath()));
            for (int turn = 0; turn < 100; ++turn)
                QCoreApplication::processEvents();
            SystemCalls::localSocketsRefused = false;
            const int tries = SystemCalls::localSockets - before;
            QVERIFY2(tries >= 1 && tries <= 3, qPrintable(QString::number(tries)));
        } else {
            QVERIFY(log.contains(QStringLiteral("cannot watch its folders")));
            QVERIFY(QFile::remove(socketPath()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("listening again")), AnswerMs);
        if (what == QLatin1String("watch")) {
            SystemCalls::watchesRefused = false;
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("watches its folders again")),
                                     AnswerMs);
        }
    }

    // A program of this user's that answers at the socket's path keeps its socket: the instance
    // tries again until the path is free. Where the path is free again by the next try, the
    // user is told nothing; where it is not, once, and the instance listens as soon as it is.
    void aSocketThatAnswersIsNeverTakenAway_data() {
        QTest::addColumn<bool>("answersOn");
        QTest::newRow("for a moment") << false;
        QTest::newRow("on") << true;
    }

    void aSocketThatAnswersIsNeverTakenAway() {
        QFETCH(bool, answersOn);
        newUser();
        RecordingMessages messages;
        SingleInstance running;
        QCOMPARE(running.start({}, false), SingleInstance::Role::First);
        auto other = std::make_unique<QLocalServer>();
        QVERIFY(other->listen(socketPath()));
        running.listen();
        QVERIFY(!running.isListening());
        QVERIFY(other->isListening() && QFile::exists(socketPath()));
        if (answersOn) {
            QTRY_COMPARE_WITH_TIMEOUT(messages.texts.size(), 1, AnswerMs);
            QVERIFY2(messages.texts.first().startsWith(
                         QStringLiteral("Pellwick cannot take documents from further starts.")),
                     qPrintable(messages.texts.first()));
            QVERIFY(other->isListening() && QFile::exists(socketPath()));
        }
        other.reset();
        QTRY_VERIFY_WITH_TIMEOUT(running.isListening(), AnswerMs);
        QCOMPARE(messages.texts.size(), answersOn ? 1 : 0);
    }

    // The instance removes the socket it made, and only while it is still the one at the path:
    // another instance's, made there since, stays.
    void anInstanceRemovesOnlyItsOwnSocket() {
        newUser();
        SingleInstance running;
        QVERIFY(listensAsTheInstance(running));
        const QString socket = socketPath();
        QVERIFY(QFile::remove(socket));
        QLocalServer other;
        QVERIFY(other.listen(socket));
        running.stopListening();
        QVERIFY(SocketAddress::answers(socket));

        other.close();
        running.listen();
        QVERIFY(running.isListening());
        running.stopListening();
        QVERIFY(!QFile::exists(socket));
    }

    // Where the instance records that it listens is read at every try: a record that appears,
    // or changes, while a start tries (the instance came up in another runtime folder) leads
    // the start there.
    void aRecordWrittenWhileAStartTriesIsRead_data() {
        QTest::addColumn<bool>("recordedBefore"); // a record of a socket nobody listens at
        QTest::newRow("appears") << false;
        QTest::newRow("changes") << true;
    }

    void aRecordWrittenWhileAStartTriesIsRead() {
        QFETCH(bool, recordedBefore);
        newUser();
        InstanceLock holder(SingleInstance::settingsFolder());
        QCOMPARE(holder.tryLock(), InstanceLock::Attempt::Taken);
        if (recordedBefore)
            QVERIFY(InstanceRecord::write(placeFolder(),
                                          runtimeFolder() + QStringLiteral("/gone.socket")));
        hasRuntimeFolder = false;
        QProcess* later = start({QStringLiteral("/lists/n.pwk")});
        QVERIFY(saysSoon(later, "the lock is held") && saysSoon(later, "forwarded"));

        InstanceServer instance;
        QSignalSpy received(&instance, &InstanceServer::documentsReceived);
        const QString socket = runtimeFolder() + QStringLiteral("/late.socket");
        QVERIFY(instance.listen(socket));
        QVERIFY(InstanceRecord::write(placeFolder(), socket));
        QVERIFY(received.wait(AnswerMs));
        QVERIFY(endedWithSuccess(later));
        QCOMPARE(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("/lists/n.pwk")});
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
