#pragma once

// What the tests of the one running instance share: the stand-ins for system calls, the local
// programs they fork, and the user a test starts the real program for. Include it in one
// source file of a test program.
#include "support/InstanceSystemCalls.h"

#include "app/InstanceLock.h"
#include "app/InstanceRecord.h"
#include "app/InstanceServer.h"
#include "app/LockHolders.h"
#include "app/SingleInstance.h"
#include "app/SocketAddress.h"
#include "app/SocketFolder.h"
#include "store/Descriptor.h"
#include "support/Files.h"
#include "support/SeamFakes.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace InstanceTests {

inline const QString program = QStringLiteral(PELLWICK_BUILD_DIR "/bin/pellwick");
inline constexpr int AnswerMs = 30000;

// The type and the rights.
inline mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

inline ino_t nodeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

inline uid_t ownerOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : uid_t(-1);
}

// Gives the file or folder to another user; only root can.
inline bool giveToOtherUser(const QString& path) {
    return ::geteuid() != OtherUser &&
           ::chown(QFile::encodeName(path).constData(), OtherUser, OtherUser) == 0;
}

inline bool makePrivateFolder(const QString& path) {
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

// Puts a new file in the path's place, as a program that rewrites it does.
inline bool replaceFile(const QString& path) {
    const QString fresh = path + QStringLiteral(".new");
    return writeFile(fresh, "not yours\n") &&
           ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0;
}

// A message as a start sends it, written here independently of the application's encoder.
inline QByteArray messageOf(const QStringList& paths) {
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << paths;
    return message;
}

// A local program of the user's, forked from here so that its descriptors are not this
// process's; it ends with this object. Its body calls `report` once it is set up, and may
// report more as it goes on; only calls that are safe after a fork may be made there.
class ForkedProgram {
public:
    using Report = std::function<void()>;
    explicit ForkedProgram(const std::function<void(const Report& report)>& body) {
        int reports[2];
        if (::pipe(reports) != 0)
            return;
        child = ::fork();
        if (child == 0) {
            // None of this process's descriptors but its report pipe: a program of its own
            // holds no socket of an instance here, which would answer in its stead.
            const unsigned int out = unsigned(reports[1]);
            if (out > 3)
                ::close_range(3, out - 1, 0);
            ::close_range(out + 1, ~0U, 0);
            body(
                [out = reports[1]] { [[maybe_unused]] const ssize_t told = ::write(out, "x", 1); });
            ::pause();
            ::_exit(0);
        }
        ::close(reports[1]);
        reportsIn = reports[0];
        char byte = 0;
        ready = child > 0 && ::read(reportsIn, &byte, 1) == 1;
        ::fcntl(reportsIn, F_SETFL, O_NONBLOCK);
    }
    ~ForkedProgram() {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (reportsIn >= 0)
            ::close(reportsIn);
    }
    ForkedProgram(const ForkedProgram&) = delete;
    ForkedProgram& operator=(const ForkedProgram&) = delete;

    // Reports since it was set up.
    int reportsSoFar() {
        char bytes[256];
        for (ssize_t read = 0; (read = ::read(reportsIn, bytes, sizeof bytes)) > 0;)
            reports += int(read);
        return reports;
    }

    bool ready = false;

private:
    pid_t child = -1;
    int reportsIn = -1;
    int reports = 0;
};

// The socket address of a path.
struct LocalAddress {
    explicit LocalAddress(const QByteArray& name) {
        address.sun_family = AF_UNIX;
        fits = size_t(name.size()) < sizeof address.sun_path;
        if (!fits)
            return;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(name.size()));
    }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }

    sockaddr_un address{};
    socklen_t length = 0;
    bool fits = false;
};

inline int newSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// A local program that connects to the socket again and again and never writes.
inline std::unique_ptr<ForkedProgram> idleConnections(const QString& socketPath, int count) {
    const LocalAddress address(QFile::encodeName(socketPath));
    return std::make_unique<ForkedProgram>([address, count](const ForkedProgram::Report& report) {
        for (int i = 0; i < count; ++i) {
            const int fd = newSocket();
            if (fd >= 0 && ::connect(fd, address.get(), address.length) != 0)
                ::close(fd);
        }
        report();
    });
}

// Something that holds the socket and turns every start away as busy, reporting each.
inline std::unique_ptr<ForkedProgram> busyOwner(const QString& socketPath) {
    const LocalAddress address(QFile::encodeName(socketPath));
    return std::make_unique<ForkedProgram>([address](const ForkedProgram::Report& report) {
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (server < 0 || ::bind(server, address.get(), address.length) != 0 ||
            ::listen(server, 16) != 0)
            return;
        report();
        while (true) {
            const int start = ::accept(server, nullptr, nullptr);
            if (start < 0)
                continue;
            [[maybe_unused]] const ssize_t told = ::write(start, &InstanceServer::Busy, 1);
            ::close(start);
            report();
        }
    });
}

