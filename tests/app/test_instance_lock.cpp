#include "support/InstanceTest.h"

#include <linux/magic.h>
#include <sys/vfs.h>
#include <thread>

using namespace InstanceTests;
using Attempt = InstanceLock::Attempt;
Q_DECLARE_METATYPE(LockHolders::Holder)
Q_DECLARE_METATYPE(InstanceLock::Attempt)

namespace {
// The file whose holder the tests of the table look for, and another device.
const dev_t FileDevice = ::makedev(0xfe, 1);
const dev_t OtherDevice = ::makedev(0x2a, 0);
constexpr ino_t FileNode = 4242;
} // namespace

// Who holds the instance's lock, and how the instance keeps its place in the settings folder.
class TestInstanceLock : public InstanceTest {
    Q_OBJECT

private slots:
    void cleanup() { endUser(); }

    // Two starts at the same moment end with one instance: also when both find the lock's
    // place held by another user's program (root only) and both replace it.
    void startsAtTheSameMomentEndWithOneInstance_data() {
        QTest::addColumn<bool>("stranger");
        QTest::newRow("a free place") << false;
        QTest::newRow("a place another user holds") << true;
    }

    void startsAtTheSameMomentEndWithOneInstance() {
        QFETCH(bool, stranger);
        if (stranger && ::geteuid() != 0)
            QSKIP("only root can run a program as another user");
        if (stranger)
            SKIP_UNLESS_THE_LOCK_TABLE_READS_WHOLE();
        for (int round = 0; round < 5; ++round) {
            newUser();
            std::unique_ptr<ForkedProgram> holder;
            if (stranger) {
                QVERIFY(makePrivateFolder(placeFolder()) && writeFile(lockFile(), QByteArray()));
                holder = lockedByAnotherUser(lockFile());
                QVERIFY(holder->ready);
            }
            QProcess* one = start({});
            QProcess* other = start({});
            QVERIFY(one->waitForStarted(AnswerMs) && other->waitForStarted(AnswerMs));
            // One of them passes its start to the other and ends; the other keeps running.
            QDeadlineTimer deadline(AnswerMs);
            while (one->state() == QProcess::Running && other->state() == QProcess::Running &&
                   !deadline.hasExpired())
                QTest::qWait(50);
            QProcess* ended = one->state() == QProcess::Running ? other : one;
            QProcess* running = ended == one ? other : one;
            QVERIFY(endedWithSuccess(ended));
            QCOMPARE(running->state(), QProcess::Running);
            // The survivor is the running instance and has its settings.
            QVERIFY(endedWithSuccess(start({})));
            QVERIFY(!bytesOf(settingsFile("Preferences2")).isEmpty());
            const QByteArray output =
                outputs[ended] + ended->readAll() + outputs[running] + running->readAll();
            QVERIFY2(!output.contains("Database Error") && !output.contains("runs without"),
                     output.constData());
            cleanup();
        }
    }

    // The process Preferences starts in its place does not hand its start-up to the instance
    // that is quitting: it waits for it to end and then runs on its own. The quitting one
    // still answers meanwhile, so a start that did not wait would reach it.
    void restartWaitsForTheInstanceItReplaces() {
        newUser();
        auto quitting = std::make_unique<SingleInstance>();
        QVERIFY(listensAsTheInstance(*quitting));
        QSignalSpy received(quitting.get(), &SingleInstance::documentsReceived);
        QProcess* restarted = start({QStringLiteral("/lists/a.pwk")}, true);
        // Until it says so, and for a while after, the quitting instance serves its socket
        // (the event loop runs): a start that stopped waiting after a pause or two would
        // hand its document to it.
        QVERIFY(saysSoon(restarted, "waiting for the instance it replaces"));
        QTest::qWait(1000);
        QCOMPARE(received.size(), 0);
        QCOMPARE(restarted->state(), QProcess::Running);

        quitting.reset();
        QVERIFY(becameRunningInstance(restarted));
        QVERIFY(endedWithSuccess(start({})));
        QCOMPARE(restarted->state(), QProcess::Running);
    }

