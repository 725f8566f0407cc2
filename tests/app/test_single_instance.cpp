#include "app/InstanceLock.h"
#include "app/InstanceRecord.h"
#include "app/InstanceServer.h"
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
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// Somebody else: the user id nobody has.
constexpr uid_t OtherUser = 65534;

// Calls into the system that the tests count, or make fail; all of them reach the system as
// before. Defined here, they stand in for the C library's in this program and in Qt.
namespace SystemCalls {
// Local stream sockets made (a server that listens makes one each time it tries).
std::atomic<int> localSockets{0};
// While set, no folder can be watched (as when the user's inotify watches are used up).
std::atomic<bool> watchesRefused{false};
// While set, no local stream socket can be made (as when no descriptor is left).
std::atomic<bool> localSocketsRefused{false};
// While set, the file system refuses every lock (as a network file system without locks).
std::atomic<bool> locksRefused{false};
// The folder whose file system the two below stand for; set before either.
QByteArray standInFolder;
// While set, that file system is read-only: nothing is made or opened for writing there.
std::atomic<bool> readOnly{false};
// While set, that file system shows every file and folder open to others and as another
// user's, and changes of mode are taken without effect (a home shared without Unix modes and
// owners).
std::atomic<bool> modesFaked{false};
// While set, no file system exchanges two names in one step (as some network file systems).
std::atomic<bool> exchangeRefused{false};

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Whether the path, taken from the folder of the descriptor, lies in the stand-in's folder.
bool standsIn(int folder, const char* path) {
    QByteArray full = path ? QByteArray(path) : QByteArray();
    if (!full.startsWith('/')) {
        char at[4096] = {};
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(folder);
        if (::readlink(link.constData(), at, sizeof at - 1) <= 0)
            return false;
        full = QByteArray(at) + (full.isEmpty() ? "" : "/" + full);
    }
    return !standInFolder.isEmpty() &&
           (full == standInFolder || full.startsWith(standInFolder + '/'));
}
} // namespace SystemCalls

extern "C" int openat(int folder, const char* path, int flags, ...) {
    using OpenAt = int (*)(int, const char*, int, ...);
    static const OpenAt system = SystemCalls::next<OpenAt>("openat");
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, int));
        va_end(arguments);
    }
    if (SystemCalls::readOnly && (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0 &&
        SystemCalls::standsIn(folder, path)) {
        errno = EROFS;
        return -1;
    }
    return system(folder, path, flags, mode);
}

extern "C" int mkdirat(int folder, const char* path, mode_t mode) noexcept {
    using MakeAt = int (*)(int, const char*, mode_t);
    static const MakeAt system = SystemCalls::next<MakeAt>("mkdirat");
    if (SystemCalls::readOnly && SystemCalls::standsIn(folder, path)) {
        struct stat info {};
        errno = ::fstatat(folder, path, &info, AT_SYMLINK_NOFOLLOW) == 0 ? EEXIST : EROFS;
        return -1;
    }
    return system(folder, path, mode);
}