// In a program forked from here: becomes another user, as only root can.
inline bool becomeAnotherUser() {
    return ::geteuid() == 0 && ::setresgid(OtherUser, OtherUser, OtherUser) == 0 &&
           ::setresuid(OtherUser, OtherUser, OtherUser) == 0;
}

// A program that holds the file open and locked, this user's or another user's: opened here,
// as only root can open what is not the other user's, and kept open once it has become that
// user.
inline std::unique_ptr<ForkedProgram> lockedBy(const QString& path, bool anotherUser) {
    const QByteArray name = QFile::encodeName(path);
    return std::make_unique<ForkedProgram>([name,
                                            anotherUser](const ForkedProgram::Report& report) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || (anotherUser && !becomeAnotherUser()))
            ::_exit(1);
        report();
    });
}

inline std::unique_ptr<ForkedProgram> lockedByAnotherUser(const QString& path) {
    return lockedBy(path, true);
}

inline std::unique_ptr<ForkedProgram> lockedByThisUser(const QString& path) {
    return lockedBy(path, false);
}

// A process id that no process has (beyond the system's highest): one that has ended.
inline constexpr pid_t EndedProcess = 999999999;

// A line of the kernel's table of locks: a lock of the kind that the process holds on the
// node of the device, or waits for.
inline QByteArray lockLine(const char* kind, pid_t pid, dev_t device, ino_t node,
                           bool waiting = false) {
    return QStringLiteral("1: %1%2  ADVISORY  WRITE %3 %4:%5:%6 0 EOF\n")
        .arg(QLatin1String(waiting ? "-> " : ""), QLatin1String(kind))
        .arg(pid)
        .arg(::major(device), 2, 16, QLatin1Char('0'))
        .arg(::minor(device), 2, 16, QLatin1Char('0'))
        .arg(quint64(node))
        .toLatin1();
}

// Other users' locks on files of their own, more of them than a start reads.
inline QByteArray floodOfLocks() {
    QByteArray flood;
    for (ino_t node = 1; flood.size() <= LockHolders::Table().maximumBytes; ++node)
        flood += lockLine("POSIX", EndedProcess, ::makedev(0x2a, 0), node + 1000000000);
    return flood;
}

// A line of the table for a lock on the file at the path, on the device the table prints for
// its file system.
inline QByteArray lockLineOn(const char* kind, pid_t pid, const QString& path) {
    const std::optional<LockHolders::File> file =
        LockHolders::fileAt(AT_FDCWD, QFile::encodeName(path).constData());
    return file ? lockLine(kind, pid, file->device, file->node) : QByteArray();
}

// Whether the machine's own table of locks reads whole within a start's bounds now: other
// users' locks may make it longer, and the verdicts of rows that read it then depend on them.
inline bool lockTableReadsWhole() {
    return LockHolders::read(LockHolders::File()).whole;
}

// How a start finds the lock of the settings folder held, by the machine's own table. Where it
// shows no holder it is read again a few times: a line may be missed as the table changes.
inline InstanceLock::Attempt lockAsAStartFindsIt() {
    InstanceLock probe(SingleInstance::settingsFolder());
    InstanceLock::Attempt found = probe.tryLock();
    for (int retry = 0; retry < 5 && found == InstanceLock::Attempt::HeldUnlisted; ++retry) {
        QThread::msleep(20);
        found = probe.tryLock();
    }
    return found;
}

// A program of this user's that holds the file open, locked by a process of its own that has
// ended since: the kernel lists the lock with the id of the one that ended.
inline std::unique_ptr<ForkedProgram> lockedByOneThatEnded(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    return std::make_unique<ForkedProgram>([name](const ForkedProgram::Report& report) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            ::_exit(1);
        const pid_t locker = ::fork();
        if (locker == 0)
            ::_exit(::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        int status = 0;
        if (locker < 0 || ::waitpid(locker, &status, 0) != locker || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            ::_exit(1);
        report();
    });
}

// The sockets of the process that have a name in the abstract socket namespace, of any type
// and state, as the system lists them.
inline QList<QByteArray> abstractSocketsOf(qint64 pid) {
    QSet<QByteArray> sockets;
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    const QStringList entries =
        descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : entries) {
        char target[64] = {};
        if (::readlink(QFile::encodeName(descriptors.filePath(fd)).constData(), target,
                       sizeof target - 1) > 0)
            sockets.insert(QByteArray(target));
    }
    QList<QByteArray> names;
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return names;
    // Num RefCount Protocol Flags Type St Inode Path
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 8 && fields.at(7).startsWith('@') &&
            sockets.contains("socket:[" + fields.at(6) + ']'))
            names << fields.at(7);
    }
    return names;
}