    // A lock that nobody holds is free whatever it holds, and whatever stands at the socket's
    // path and answers nobody is dead (a killed instance's socket among them): the next start
    // takes both over at once and comes up, at the same paths. What stands at the lock's name
    // and is no plain file (a link, a pipe, a folder) is never written through: the place is
    // replaced by a fresh one.
    void brokenLockIsTakenOver_data() {
        QTest::addColumn<QString>("at"); // the lock's path, the place's or the socket's
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"empty", "garbage", "owner killed", "dangling link",
                                 "link to a file", "empty folder", "pipe"})
            QTest::newRow(kind) << QStringLiteral("lock") << QString::fromLatin1(kind);
        for (const char* kind : {"link to a folder", "a file"})
            QTest::newRow(qPrintable(QStringLiteral("place: ") + QLatin1String(kind)))
                << QStringLiteral("place") << QString::fromLatin1(kind);
        for (const char* kind :
             {"owner killed", "link to a file", "empty folder", "another user's file"})
            QTest::newRow(qPrintable(QStringLiteral("socket: ") + QLatin1String(kind)))
                << QStringLiteral("socket") << QString::fromLatin1(kind);
    }

    void brokenLockIsTakenOver() {
        QFETCH(QString, at);
        QFETCH(QString, kind);
        newUser();
        const bool socket = at == QLatin1String("socket");
        if (socket || kind == QLatin1String("owner killed")) {
            QProcess* owner = start({});
            QVERIFY(becameRunningInstance(owner) && saysSoon(owner, "listening"));
            owner->kill();
            QVERIFY(owner->waitForFinished(AnswerMs));
        }
        // The socket's path is where the killed instance listened; its socket is still there.
        const QString path = socket                        ? socketPath()
                             : at == QLatin1String("lock") ? lockFile()
                                                           : placeFolder();
        QVERIFY(!path.isEmpty());
        QVERIFY(makePrivateFolder(QFileInfo(path).path()));
        if (socket && kind != QLatin1String("owner killed"))
            QVERIFY(QFile::remove(path));
        const QString target = user->filePath(QStringLiteral("target"));
        if (kind == QLatin1String("empty")) {
            QVERIFY(writeFile(path, QByteArray()));
        } else if (kind == QLatin1String("garbage")) {
            QVERIFY(writeFile(path, QByteArray("\x00\xff garbage \n\n-1\n", 17)));
        } else if (kind == QLatin1String("dangling link")) {
            QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("link to a file")) {
            QVERIFY(writeFile(target, "keep"));
            QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("empty folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("link to a folder")) {
            QVERIFY(makePrivateFolder(target) && QFile::link(target, path));
        } else if (kind == QLatin1String("a file")) {
            QVERIFY(writeFile(path, "not a folder"));
        } else if (kind == QLatin1String("another user's file")) {
            QVERIFY(writeFile(path, "4242\n"));
            if (!giveToOtherUser(path))
                QSKIP("only root can give a file to another user");
        }

        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first) && saysSoon(first, "listening"));
        QVERIFY(endedWithSuccess(start({QStringLiteral("/lists/t.pwk")})));
        QVERIFY(saysSoon(first, "documents received QList(\"/lists/t.pwk\")"));
        VERIFY_HELD_BY_THE_INSTANCE();
        QCOMPARE(modeOf(lockFile()), mode_t(S_IFREG | 0600));
        QCOMPARE(ownerOf(lockFile()), ::geteuid());
        if (socket) {
            QCOMPARE(socketPath(), path);
            QCOMPARE(modeOf(path), mode_t(S_IFSOCK | S_ISVTX | 0700));
        }
        if (kind == QLatin1String("dangling link"))
            QVERIFY(!QFile::exists(target));
        if (kind == QLatin1String("link to a file"))
            QCOMPARE(bytesOf(target), QByteArray("keep"));
        // Never written through: the folder a link led to holds nothing of the instance's.
        if (kind == QLatin1String("link to a folder"))
            QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                     QStringList());
    }

    // Found at the lock's place: what another user could have opened (a read descriptor is
    // enough for a lock) or owns, held open and locked by another user (root only; without it,
    // left unheld), also after the place was closed again; or a lock whose holder left its
    // descriptor to another process and ended. Who holds it decides, never the modes: a place
    // nobody holds is used, its modes closed again; one held by a stranger is replaced by a
    // fresh one without a word. The start runs as the instance, and a later one passes its
    // documents to it.
    void foundAtTheLocksPlace_data() {
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("holder"); // another user, one that ended, or none
        const QString other = QStringLiteral("another user");
        QTest::newRow("a lock file open to others") << QStringLiteral("file open") << other;
        QTest::newRow("a place open to others") << QStringLiteral("place open") << other;
        QTest::newRow("a place of another user's")
            << QStringLiteral("place of another user") << other;
        QTest::newRow("closed again since it was locked")
            << QStringLiteral("closed again") << other;
        QTest::newRow("a holder that ended") << QString() << QStringLiteral("ended");
    }

    void foundAtTheLocksPlace() {
        QFETCH(QString, found);
        QFETCH(QString, holder);
        newUser();
        const QString place = placeFolder();
        QVERIFY(makePrivateFolder(place) && writeFile(lockFile(), QByteArray()));
        if (found == QLatin1String("file open") || found == QLatin1String("closed again"))
            QVERIFY(::chmod(QFile::encodeName(lockFile()).constData(), 0644) == 0);
        if (found == QLatin1String("place open"))
            QVERIFY(::chmod(QFile::encodeName(place).constData(), 0711) == 0);
        if (found == QLatin1String("place of another user") &&
            !(giveToOtherUser(place) && giveToOtherUser(lockFile())))
            QSKIP("only root can give a folder to another user");
        const ino_t before = nodeOf(lockFile());
        std::unique_ptr<ForkedProgram> held;
        if (holder == QLatin1String("ended"))
            held = lockedByOneThatEnded(lockFile());
        else if (::geteuid() == 0)
            held = lockedByAnotherUser(lockFile());
        else if (found == QLatin1String("closed again"))
            QSKIP("only root can run a program as another user");
        if (held) {
            QVERIFY(held->ready);
            SKIP_UNLESS_THE_LOCK_TABLE_READS_WHOLE();
        }
        if (found == QLatin1String("closed again"))
            QVERIFY(::chmod(QFile::encodeName(lockFile()).constData(), 0600) == 0);

        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first) && saysSoon(first, "listening"));
        QProcess* later = start({QStringLiteral("/lists/k.pwk")});
        QVERIFY(endedWithSuccess(later));
        QVERIFY(saysSoon(first, "documents received QList(\"/lists/k.pwk\")"));
        const QByteArray output = outputs[first] + first->readAll();
        QVERIFY2(!output.contains("runs without the lock"), output.constData());
        QCOMPARE(modeOf(place), mode_t(S_IFDIR | 0700));
        QCOMPARE(ownerOf(place), ::geteuid());
        QCOMPARE(modeOf(lockFile()), mode_t(S_IFREG | 0600));
        QCOMPARE(ownerOf(lockFile()), ::geteuid());
        // A held file is the stranger's still, and no longer at the path; nothing is left of
        // its place. One nobody held is used.
        QCOMPARE(nodeOf(lockFile()) == before, !held);
        QCOMPARE(placesLeftOver(), QStringList());
    }

    // A settings folder made open to others (by hand, by another program), which another user
    // opened and locked before Pellwick first ran: Pellwick closes it and runs all the same.
    void anotherUserHoldingTheSettingsFolderKeepsNothingFromRunning() {
        if (::geteuid() != 0)
            QSKIP("only root can run a program as another user");
        newUser();
        const QString settings = SingleInstance::settingsFolder();
        QVERIFY(QDir().mkpath(settings) &&
                ::chmod(QFile::encodeName(settings).constData(), 0755) == 0);
        const auto other = lockedByAnotherUser(settings);
        QVERIFY(other->ready);

        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first) && saysSoon(first, "listening"));
        QVERIFY(endedWithSuccess(start({QStringLiteral("/lists/s.pwk")})));
        QVERIFY(saysSoon(first, "documents received QList(\"/lists/s.pwk\")"));
        QCOMPARE(modeOf(settings), mode_t(S_IFDIR | 0700));
    }

    // A start stalls (stopped, descheduled) at a step of its own while the instance, stopped
    // with its socket gone, comes back and listens again. The lock decides at once whatever the
    // stall: the start hands over and one instance runs. The start runs here, the instance is
    // the real program; the stall lasts until the instance listens again.
    void aStalledStartMakesNoSecondInstance_data() {
        QTest::addColumn<QString>("stalledAt"); // what the start says there
        QTest::newRow("right before it tries the lock") << QStringLiteral("tries the lock");
        QTest::newRow("right after it found the lock held") << QStringLiteral("the lock is held");
    }

    void aStalledStartMakesNoSecondInstance() {
        QFETCH(QString, stalledAt);
        newUser();
        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first) && saysSoon(first, "listening"));
        const pid_t instance = pid_t(first->processId());
        QCOMPARE(::kill(instance, SIGSTOP), 0);
        QVERIFY(QFile::remove(socketPath()));

        bool resumed = false;
        InstanceLog log;
        log.whenLogged = [&](const QString& line) {
            if (resumed || !line.contains(stalledAt))
                return;
            ::kill(instance, SIGCONT);
            resumed = saysSoon(first, "listening again", Loop::Held);
        };
        RecordingMessages messages;
        SingleInstance later;
        QCOMPARE(later.start({QStringLiteral("/lists/e.pwk")}, false),
                 SingleInstance::Role::Forwarded);
        QVERIFY(resumed);
        QVERIFY(saysSoon(first, "documents received QList(\"/lists/e.pwk\")"));
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(messages.texts, QStringList());
    }

    // Where the file system refuses the lock itself (not merely held elsewhere), or the lock's
    // place cannot be made in the settings folder (a read-only file system), the start says
    // which and runs. Where the settings folder cannot be made, it runs without a word: the
    // set-up that follows tells why in its own words.
    void whereNoLockCanBeHeldTheStartRuns_data() {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("text"); // how the message starts; none when empty
        QTest::newRow("the file system refuses locks")
            << QStringLiteral("refused")
            << QStringLiteral("Pellwick cannot make sure that it runs only once: it cannot lock "
                              "a file in its settings folder.\n\n");
        QTest::newRow("a settings folder that cannot be written")
            << QStringLiteral("read-only")
            << QStringLiteral("Pellwick cannot make sure that it runs only once: it cannot write "
                              "in its settings folder.\n\n");
        QTest::newRow("no settings folder") << QStringLiteral("no settings folder") << QString();
    }

    void whereNoLockCanBeHeldTheStartRuns() {
        QFETCH(QString, why);
        QFETCH(QString, text);
        newUser();
        SystemCalls::locksRefused = why == QLatin1String("refused");
        if (why == QLatin1String("read-only")) {
            QVERIFY(QDir().mkpath(SingleInstance::settingsFolder()));
            SystemCalls::standInFolder = QFile::encodeName(SingleInstance::settingsFolder());
            SystemCalls::readOnly = true;
        }
        if (why == QLatin1String("no settings folder")) {
            const QString blocked = user->filePath(QStringLiteral("a file"));
            QVERIFY(writeFile(blocked, "in the way"));
            qputenv("XDG_DATA_HOME", blocked.toUtf8());
        }
        RecordingMessages messages;
        SingleInstance running;
        QCOMPARE(running.start({}, false), SingleInstance::Role::First);
        QCOMPARE(messages.texts.size(), text.isEmpty() ? 0 : 1);
        if (!text.isEmpty())
            QVERIFY2(messages.texts.first().startsWith(text + SingleInstance::settingsFolder()),
                     qPrintable(messages.texts.first()));
    }

    // The place's modes opened, the lock file made read-only, the place or the whole settings
    // folder removed or moved aside, the record removed, while the instance runs: it keeps its
    // place as it keeps its socket, and a later start passes its documents to it. One
    // instance, whoever holds the lock.
    void theInstanceKeepsItsPlace_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("instanceSays"); // once it has mended what changed
        QTest::newRow("modes opened") << QStringLiteral("modes opened") << QByteArray();
        QTest::newRow("lock file made read-only")
            << QStringLiteral("lock file read-only") << QByteArray();
        QTest::newRow("place removed")
            << QStringLiteral("place removed") << QByteArray("made its place again");
        QTest::newRow("place moved aside")
            << QStringLiteral("place moved") << QByteArray("made its place again");
        QTest::newRow("settings folder moved aside")
            << QStringLiteral("settings moved") << QByteArray("made its place again");
        QTest::newRow("record removed") << QStringLiteral("record removed") << QByteArray();
    }

    void theInstanceKeepsItsPlace() {
        QFETCH(QString, change);
        QFETCH(QByteArray, instanceSays);
        newUser();
        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first) && saysSoon(first, "listening"));
        const QString settings = SingleInstance::settingsFolder();
        if (change == QLatin1String("modes opened"))
            QCOMPARE(QProcess::execute(QStringLiteral("chmod"),
                                       {"-R", "go+rX", user->filePath(QStringLiteral("data"))}),
                     0);
        else if (change == QLatin1String("lock file read-only"))
            QVERIFY(::chmod(QFile::encodeName(lockFile()).constData(), 0400) == 0);
        else if (change == QLatin1String("place removed"))
            // May stop short: the instance makes it again at once.
            QDir(placeFolder()).removeRecursively();
        else if (change == QLatin1String("place moved"))
            QVERIFY(QDir().rename(placeFolder(), settings + QStringLiteral(".aside")));
        else if (change == QLatin1String("settings moved"))
            QVERIFY(QDir().rename(settings, settings + QStringLiteral(".aside")));
        else
            QVERIFY(QFile::remove(recordFile()));
        if (!instanceSays.isEmpty())
            QVERIFY(saysSoon(first, instanceSays));
        if (change == QLatin1String("record removed"))
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recordFile()), AnswerMs);

        QVERIFY(endedWithSuccess(start({QStringLiteral("/lists/p.pwk")})));
        QVERIFY(saysSoon(first, "documents received QList(\"/lists/p.pwk\")"));
        QCOMPARE(first->state(), QProcess::Running);
        VERIFY_HELD_BY_THE_INSTANCE();
        // Closed to others again.
        if (change == QLatin1String("modes opened")) {
            QCOMPARE(modeOf(placeFolder()), mode_t(S_IFDIR | 0700));
            QCOMPARE(modeOf(lockFile()), mode_t(S_IFREG | 0600));
        }
    }

    // The settings folder on a file system that is read-only (with the place made before), or
    // that shows everything open to others and as another user's and takes no change of mode, or
    // that cannot exchange two names in one step (with a place to replace: its holder has ended):
    // the instance holds the lock all the same, without a word, and a later start passes its
    // documents to it.
    void theSettingsFileSystemKeepsNothingFromLocking_data() {
        QTest::addColumn<QString>("fileSystem");
        QTest::newRow("read-only") << QStringLiteral("read-only");
        QTest::newRow("modes and owners shown as others'") << QStringLiteral("modes shown open");
        QTest::newRow("no exchange of names") << QStringLiteral("no exchange");
    }

    void theSettingsFileSystemKeepsNothingFromLocking() {
        QFETCH(QString, fileSystem);
        newUser();
        {
            InstanceLock before(SingleInstance::settingsFolder());
            QCOMPARE(before.tryLock(), InstanceLock::Attempt::Taken);
        }
        const ino_t before = nodeOf(lockFile());
        std::unique_ptr<ForkedProgram> ended;
        if (fileSystem == QLatin1String("no exchange")) {
            ended = lockedByOneThatEnded(lockFile());
            QVERIFY(ended->ready);
            SKIP_UNLESS_THE_LOCK_TABLE_READS_WHOLE();
        }
        SystemCalls::standInFolder = QFile::encodeName(SingleInstance::settingsFolder());
        SystemCalls::readOnly = fileSystem == QLatin1String("read-only");
        SystemCalls::modesFaked = fileSystem == QLatin1String("modes shown open");
        SystemCalls::exchangeRefused = fileSystem == QLatin1String("no exchange");
        RecordingMessages messages;
        SingleInstance running;
        QVERIFY(listensAsTheInstance(running));
        QSignalSpy received(&running, &SingleInstance::documentsReceived);
        QProcess* later = start({QStringLiteral("/lists/f.pwk")});
        QVERIFY(received.wait(AnswerMs));
        QVERIFY(endedWithSuccess(later));
        QCOMPARE(messages.texts, QStringList());
        // A record that shows another owner is not written again and again.
        const ino_t record = nodeOf(recordFile());
        QTest::qWait(300);
        QCOMPARE(nodeOf(recordFile()), record);
        // A place replaced leaves nothing of the old one.
        QCOMPARE(nodeOf(lockFile()) == before, !ended);
        QCOMPARE(placesLeftOver(), QStringList());
    }

    // The kernel's table of locks, however long other users make it, is read within its bounds
    // and no further than this user's own line. A line is the only evidence. A holder is named
    // by its own line on the file's device and node; another user's, only by a flock line in a
    // table read to its end with no line of this user's on the file. Nobody is named by a table
    // cut at a bound or late, a lock on the same node of another device, another user's
    // byte-range lock, a line without a process, a waiting line, or any line where stat shows
    // the file another device than its file system's.
    void theLockTableIsReadWithinItsBounds_data() {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<qint64>("bound"); // bytes
        QTest::addColumn<int>("timeMs");
        QTest::addColumn<bool>("alone");
        QTest::addColumn<LockHolders::Holder>("holder");
        QTest::addColumn<qint64>("readTo"); // at most, in bytes
        using LockHolders::Holder;
        const LockHolders::Table usual;
        const qint64 bound = usual.maximumBytes;
        const int timeMs = int(usual.maximumTime.count());
        const auto row = [&](const char* name, const QByteArray& table, Holder holder,
                             qint64 readTo, qint64 rowBound, int rowTimeMs = -1) {
            QTest::newRow(name) << table << rowBound << (rowTimeMs < 0 ? timeMs : rowTimeMs) << true
                                << holder << readTo;
        };
        const auto whole = [&](const char* name, const QByteArray& table, Holder holder) {
            row(name, table, holder, table.size(), bound);
        };
        const pid_t own = ::getpid();
        const QByteArray holders = lockLine("FLOCK", own, FileDevice, FileNode);
        const QByteArray stranger = lockLine("FLOCK", EndedProcess, FileDevice, FileNode);
        const QByteArray flood = floodOfLocks();
        whole("whole: this user's line beside a stranger's",
              lockLine("FLOCK", EndedProcess, OtherDevice, FileNode) + stranger + holders,
              Holder::ThisUser);
        whole("whole: a stranger's flock line on the file",
              stranger + lockLine("FLOCK", own, OtherDevice, FileNode), Holder::Stranger);
        whole("whole: the same stranger's line twice", stranger + stranger, Holder::Stranger);
        whole("whole: the same node on another device",
              lockLine("FLOCK", EndedProcess, OtherDevice, FileNode), Holder::Unlisted);
        whole("whole: another user's byte-range lock",
              lockLine("POSIX", EndedProcess, FileDevice, FileNode), Holder::Unlisted);
        whole("whole: this user's byte-range lock", lockLine("POSIX", own, FileDevice, FileNode),
              Holder::ThisUser);
        whole("whole: process id 0", lockLine("FLOCK", 0, FileDevice, FileNode), Holder::Unlisted);
        whole("whole: process id -1", lockLine("FLOCK", -1, FileDevice, FileNode),
              Holder::Unlisted);
        whole("whole: waiting lines hold nothing",
              lockLine("FLOCK", own, FileDevice, FileNode, true) +
                  lockLine("FLOCK", EndedProcess, FileDevice, FileNode, true),
              Holder::Unlisted);
        QTest::newRow("whole: a stranger where stat shows another device")
            << stranger << bound << timeMs << false << Holder::Unlisted << stranger.size();
        const QByteArray both = stranger + holders;
        row("cut after a stranger's line, before this user's", both, Holder::Unlisted,
            stranger.size() + 4, stranger.size() + 4);
        const qint64 halfway = stranger.size() + holders.size() / 2;
        row("cut in the middle of this user's line", both, Holder::Unlisted, halfway, halfway);
        row("a stranger's line, then more than the bound", stranger + flood, Holder::Unlisted,
            bound, bound);
        row("this user's line ends the read", holders + flood, Holder::ThisUser, bound / 2,
            2 * bound);
        row("late", both, Holder::Unlisted, 0, bound, 0);
    }

    void theLockTableIsReadWithinItsBounds() {
        QFETCH(QByteArray, table);
        QFETCH(qint64, bound);
        QFETCH(int, timeMs);
        QFETCH(bool, alone);
        QFETCH(LockHolders::Holder, holder);
        QFETCH(qint64, readTo);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("locks"));
        QVERIFY(writeFile(path, table));
        const LockHolders::Reading reading = LockHolders::read(
            {FileDevice, FileNode, alone}, {path, bound, std::chrono::milliseconds(timeMs)});
        QCOMPARE(reading.holder, holder);
        QVERIFY2(reading.bytesRead <= readTo, qPrintable(QString::number(reading.bytesRead)));
    }

    // A table that the kernel holds up past its time, a stranger's line read before the time was
    // up and its end after, is no table read whole: it names nobody. The stand-in is a pipe.
    void aTableReadPastItsTimeNamesNobody() {
        QTemporaryDir folder;
        const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("locks")));
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        std::thread kernel([&path] {
            int fd = -1;
            for (QDeadlineTimer until(AnswerMs); fd < 0 && !until.hasExpired();) {
                fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0)
                    QThread::msleep(5);
            }
            if (fd < 0)
                return;
            const QByteArray line = lockLine("FLOCK", EndedProcess, FileDevice, FileNode);
            [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), line.size());
            QThread::msleep(300);
            ::close(fd);
        });
        const LockHolders::Reading reading =
            LockHolders::read({FileDevice, FileNode, true}, {QFile::decodeName(path), 1024 * 1024,
                                                             std::chrono::milliseconds(50)});
        kernel.join();
        QCOMPARE(reading.holder, LockHolders::Holder::Unlisted);
        QVERIFY(!reading.whole);
    }

    // The device a line names is learned from the file's mount. On a file system that shows its
    // files its own device (not btrfs, not overlayfs) that is the one stat shows, and a line on
    // it can be about this file alone.
    void theDeviceIsLearnedFromTheMount() {
        newUser();
        QVERIFY(makePrivateFolder(placeFolder()) && writeFile(lockFile(), QByteArray()));
        const QByteArray path = QFile::encodeName(lockFile());
        struct statfs fileSystem {};
        struct stat info {};
        QCOMPARE(::statfs(path.constData(), &fileSystem), 0);
        QCOMPARE(::stat(path.constData(), &info), 0);
        if (fileSystem.f_type == BTRFS_SUPER_MAGIC || fileSystem.f_type == OVERLAYFS_SUPER_MAGIC)
            QSKIP("the tests run on a file system that shows its files other devices");
        const std::optional<LockHolders::File> file =
            LockHolders::fileAt(AT_FDCWD, path.constData());
        QVERIFY(file);
        QCOMPARE(file->node, info.st_ino);
        QCOMPARE(file->device, info.st_dev);
        QVERIFY(file->alone);
    }

    // A start replacing a place judged held by a stranger reads the table again once the places
    // are exchanged, and the place taken out goes only where that reading shows the stranger on
    // it again. Anything less puts it back, and the lock is tried again: a line missed, a
    // reading cut at the bound, a holder that let go meanwhile (the lock is then taken at its
    // place), an instance of this user's that took the lock or put another place at the name
    // meanwhile (it takes the documents). Nothing is left over. The tables are stand-ins, the
    // stranger one that has ended.
    void theReadingAfterTheExchangeDecides_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<Attempt>("attempt");
        QTest::addColumn<bool>("judgedPlaceStays");
        QTest::newRow("the stranger seen again")
            << QStringLiteral("nothing") << Attempt::Taken << false;
        QTest::newRow("the stranger's line missed")
            << QStringLiteral("line missed") << Attempt::HeldUnlisted << true;
        QTest::newRow("the reading cut at the bound")
            << QStringLiteral("cut") << Attempt::HeldUnlisted << true;
        QTest::newRow("the stranger let go, nobody took the lock")
            << QStringLiteral("let go") << Attempt::Taken << true;
        QTest::newRow("another place at the name")
            << QStringLiteral("another place") << Attempt::HeldByInstance << false;
        QTest::newRow("the judged place's lock taken")
            << QStringLiteral("lock taken") << Attempt::HeldByInstance << true;
    }

    void theReadingAfterTheExchangeDecides() {
        QFETCH(QString, meanwhile);
        QFETCH(Attempt, attempt);
        QFETCH(bool, judgedPlaceStays);
        newUser();
        const QString settings = SingleInstance::settingsFolder();
        {
            InstanceLock before(settings);
            QCOMPARE(before.tryLock(), Attempt::Taken);
        }
        const ino_t judged = nodeOf(lockFile());
        auto ended = lockedByOneThatEnded(lockFile());
        QVERIFY(ended->ready);
        // Shown twice, the stranger's line is seen once all the same.
        const QByteArray strangers = lockLineOn("FLOCK", EndedProcess, lockFile()).repeated(2);
        const QString table = user->filePath(QStringLiteral("locks"));
        QVERIFY(writeFile(table, strangers));
        InstanceLock lock(settings, {table});
        QCOMPARE(lock.tryLock(), Attempt::HeldByStranger);

        std::unique_ptr<ForkedProgram> instance;
        SystemCalls::beforeExchange = [&] {
            const auto is = [&](const char* what) { return meanwhile == QLatin1String(what); };
            if (is("let go") || is("lock taken"))
                ended.reset();
            if (is("another place")) {
                QDir().rename(placeFolder(), settings + QStringLiteral("/moved away"));
                makePrivateFolder(placeFolder());
                writeFile(lockFile(), QByteArray());
            }
            if (is("another place") || is("lock taken"))
                instance = lockedByThisUser(lockFile());
            // What the reading after the exchange shows.
            if (is("cut"))
                floodedLockTable(QByteArray(), strangers);
            else
                writeFile(table, is("nothing") ? strangers
                                 : instance    ? lockLineOn("FLOCK", ::getpid(), lockFile())
                                               : QByteArray());
        };
        QCOMPARE(lock.takeOver(), attempt);
        QVERIFY(!instance || instance->ready);
        QCOMPARE(lock.isLocked(), attempt == Attempt::Taken);
        QCOMPARE(nodeOf(lockFile()) == judged, judgedPlaceStays);
        QCOMPARE(placesLeftOver(), QStringList());
    }

    // A live process of root's holds the lock while a user who is not root starts: it counts as
    // the user's own instance, never as a stranger. Its place is not replaced and no second
    // instance runs; the start cannot reach it, and says so.
    void aHolderOfRootsIsNeverReplaced() {
        if (::geteuid() != 0)
            QSKIP("only root can hold a lock as root in another user's folder");
        newUser();
        QVERIFY(makePrivateFolder(placeFolder()) && writeFile(lockFile(), QByteArray()));
        QCOMPARE(QProcess::execute(
                     QStringLiteral("chown"),
                     {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(OtherUser), user->path()}),
                 0);
        const auto roots = lockedByThisUser(lockFile());
        QVERIFY(roots->ready);
        const ino_t held = nodeOf(lockFile());

        childSetUp = [] {
            if (!becomeAnotherUser())
                ::_exit(125);
        };
        QProcess* later = start({QStringLiteral("/lists/n.pwk")});
        if (!later->waitForStarted(AnswerMs))
            QSKIP("the other user cannot run the program from this folder");
        QVERIFY(saysSoon(later, "Pellwick is already running but does not answer."));
        const QByteArray output = outputs[later];
        QVERIFY2(!output.contains("running instance"), output.constData());
        QCOMPARE(nodeOf(lockFile()), held);
        QCOMPARE(placesLeftOver(), QStringList());
    }

    // An instance whose place another process of this user's took while it was stopped gives
    // way when it comes back: it takes no more documents, lets go of the socket it made, and
    // later starts' documents go to the holder of the lock.
    void anInstanceWhosePlaceWasTakenGivesWay() {
        newUser();
        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first) && saysSoon(first, "listening"));
        QCOMPARE(::kill(pid_t(first->processId()), SIGSTOP), 0);
        QVERIFY(QDir(placeFolder()).removeRecursively());
        QProcess* second = start({});
        QVERIFY(becameRunningInstance(second));
        QCOMPARE(::kill(pid_t(first->processId()), SIGCONT), 0);
        QVERIFY(saysSoon(first, "another instance holds its place"));
        QVERIFY(saysSoon(second, "listening"));

        QVERIFY(endedWithSuccess(start({QStringLiteral("/lists/w.pwk")})));
        QVERIFY(saysSoon(second, "documents received QList(\"/lists/w.pwk\")"));
        QVERIFY(!(outputs[first] + first->readAll()).contains("documents received"));
    }
};

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "test_instance_lock.moc"