extern "C" int renameat2(int from, const char* oldName, int to, const char* newName,
                         unsigned int flags) noexcept {
    using Rename = int (*)(int, const char*, int, const char*, unsigned int);
    static const Rename system = SystemCalls::next<Rename>("renameat2");
    if (SystemCalls::exchangeRefused && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return system(from, oldName, to, newName, flags);
}

extern "C" int fstat(int fd, struct stat* info) noexcept {
    using Stat = int (*)(int, struct stat*);
    static const Stat system = SystemCalls::next<Stat>("fstat");
    const int done = system(fd, info);
    if (done == 0 && SystemCalls::modesFaked && SystemCalls::standsIn(fd, nullptr)) {
        info->st_mode |= S_ISDIR(info->st_mode) ? 0755 : 0644;
        info->st_uid = OtherUser;
    }
    return done;
}

extern "C" int fchmod(int fd, mode_t mode) noexcept {
    using Change = int (*)(int, mode_t);
    static const Change system = SystemCalls::next<Change>("fchmod");
    if (SystemCalls::modesFaked && SystemCalls::standsIn(fd, nullptr))
        return 0;
    return system(fd, mode);
}

extern "C" int socket(int domain, int type, int protocol) noexcept {
    using Socket = int (*)(int, int, int);
    static const Socket system = SystemCalls::next<Socket>("socket");
    if (domain == AF_UNIX && (type & 0xf) == SOCK_STREAM) {
        ++SystemCalls::localSockets;
        if (SystemCalls::localSocketsRefused) {
            errno = EMFILE;
            return -1;
        }
    }
    return system(domain, type, protocol);
}

extern "C" int flock(int fd, int operation) noexcept {
    using Flock = int (*)(int, int);
    static const Flock system = SystemCalls::next<Flock>("flock");
    if (SystemCalls::locksRefused) {
        errno = ENOLCK;
        return -1;
    }
    return system(fd, operation);
}

extern "C" int inotify_add_watch(int fd, const char* path, uint32_t mask) noexcept {
    using AddWatch = int (*)(int, const char*, uint32_t);
    static const AddWatch system = SystemCalls::next<AddWatch>("inotify_add_watch");
    if (SystemCalls::watchesRefused) {
        errno = ENOSPC;
        return -1;
    }
    return system(fd, path, mask);
}

namespace {
const QString program = QStringLiteral(PELLWICK_BUILD_DIR "/bin/pellwick");
constexpr int AnswerMs = 30000;

// The type and the rights.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

ino_t nodeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

uid_t ownerOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : uid_t(-1);
}

// Gives the file or folder to another user; only root can.
bool giveToOtherUser(const QString& path) {
    return ::geteuid() != OtherUser &&
           ::chown(QFile::encodeName(path).constData(), OtherUser, OtherUser) == 0;
}

bool makePrivateFolder(const QString& path) {
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

// Puts a new file in the path's place, as a program that rewrites it does.
bool replaceFile(const QString& path) {
    const QString fresh = path + QStringLiteral(".new");
    return writeFile(fresh, "not yours\n") &&
           ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0;
}

// A message as a start sends it, written here independently of the application's encoder.
QByteArray messageOf(const QStringList& paths) {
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

int newSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// A local program that connects to the socket again and again and never writes.
std::unique_ptr<ForkedProgram> idleConnections(const QString& socketPath, int count) {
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
std::unique_ptr<ForkedProgram> busyOwner(const QString& socketPath) {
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
bool becomeAnotherUser() {
    return ::geteuid() == 0 && ::setresgid(OtherUser, OtherUser, OtherUser) == 0 &&
           ::setresuid(OtherUser, OtherUser, OtherUser) == 0;
}

// Another user's program that holds the file open and locked: opened here, as only root can
// open what is not the other user's, and kept open once it has become that user.
std::unique_ptr<ForkedProgram> lockedByAnotherUser(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    return std::make_unique<ForkedProgram>([name](const ForkedProgram::Report& report) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || !becomeAnotherUser())
            ::_exit(1);
        report();
    });
}

// A program of this user's that holds the file open, locked by a process of its own that has
// ended since: the kernel lists the lock with the id of the one that ended.
std::unique_ptr<ForkedProgram> lockedByOneThatEnded(const QString& path) {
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
QList<QByteArray> abstractSocketsOf(qint64 pid) {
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
} // namespace

// The real program, started as the desktop starts it, against a user of its own: a
// temporary home, data and runtime folder.
class TestSingleInstance : public QObject {
    Q_OBJECT

private:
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

private slots:
    void cleanup() {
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
    }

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
        InstanceLock probe(SingleInstance::settingsFolder());
        QCOMPARE(probe.tryLock(), InstanceLock::Attempt::HeldByInstance);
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
        if (held)
            QVERIFY(held->ready);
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

    // A live owner that gives no answer within the bound: the later start says so in a
    // message box and fails, and it never sends its documents twice. One that turns every
    // start away as busy is asked again and again within the bound, and then reported busy.
    // One that takes no part of a message larger than what the system holds for it gets only
    // part of it, which it would drop: the start says that the documents were not opened.
    // One whose record names another host (a settings folder shared over the network) is
    // said at once to run there, without a try to reach it; whoever holds the lock then, its
    // place is never replaced.
    void silentOwnerIsReported_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("pathLength");
        QTest::addColumn<QString>("text");
        const QString silent = QStringLiteral("Pellwick is already running but does not answer.");
        const QString elsewhere =
            QStringLiteral("Pellwick is already running for this user on \"elsewhere\".\n\n"
                           "The documents were not opened.");
        QTest::newRow("not listening") << QStringLiteral("not listening") << 10 << silent;
        QTest::newRow("on another host") << QStringLiteral("on another host") << 10 << elsewhere;
        QTest::newRow("another user's, on another host")
            << QStringLiteral("another user's, on another host") << 10 << elsewhere;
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
        RecordingMessages messages;
        SingleInstance later;
        later.forwardTime = std::chrono::milliseconds(1500);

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
        InstanceLock probe(SingleInstance::settingsFolder());
        QCOMPARE(probe.tryLock(), InstanceLock::Attempt::HeldByInstance);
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
        const auto run = [](const QStringList& arguments) {
            return QProcess::execute(arguments.first(), arguments.mid(1)) == 0;
        };
        if (change == QLatin1String("modes opened"))
            QVERIFY(run({"chmod", "-R", "go+rX", user->filePath(QStringLiteral("data"))}));
        else if (change == QLatin1String("lock file read-only"))
            QVERIFY(::chmod(QFile::encodeName(lockFile()).constData(), 0400) == 0);
        else if (change == QLatin1String("place removed"))
            run({"rm", "-rf", placeFolder()}); // may fail: the instance makes it again at once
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
        InstanceLock probe(settings);
        QCOMPARE(probe.tryLock(), InstanceLock::Attempt::HeldByInstance);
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