// Lowers this process's limit of open descriptors so that only `spare` more can be opened,
// until this object ends. A new descriptor takes the lowest free number, and the limit bounds
// that number: the free numbers below the highest one in use are filled first.
class DescriptorLimit {
public:
    explicit DescriptorLimit(int spare) {
        ::getrlimit(RLIMIT_NOFILE, &original);
        int highest = -1;
        const QStringList entries =
            QDir(QStringLiteral("/proc/self/fd"))
                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : entries)
            highest = qMax(highest, fd.toInt());
        while (true) {
            const int filler = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (filler < 0)
                return;
            if (filler > highest) {
                ::close(filler);
                break;
            }
            fillers.push_back(filler);
        }
        // Every number up to the highest is in use now; the poll of the event loop needs no
        // more than that.
        rlimit lowered = original;
        lowered.rlim_cur = rlim_t(highest + 1 + spare);
        applied = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() {
        ::setrlimit(RLIMIT_NOFILE, &original);
        for (const int filler : fillers)
            ::close(filler);
    }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

    rlimit original{};
    bool applied = false;

private:
    std::vector<int> fillers;
};

// Records what this process logs about the instance while it lives.
class InstanceLog {
public:
    InstanceLog() {
        current = this;
        QLoggingCategory::setFilterRules(QStringLiteral("pellwick.instance.debug=true"));
        previous = qInstallMessageHandler(record);
    }
    ~InstanceLog() {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        current = nullptr;
    }
    InstanceLog(const InstanceLog&) = delete;
    InstanceLog& operator=(const InstanceLog&) = delete;

    bool contains(const QString& text) const {
        return lines.join(QLatin1Char('\n')).contains(text);
    }

    // Runs as each line is logged, before the code that logs it goes on.
    std::function<void(const QString& line)> whenLogged;

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        current->lines << text;
        if (current->whenLogged)
            current->whenLogged(text);
        current->previous(type, context, text);
    }
    static inline InstanceLog* current = nullptr;
    QtMessageHandler previous = nullptr;
    QStringList lines;
};

// The real program, started as the desktop starts it, against a user of its own: a temporary
// home, data and runtime folder. What the instance tests share; each test program's cleanup()
// calls endUser().
class InstanceTest : public QObject {
protected:
    std::unique_ptr<QTemporaryDir> user;
    std::vector<std::unique_ptr<QProcess>> started;
    QHash<QProcess*, QByteArray> outputs;

    // Unset, the instance lives in a private folder in the user's cache folder.
    bool hasRuntimeFolder = true;
    QString cacheFolderName;
    // Run in the child processes started from now on, before the program.
    std::function<void()> childSetUp;

    QString runtimeFolder() const { return user->filePath(QStringLiteral("run")); }
    QString cacheFolder() const { return user->filePath(cacheFolderName); }
    QString settingsFile(const char* name) const {
        return user->filePath(QStringLiteral("data/Pellwick/")) + QString::fromLatin1(name);
    }
    // The first place of the lock, where an instance of this user's settings folder keeps
    // its lock and the record of where it listens.
    QString placeFolder() const { return settingsFile("instance"); }
    QString lockFile() const { return settingsFile("instance/lock"); }
    QString recordFile() const { return settingsFile("instance/listens"); }
    // What is left beside the lock's place of places replaced or made fresh.
    static QStringList placesLeftOver() {
        return QDir(SingleInstance::settingsFolder())
            .entryList({QStringLiteral("instance.*")}, QDir::AllEntries | QDir::System);
    }
    // A stand-in for the kernel's table of locks in the user's folder: `before`, then other
    // users' locks, more of them than a start reads, then `after`.
    QString floodedLockTable(const QByteArray& before, const QByteArray& after) const {
        const QString path = user->filePath(QStringLiteral("locks"));
        return writeFile(path, before + floodOfLocks() + after) ? path : QString();
    }
    // Where the running instance listens, as a later start reads it.
    QString socketPath() const { return InstanceRecord::read(placeFolder()).socketPath; }

    // A fresh user for every test: nothing runs for it yet.
    void newUser(bool withRuntimeFolder = true,
                 const QString& cacheName = QStringLiteral("cache")) {
        user = std::make_unique<QTemporaryDir>();
        QVERIFY(user->isValid());
        hasRuntimeFolder = withRuntimeFolder;
        cacheFolderName = cacheName;
        QVERIFY(QDir().mkpath(runtimeFolder()));
        QFile::setPermissions(runtimeFolder(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The test's own SingleInstance looks in the same folders, and uses the same settings
        // folder.
        qputenv("XDG_DATA_HOME", user->filePath(QStringLiteral("data")).toUtf8());
        if (withRuntimeFolder)
            qputenv("XDG_RUNTIME_DIR", runtimeFolder().toUtf8());
        else
            qunsetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_CACHE_HOME", cacheFolder().toUtf8());
    }

    QProcess* start(const QStringList& documents, bool afterRestart = false) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), user->path());
        // The settings folder this process uses as well.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), qEnvironmentVariable("XDG_DATA_HOME"));
        if (hasRuntimeFolder)
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        else
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheFolder());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           QStringLiteral("pellwick.*.debug=true"));
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.remove(QString::fromLatin1(SingleInstance::RestartVariable));
        if (afterRestart)
            environment.insert(QString::fromLatin1(SingleInstance::RestartVariable),
                               QStringLiteral("1"));
        process->setProcessEnvironment(environment);
        if (childSetUp)
            process->setChildProcessModifier(childSetUp);
        process->setWorkingDirectory(user->path());
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program, documents);
        started.push_back(std::move(process));
        return started.back().get();
    }

    // Waits until the process has written the text (its output is kept from its start). The
    // event loop runs meanwhile, so an instance in this process answers as it would, unless
    // the loop is held, as a long save holds it.
    enum class Loop { Runs, Held };
    bool saysSoon(QProcess* process, const QByteArray& text, Loop loop = Loop::Runs) {
        return saysOneOf(process, {text}, loop);
    }
    bool saysOneOf(QProcess* process, const QList<QByteArray>& texts, Loop loop) {
        QByteArray& output = outputs[process];
        QDeadlineTimer deadline(AnswerMs);
        process->waitForStarted(AnswerMs);
        while (true) {
            output += process->readAllStandardOutput();
            if (std::any_of(texts.cbegin(), texts.cend(),
                            [&output](const QByteArray& text) { return output.contains(text); }))
                return true;
            if (deadline.hasExpired() || process->state() != QProcess::Running)
                return false;
            if (loop == Loop::Runs)
                QTest::qWait(20);
            else
                process->waitForReadyRead(20);
        }
    }

    // Waits for the process to say that it is the running instance and has started.
    bool becameRunningInstance(QProcess* process) {
        return saysSoon(process, "running instance") && saysSoon(process, "pellwick.app: started");
    }

    // Makes the object this user's running instance, taking documents from later starts.
    static bool listensAsTheInstance(SingleInstance& running) {
        if (running.start({}, false) != SingleInstance::Role::First)
            return false;
        running.listen();
        return running.isListening();
    }

    bool endedWithSuccess(QProcess* process) {
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(AnswerMs);
        const bool success = process->state() == QProcess::NotRunning &&
                             process->exitStatus() == QProcess::NormalExit &&
                             process->exitCode() == 0;
        if (!success)
            qWarning() << process->exitCode() << outputs[process] + process->readAll();
        return success;
    }

    // Ends what the test started and takes back what it made the system calls do.
    void endUser() {
        for (auto& process : started) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(AnswerMs);
            }
        }
        started.clear();
        outputs.clear();
        childSetUp = nullptr;
        SystemCalls::watchesRefused = false;
        SystemCalls::localSocketsRefused = false;
        SystemCalls::locksRefused = false;
        SystemCalls::readOnly = false;
        SystemCalls::modesFaked = false;
        SystemCalls::exchangeRefused = false;
        SystemCalls::beforeExchange = nullptr;
    }
};

} // namespace InstanceTests

// For rows whose verdicts rest on the machine's own table of locks: they skip, and say why,
// where other users' locks make it longer than a start reads.
#define SKIP_UNLESS_THE_LOCK_TABLE_READS_WHOLE()                                                   \
    do {                                                                                           \
        if (!InstanceTests::lockTableReadsWhole())                                                 \
            QSKIP("other users' locks make the machine's table of locks longer than a start "      \
                  "reads");                                                                        \
    } while (false)

// The running instance holds the lock of the settings folder, as a later start finds it.
#define VERIFY_HELD_BY_THE_INSTANCE()                                                              \
    do {                                                                                           \
        const InstanceLock::Attempt found = InstanceTests::lockAsAStartFindsIt();                  \
        if (found == InstanceLock::Attempt::HeldUnlisted)                                          \
            SKIP_UNLESS_THE_LOCK_TABLE_READS_WHOLE();                                              \
        QCOMPARE(found, InstanceLock::Attempt::HeldByInstance);                                    \
    } while (false)
