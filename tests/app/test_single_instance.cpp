#include "app/InstanceFolder.h"
#include "app/InstanceLock.h"
#include "app/InstanceMark.h"
#include "app/InstanceServer.h"
#include "app/SingleInstance.h"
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
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// Calls into the system that the tests count, or make fail; all of them reach the system as
// before. Defined here, they stand in for the C library's in this program and in Qt.
namespace SystemCalls {
// Probes asked for, and taken, on a name in the abstract socket namespace.
std::atomic<int> probesAsked{0};
std::atomic<int> probesTaken{0};
// Local stream sockets made (a server that listens makes one each time it tries).
std::atomic<int> localSockets{0};
// While set, no folder can be watched (as when the user's inotify watches are used up).
std::atomic<bool> watchesRefused{false};
// While set, no name in the abstract namespace can be bound.
std::atomic<bool> namesRefused{false};
// While set, the kernel's socket diagnostics are missing (as in an older kernel).
std::atomic<bool> diagnosticsRefused{false};
// While set, no local stream socket can be made (as when no descriptor is left).
std::atomic<bool> localSocketsRefused{false};

bool isAbstract(const sockaddr* address, socklen_t length) {
    const auto* local = reinterpret_cast<const sockaddr_un*>(address);
    return local->sun_family == AF_UNIX && length > offsetof(sockaddr_un, sun_path) &&
           local->sun_path[0] == '\0';
}

bool listensOnAnAbstractName(int fd) {
    sockaddr_un address{};
    socklen_t length = sizeof address;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           isAbstract(reinterpret_cast<sockaddr*>(&address), length);
}

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}
} // namespace SystemCalls

extern "C" int accept4(int fd, sockaddr* address, socklen_t* length, int flags) {
    using Accept = int (*)(int, sockaddr*, socklen_t*, int);
    static const Accept system = SystemCalls::next<Accept>("accept4");
    const int accepted = system(fd, address, length, flags);
    const int error = errno;
    if (SystemCalls::listensOnAnAbstractName(fd)) {
        ++SystemCalls::probesAsked;
        if (accepted >= 0)
            ++SystemCalls::probesTaken;
    }
    errno = error;
    return accepted;
}

extern "C" int socket(int domain, int type, int protocol) noexcept {
    using Socket = int (*)(int, int, int);
    static const Socket system = SystemCalls::next<Socket>("socket");
    if (domain == AF_NETLINK && protocol == NETLINK_SOCK_DIAG && SystemCalls::diagnosticsRefused) {
        errno = EPROTONOSUPPORT;
        return -1;
    }
    if (domain == AF_UNIX && (type & 0xf) == SOCK_STREAM) {
        ++SystemCalls::localSockets;
        if (SystemCalls::localSocketsRefused) {
            errno = EMFILE;
            return -1;
        }
    }
    return system(domain, type, protocol);
}

extern "C" int bind(int fd, const sockaddr* address, socklen_t length) noexcept {
    using Bind = int (*)(int, const sockaddr*, socklen_t);
    static const Bind system = SystemCalls::next<Bind>("bind");
    if (SystemCalls::namesRefused && SystemCalls::isAbstract(address, length)) {
        errno = ENOMEM;
        return -1;
    }
    return system(fd, address, length);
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
// Somebody else: the user id nobody has.
constexpr uid_t OtherUser = 65534;

// The type and the rights.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

uid_t ownerOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : uid_t(-1);
}

// Gives the file or folder to another user; only root can.
bool giveToOtherUser(const QString& path) {
    return ::chown(QFile::encodeName(path).constData(), OtherUser, OtherUser) == 0;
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
            ::close(reports[0]);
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

// The socket address of a path, or of an abstract name written as the system lists it ("@"
// for the leading zero byte).
struct LocalAddress {
    explicit LocalAddress(const QByteArray& name) {
        address.sun_family = AF_UNIX;
        fits = size_t(name.size()) < sizeof address.sun_path;
        if (!fits)
            return;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        if (name.startsWith('@'))
            address.sun_path[0] = '\0';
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

// Another user's program that binds the name first, listens with a queue of none and fills
// that with a connection of its own.
std::unique_ptr<ForkedProgram> nameHeldByAnotherUser(const QByteArray& name) {
    const LocalAddress address('@' + name);
    return std::make_unique<ForkedProgram>([address](const ForkedProgram::Report& report) {
        if (!becomeAnotherUser())
            ::_exit(1);
        // Made as the other user: a socket is its maker's.
        const int holder = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int filler = newSocket();
        if (holder < 0 || filler < 0 || ::bind(holder, address.get(), address.length) != 0 ||
            ::listen(holder, 0) != 0 || ::connect(filler, address.get(), address.length) != 0)
            ::_exit(1);
        report();
    });
}

// A program (another user's, when this is root) that connects to the name and closes the
// connection again, without end.
std::unique_ptr<ForkedProgram> nameFlooded(const QByteArray& name) {
    const LocalAddress address('@' + name);
    return std::make_unique<ForkedProgram>([address](const ForkedProgram::Report& report) {
        becomeAnotherUser();
        report();
        while (true) {
            const int fd = newSocket();
            if (fd < 0)
                continue;
            [[maybe_unused]] const int connected = ::connect(fd, address.get(), address.length);
            ::close(fd);
        }
    });
}

// Another user's program that asks the instance through its name where it listens: it
// reports once connected, and once more when the connection has ended without a word.
std::unique_ptr<ForkedProgram> askedByAnotherUser(const QByteArray& name) {
    const LocalAddress address('@' + name);
    return std::make_unique<ForkedProgram>([address](const ForkedProgram::Report& report) {
        if (!becomeAnotherUser())
            ::_exit(1);
        const int asking = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (asking < 0 || ::connect(asking, address.get(), address.length) != 0)
            ::_exit(1);
        report();
        char byte = 0;
        if (::read(asking, &byte, 1) == 0)
            report();
    });
}

// A program of this user's that holds the name and tells every start that asks that the
// instance listens at the path.
std::unique_ptr<ForkedProgram> nameTelling(const QByteArray& name, const QByteArray& path) {
    const LocalAddress address('@' + name);
    return std::make_unique<ForkedProgram>([address, path](const ForkedProgram::Report& report) {
        const int holder = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (holder < 0 || ::bind(holder, address.get(), address.length) != 0 ||
            ::listen(holder, 16) != 0)
            ::_exit(1);
        report();
        while (true) {
            const int asking = ::accept(holder, nullptr, nullptr);
            if (asking < 0)
                continue;
            [[maybe_unused]] const ssize_t told =
                ::write(asking, path.constData(), size_t(path.size()));
            ::close(asking);
        }
    });
}

// The names in the abstract socket namespace on which the process listens, as the system
// lists them.
QList<QByteArray> abstractNamesOf(qint64 pid) {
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
    // Num RefCount Protocol Flags Type St Inode Path; flag 00010000 is a listening socket.
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 8 && fields.at(3) == "00010000" && fields.at(7).startsWith('@') &&
            sockets.contains("socket:[" + fields.at(6) + ']'))
            names << fields.at(7);
    }
    return names;
}

// Connects to the abstract name until its queue is full: the connections stay queued after
// they are closed here, until the holder takes them. How many it took; -1 if it never filled.
int fillQueue(const QByteArray& name) {
    const LocalAddress address(name);
    for (int queued = 0; address.fits && queued < 1'000'000; ++queued) {
        const int fd = newSocket();
        if (fd < 0)
            return -1;
        const bool connected = ::connect(fd, address.get(), address.length) == 0;
        const int error = errno;
        ::close(fd);
        if (!connected)
            return error == EAGAIN ? queued : -1;
    }
    return -1;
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
        environment.insert(QStringLiteral("XDG_DATA_HOME"), user->filePath(QStringLiteral("data")));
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
        SystemCalls::namesRefused = false;
        SystemCalls::diagnosticsRefused = false;
        SystemCalls::localSocketsRefused = false;
    }

    void laterStartHandsItsDocumentsToTheRunningProgram() {
        newUser();
        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first));
        const QByteArray location = bytesOf(settingsFile("Preferences1"));
        const QByteArray prefs = bytesOf(settingsFile("Preferences2"));
        QVERIFY(!location.isEmpty() && !prefs.isEmpty());
        const QFileInfo socket(SingleInstance::serverName());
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

    void startsAtTheSameMomentEndWithOneInstance() {
        for (int round = 0; round < 5; ++round) {
            newUser();
            QProcess* one = start({});
            QProcess* other = start({});
            QVERIFY(one->waitForStarted(AnswerMs) && other->waitForStarted(AnswerMs));
            // One of them hands over to the other and ends; the other keeps running.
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
            QVERIFY2(!output.contains("Database Error"), output.constData());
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
            starts.back()->connectToServer(SingleInstance::serverName());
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

    // A lock that nobody holds is stale whatever it looks like, and whatever stands at the
    // socket's path is left over: the next start takes both over at once and comes up, and
    // nothing is written through a link.
    void brokenLockIsTakenOver_data() {
        QTest::addColumn<bool>("socket"); // the socket's path rather than the lock's
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"empty", "garbage", "owner killed", "dangling link",
                                 "link to a file", "empty folder", "another user's file"})
            QTest::newRow(kind) << false << QString::fromLatin1(kind);
        for (const char* kind : {"link to a file", "empty folder", "another user's file"})
            QTest::newRow(qPrintable(QStringLiteral("socket: ") + QLatin1String(kind)))
                << true << QString::fromLatin1(kind);
    }
    void brokenLockIsTakenOver() {
        QFETCH(bool, socket);
        QFETCH(QString, kind);
        newUser();
        const QString path = socket ? SingleInstance::serverName() : SingleInstance::lockFilePath();
        const QString target = user->filePath(QStringLiteral("target"));
        if (kind == QLatin1String("empty")) {
            QVERIFY(writeFile(path, QByteArray()));
        } else if (kind == QLatin1String("garbage")) {
            QVERIFY(writeFile(path, QByteArray("\x00\xff garbage \n\n-1\n", 17)));
        } else if (kind == QLatin1String("owner killed")) {
            QProcess* owner = start({});
            QVERIFY(becameRunningInstance(owner));
            owner->kill();
            QVERIFY(owner->waitForFinished(AnswerMs));
        } else if (kind == QLatin1String("dangling link")) {
            QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("link to a file")) {
            QVERIFY(writeFile(target, "keep"));
            QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("empty folder")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QVERIFY(writeFile(path, "4242\n"));
            if (::chown(QFile::encodeName(path).constData(), OtherUser, OtherUser) != 0)
                QSKIP("only root can give a file to another user");
        }

        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first));
        QVERIFY(endedWithSuccess(start({})));
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(modeOf(path),
                 socket ? mode_t(S_IFSOCK | S_ISVTX | 0700) : mode_t(S_IFREG | S_ISVTX | 0600));
        QCOMPARE(ownerOf(path), ::geteuid());
        if (kind == QLatin1String("dangling link"))
            QVERIFY(!QFile::exists(target));
        if (kind == QLatin1String("link to a file"))
            QCOMPARE(bytesOf(target), QByteArray("keep"));
    }

    // A live owner that gives no answer within the bound: the later start says so in a
    // message box and fails, and it never sends its documents twice. One that turns every
    // start away as busy is asked again and again within the bound, and then reported busy.
    // One that takes no part of a message larger than what the system holds for it gets only
    // part of it, which it would drop: the start says that the documents were not opened.
    void silentOwnerIsReported_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("pathLength");
        QTest::addColumn<QString>("text");
        const QString silent = QStringLiteral("Pellwick is already running but does not answer.");
        QTest::newRow("not listening") << QStringLiteral("not listening") << 10 << silent;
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
        InstanceLock lock(SingleInstance::lockFilePath());
        QCOMPARE(lock.tryLock(), InstanceLock::Attempt::Taken);
        // The system accepts its connections; nobody reads them.
        QLocalServer silent;
        if (owner == QLatin1String("never answering"))
            QVERIFY(silent.listen(SingleInstance::serverName()));
        std::unique_ptr<ForkedProgram> busy;
        if (owner == QLatin1String("busy")) {
            busy = busyOwner(SingleInstance::serverName());
            QVERIFY(busy->ready);
        }
        RecordingMessages messages;
        SingleInstance later;
        later.handOverTime = std::chrono::milliseconds(1500);

        const QString document = QLatin1Char('/') + QString(pathLength, QLatin1Char('a'));
        QCOMPARE(later.start({document}, false), SingleInstance::Role::Failed);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts.first().startsWith(text), qPrintable(messages.texts.first()));
        if (silent.isListening()) {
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
        later.handOverTime = std::chrono::milliseconds(2000);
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

    // The folder of the lock and the socket is always the user's own and closed to others,
    // and every start finds the same one.
    void instanceFolder_data() {
        QTest::addColumn<QString>("runtime");  // private, unset, open, another user's
        QTest::addColumn<QString>("fallback"); // none, open, another user's, link
        QTest::addColumn<QString>("expected"); // "runtime" or the name in the cache folder
        QTest::newRow("runtime folder") << "private"
                                        << "none"
                                        << "runtime";
        QTest::newRow("no runtime folder") << "unset"
                                           << "none"
                                           << "pellwick-runtime";
        QTest::newRow("runtime folder open to others") << "open"
                                                       << "none"
                                                       << "pellwick-runtime";
        QTest::newRow("another user's runtime folder") << "another user's"
                                                       << "none"
                                                       << "pellwick-runtime";
        QTest::newRow("fallback open to others") << "unset"
                                                 << "open"
                                                 << "pellwick-runtime";
        QTest::newRow("fallback made first by another user") << "unset"
                                                             << "another user's"
                                                             << "pellwick-runtime-2";
        QTest::newRow("fallback a link") << "unset"
                                         << "link"
                                         << "pellwick-runtime-2";
    }
    void instanceFolder() {
        QFETCH(QString, runtime);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        newUser(runtime != QLatin1String("unset"));
        const QString fallbackPath = cacheFolder() + QStringLiteral("/pellwick-runtime");
        if (runtime == QLatin1String("open"))
            QVERIFY(QFile::setPermissions(runtimeFolder(), QFile::permissions(runtimeFolder()) |
                                                               QFile::ReadOther | QFile::ExeOther));
        if (fallback == QLatin1String("open"))
            QVERIFY(QDir().mkpath(fallbackPath) &&
                    QFile::setPermissions(fallbackPath, QFile::permissions(fallbackPath) |
                                                            QFile::ReadGroup | QFile::ExeGroup));
        if (fallback == QLatin1String("another user's"))
            QVERIFY(QDir().mkpath(fallbackPath));
        if (fallback == QLatin1String("link"))
            QVERIFY(QDir().mkpath(cacheFolder()) && QFile::link(runtimeFolder(), fallbackPath));
        const QString othersFolder = runtime == QLatin1String("another user's")    ? runtimeFolder()
                                     : fallback == QLatin1String("another user's") ? fallbackPath
                                                                                   : QString();
        if (!othersFolder.isEmpty() && !giveToOtherUser(othersFolder))
            QSKIP("only root can give a folder to another user");

        const QString path = InstanceFolder::find().path;
        QCOMPARE(path, expected == QLatin1String("runtime")
                           ? runtimeFolder()
                           : cacheFolder() + QLatin1Char('/') + expected);
        QCOMPARE(modeOf(path), mode_t(S_IFDIR | 0700));
        QCOMPARE(ownerOf(path), ::geteuid());
        QCOMPARE(InstanceFolder::find().path, path);
    }

    // With no runtime folder, and the name in the cache folder taken by another user first,
    // two starts still make one instance, however deep the cache folder lies (a socket's
    // path holds at most 108 bytes). So do two starts of which only one finds a runtime
    // folder (a terminal after "su -", a session without one): they use the same settings
    // files, and the later one hands over to the instance in the other folder.
    void twoStartsMakeOneInstanceWhateverFolderTheyFind_data() {
        QTest::addColumn<QString>("cacheName");
        QTest::addColumn<bool>("othersFirst");      // "pellwick-runtime" made by another user
        QTest::addColumn<QString>("runtimeFolder"); // for which start: neither, first, second
        const QString deep = QStringLiteral("cache/%1/%2")
                                 .arg(QString(60, QLatin1Char('d')), QString(60, QLatin1Char('e')));
        const QString cache = QStringLiteral("cache");
        const QString neither = QStringLiteral("neither");
        QTest::newRow("cache folder") << cache << false << neither;
        QTest::newRow("deep cache folder") << deep << false << neither;
        QTest::newRow("cache folder, name taken") << cache << true << neither;
        QTest::newRow("deep cache folder, name taken") << deep << true << neither;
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
            const QString taken = cacheFolder() + QStringLiteral("/pellwick-runtime");
            QVERIFY(QDir().mkpath(taken));
            if (!giveToOtherUser(taken))
                QSKIP("only root can give a folder to another user");
            QCOMPARE(QFileInfo(SingleInstance::lockFilePath()).dir().dirName(),
                     QStringLiteral("pellwick-runtime-2"));
        }
        const qsizetype socketPathLength = QFile::encodeName(SingleInstance::serverName()).size();
        QVERIFY(cacheName == QLatin1String("cache") || socketPathLength > 108);
        hasRuntimeFolder = runtimeFolder == QLatin1String("first");
        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first));
        hasRuntimeFolder = runtimeFolder == QLatin1String("second");
        QProcess* second = start({QStringLiteral("/lists/b.pwk")});
        QVERIFY(endedWithSuccess(second));
        QVERIFY(saysSoon(first, "documents received QList(\"/lists/b.pwk\")"));
        QCOMPARE(first->state(), QProcess::Running);
    }
    // Where the instance says it listens is taken only when it names a folder of this user's
    // closed to others: else the start says at once that it cannot reach the instance, and
    // that the documents were not opened.
    void whereTheInstanceListensIsTakenOnlyInAPrivateFolder() {
        newUser();
        const QString open = user->filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkpath(open));
        QVERIFY(::chmod(QFile::encodeName(open).constData(), 0777) == 0);
        const QString told = open + QStringLiteral("/pellwick.socket");
        const auto holder = nameTelling(SingleInstance::instanceName(), QFile::encodeName(told));
        QVERIFY(holder->ready);

        RecordingMessages messages;
        SingleInstance later;
        later.handOverTime = std::chrono::milliseconds(AnswerMs);
        QCOMPARE(later.start({QStringLiteral("/lists/g.pwk")}, false),
                 SingleInstance::Role::Failed);
        QCOMPARE(messages.texts,
                 QStringList{QStringLiteral("Pellwick is already running for this user, but this "
                                            "start cannot reach it.\n\nIt listens at \"%1\", which "
                                            "is not in a folder of this user's closed to others."
                                            "\n\nThe documents were not opened.")
                                 .arg(told)});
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
        later.connectToServer(SingleInstance::serverName());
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
        later.handOverTime = std::chrono::milliseconds(AnswerMs);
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
        InstanceLock owner(SingleInstance::lockFilePath());
        QCOMPARE(owner.tryLock(), InstanceLock::Attempt::Taken);
        InstanceServer running;
        running.peerTimeout = std::chrono::hours(1);
        QVERIFY(running.listen(SingleInstance::serverName()));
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
            peer->connectToServer(SingleInstance::serverName());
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
        const auto flood = idleConnections(SingleInstance::serverName(), 200);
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

    // A cache cleaner or the runtime folder's clean-up takes the lock and the socket away
    // from under the running instance. It takes both back at once, so that a later start
    // still hands over, and only one instance runs.
    void runtimeFilesTakenAwayAreTakenBack_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("deleted") << QStringLiteral("deleted");
        QTest::newRow("replaced") << QStringLiteral("replaced");
        // The cache cleaner takes the fallback folder itself.
        QTest::newRow("folder removed") << QStringLiteral("folder removed");
    }
    void runtimeFilesTakenAwayAreTakenBack() {
        QFETCH(QString, how);
        newUser(how != QLatin1String("folder removed"));
        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first) && saysSoon(first, "listening"));
        const QString lock = SingleInstance::lockFilePath();
        const QString socket = SingleInstance::serverName();

        if (how == QLatin1String("deleted"))
            QVERIFY(QFile::remove(lock) && QFile::remove(socket));
        else if (how == QLatin1String("replaced"))
            QVERIFY(replaceFile(lock) && replaceFile(socket));
        else // may find the folder made again already, with a lock file in it
            QDir(QFileInfo(lock).path()).removeRecursively();
        QVERIFY(saysSoon(first, "took the lock back"));
        QVERIFY(saysSoon(first, "listening again"));

        QProcess* second = start({QStringLiteral("/lists/b.pwk")});
        QVERIFY(endedWithSuccess(second));
        QVERIFY(saysSoon(first, "documents received QList(\"/lists/b.pwk\")"));
        QCOMPARE(first->state(), QProcess::Running);
        InstanceLock probe(lock);
        QCOMPARE(probe.tryLock(), InstanceLock::Attempt::HeldElsewhere);
        QCOMPARE(modeOf(lock), mode_t(S_IFREG | S_ISVTX | 0600));
        QCOMPARE(modeOf(socket), mode_t(S_IFSOCK | S_ISVTX | 0700));
    }
    // The files gone and the instance not yet back to take them (stopped here, as Ctrl+Z stops
    // it in a terminal): a later start finds the instance's name held by this user, leaves the
    // free lock alone, and hands over once the instance has taken its files back. Whose the
    // name is, it learns without connecting, so the instance may stay stopped for longer than
    // the name's queue would take a start's probes, and a queue full already changes nothing.
    void aStartWhileTheFilesAreGoneHandsOverLater_data() {
        QTest::addColumn<int>("stoppedMs");  // after the start found the instance
        QTest::addColumn<bool>("queueFull"); // before the start comes
        QTest::newRow("resumed at once") << 0 << false;
        QTest::newRow("stopped for five seconds") << 5000 << false;
        QTest::newRow("its name's queue full") << 0 << true;
    }
    void aStartWhileTheFilesAreGoneHandsOverLater() {
        QFETCH(int, stoppedMs);
        QFETCH(bool, queueFull);
        newUser();
        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first) && saysSoon(first, "listening"));
        const pid_t instance = pid_t(first->processId());
        const QList<QByteArray> names = abstractNamesOf(instance);
        QCOMPARE(names, QList<QByteArray>{'@' + SingleInstance::instanceName()});
        QCOMPARE(::kill(instance, SIGSTOP), 0);
        const QString lock = SingleInstance::lockFilePath();
        QVERIFY(QFile::remove(lock) && QFile::remove(SingleInstance::serverName()));
        if (queueFull)
            QVERIFY(fillQueue(names.first()) > 0);

        QProcess* second = start({QStringLiteral("/lists/c.pwk")});
        const bool held = saysSoon(second, "an instance of this user holds its name");
        QTest::qWait(stoppedMs);
        const bool stillWaiting = second->state() == QProcess::Running;
        QCOMPARE(::kill(instance, SIGCONT), 0);
        QVERIFY(held && stillWaiting);
        QVERIFY(endedWithSuccess(second));
        QVERIFY(saysSoon(first, "documents received QList(\"/lists/c.pwk\")"));
        QCOMPARE(first->state(), QProcess::Running);
        InstanceLock probe(lock);
        QCOMPARE(probe.tryLock(), InstanceLock::Attempt::HeldElsewhere);
    }
    // The same while the instance's event loop is held (a long save, say): the start, which
    // does not reach it at its socket, asks it once through its name where it listens, and
    // the instance takes that one probe off its queue once its loop runs again.
    void aStartWhileTheInstanceIsBusyAsksItsNameOnce() {
        newUser();
        SingleInstance running;
        QVERIFY(listensAsTheInstance(running));
        QSignalSpy received(&running, &SingleInstance::documentsReceived);
        QVERIFY(QFile::remove(SingleInstance::lockFilePath()) &&
                QFile::remove(SingleInstance::serverName()));
        const int takenBefore = SystemCalls::probesTaken;

        QProcess* later = start({QStringLiteral("/lists/d.pwk")});
        QVERIFY(saysSoon(later, "an instance of this user holds its name", Loop::Held));
        // Rounds of the start go by meanwhile.
        QVERIFY(saysSoon(later, "handed over", Loop::Held));
        QThread::msleep(2000);
        QVERIFY(received.wait(AnswerMs));
        QVERIFY(endedWithSuccess(later));
        QCOMPARE(SystemCalls::probesTaken - takenBefore, 1);
    }
    // Another user binds the instance's name before Pellwick starts, listens with a queue of
    // none and fills it; or two programs connect to the instance's name and close again,
    // without end. A name held by another user stands for nothing, whatever its queue (and
    // where the system gives no way to tell whose it is, a full queue leaves it to the lock
    // too): Pellwick starts as the instance. The instance takes the connections to its name a
    // few at a time, so its event loop goes on: a later start is answered and its document
    // arrives. Another user who asks the instance where it listens is told nothing.
    void anotherUserNeitherBlocksNorFreezesTheInstance_data() {
        QTest::addColumn<bool>("flood"); // else the name is held first
        QTest::newRow("the name held first, its queue full") << false;
        QTest::newRow("the name flooded") << true;
    }
    void anotherUserNeitherBlocksNorFreezesTheInstance() {
        QFETCH(bool, flood);
        newUser();
        const QByteArray name = SingleInstance::instanceName();
        std::vector<std::unique_ptr<ForkedProgram>> others;
        if (!flood) {
            if (::geteuid() != 0)
                QSKIP("only root can run a program as another user");
            others.push_back(nameHeldByAnotherUser(name));
            QVERIFY(others.back()->ready);
            QCOMPARE(fillQueue('@' + name), 0);
            for (const bool diagnostics : {true, false}) {
                SystemCalls::diagnosticsRefused = !diagnostics;
                InstanceMark start;
                QCOMPARE(start.take(name), InstanceMark::Outcome::Unavailable);
            }
            SystemCalls::diagnosticsRefused = false;
        }
        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first) && saysSoon(first, "listening"));
        for (int flooders = flood ? 2 : 0; flooders > 0; --flooders) {
            others.push_back(nameFlooded(name));
            QVERIFY(others.back()->ready);
        }

        QProcess* later = start({QStringLiteral("/lists/f.pwk")});
        QVERIFY(endedWithSuccess(later));
        QVERIFY(saysSoon(first, "documents received QList(\"/lists/f.pwk\")"));
        QCOMPARE(first->state(), QProcess::Running);
        if (flood && ::geteuid() == 0) {
            const auto asking = askedByAnotherUser(name);
            QVERIFY(asking->ready);
            QTRY_COMPARE_WITH_TIMEOUT(asking->reportsSoFar(), 1, AnswerMs);
        }
    }
    // Something took the lock while its file was gone. While the instance holds its name, no
    // start of this build does that (a start takes the lock only while it holds the name), so
    // it runs on as another instance (an earlier build, say): the instance that lost the lock
    // says so at once, takes no more documents and leaves the new lock alone. Without the name
    // (another user holds it, or none can be bound) a start does take the lock, and lets it go
    // once it finds the settings folder held: the instance takes the lock back then, and says
    // nothing.
    void aLockTakenWhileItsFileWasGone_data() {
        QTest::addColumn<bool>("holdingItsName");
        QTest::newRow("holding its name") << true;
        QTest::newRow("without its name") << false;
    }
    void aLockTakenWhileItsFileWasGone() {
        QFETCH(bool, holdingItsName);
        newUser();
        SystemCalls::namesRefused = !holdingItsName;
        RecordingMessages messages;
        InstanceLog log;
        SingleInstance running;
        QVERIFY(listensAsTheInstance(running));
        QVERIFY(QFile::remove(SingleInstance::lockFilePath()));
        InstanceLock other(SingleInstance::lockFilePath());
        QCOMPARE(other.tryLock(), InstanceLock::Attempt::Taken);

        if (holdingItsName) {
            QTRY_COMPARE_WITH_TIMEOUT(messages.texts.size(), 1, AnswerMs);
            QVERIFY2(messages.texts.first().startsWith(
                         QStringLiteral("Pellwick's lock file was removed while it ran")),
                     qPrintable(messages.texts.first()));
            QVERIFY(!running.isListening());
            QVERIFY(other.holdsPath());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("the lock is held elsewhere for now")),
                                 AnswerMs);
        other.unlock();
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("took the lock back")), AnswerMs);
        QVERIFY(running.isListening());
        QCOMPARE(messages.texts, QStringList());
    }
    // Without the name (another user holds it, or none can be bound), a start that finds
    // another runtime folder than the instance's cannot find the instance. It takes the lock of
    // its own folder, finds the settings folder held, and says at once that Pellwick already runs
    // for this user and that the documents were not opened: it never runs beside the instance.
    void withoutTheNameAStartElsewhereNeverRunsBeside() {
        newUser();
        SystemCalls::namesRefused = true;
        SingleInstance running;
        QVERIFY(listensAsTheInstance(running));
        qunsetenv("XDG_RUNTIME_DIR");
        QVERIFY(QFileInfo(SingleInstance::lockFilePath()).path() != runtimeFolder());

        RecordingMessages messages;
        SingleInstance later;
        later.handOverTime = std::chrono::milliseconds(AnswerMs);
        QCOMPARE(later.start({QStringLiteral("/lists/h.pwk")}, false),
                 SingleInstance::Role::Failed);
        QCOMPARE(messages.texts,
                 QStringList{QStringLiteral("Pellwick is already running for this user, but this "
                                            "start cannot reach it: it does not listen where this "
                                            "start looks.\n\nThe documents were not opened.")});
        QVERIFY(running.isListening());
    }
    // A start stalls (stopped, descheduled) at a step of its own while the instance, its files
    // gone, takes them back. It never holds the lock while the instance holds its name, so
    // there is never a lock for the instance to lose: the start hands over and one instance
    // runs. The start runs here, the instance is the real program; the stall lasts until the
    // instance has decided about its lock.
    void aStalledStartMakesNoSecondInstance_data() {
        QTest::addColumn<QString>("stalledAt"); // what the start says there
        QTest::newRow("right before it takes the name") << QStringLiteral("takes its name");
        QTest::newRow("right after it took the lock") << QStringLiteral("took the lock");
    }
    void aStalledStartMakesNoSecondInstance() {
        QFETCH(QString, stalledAt);
        newUser();
        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first) && saysSoon(first, "listening"));
        const pid_t instance = pid_t(first->processId());
        QCOMPARE(::kill(instance, SIGSTOP), 0);
        QVERIFY(QFile::remove(SingleInstance::lockFilePath()) &&
                QFile::remove(SingleInstance::serverName()));

        // Resumed once the start reaches the step, or else once the start waits for it.
        bool stalled = false;
        bool decided = false;
        InstanceLog log;
        log.whenLogged = [&](const QString& line) {
            const bool atTheStep = line.contains(stalledAt);
            if (decided || !(atTheStep || line.contains(QLatin1String("an instance of this user"))))
                return;
            stalled = atTheStep;
            ::kill(instance, SIGCONT);
            decided = saysOneOf(first, {"took the lock back", "another instance took the lock"},
                                Loop::Held);
        };
        RecordingMessages messages;
        SingleInstance later;
        QCOMPARE(later.start({QStringLiteral("/lists/e.pwk")}, false),
                 SingleInstance::Role::HandedOver);
        QVERIFY(decided);
        // The lock is never taken while the instance holds the name: no stall there.
        QCOMPARE(stalled, stalledAt != QLatin1String("took the lock"));
        QVERIFY(saysSoon(first, "documents received QList(\"/lists/e.pwk\")"));
        QCOMPARE(first->state(), QProcess::Running);
        QVERIFY2(!outputs[first].contains("another instance took the lock"),
                 outputs[first].constData());
        QCOMPARE(messages.texts, QStringList());
    }

    // With no descriptor left, the system cannot hand the instance a probe of its name, which
    // stays queued. The instance pauses before it asks again, rather than at every turn of its
    // event loop, and takes the probe once a descriptor is free.
    void aProbeThatCannotBeTakenPausesTheName() {
        newUser();
        SingleInstance running;
        QVERIFY(listensAsTheInstance(running));
        // A start that asks where the instance listens.
        const Descriptor probe(InstanceMark::connectIfThisUsers(SingleInstance::instanceName()));
        QVERIFY(probe.get() >= 0);
        const int askedBefore = SystemCalls::probesAsked;
        const int takenBefore = SystemCalls::probesTaken;
        {
            DescriptorLimit limit(0);
            QVERIFY(limit.applied);
            for (int turn = 0; turn < 100; ++turn)
                QCoreApplication::processEvents();
        }
        const int asked = SystemCalls::probesAsked - askedBefore;
        QVERIFY2(asked >= 1 && asked <= 3, qPrintable(QString::number(asked)));
        QCOMPARE(SystemCalls::probesTaken - takenBefore, 0);
        QTRY_COMPARE_WITH_TIMEOUT(SystemCalls::probesTaken - takenBefore, 1, AnswerMs);
    }

    // An instance that could not take its name, or watch its folder, as it started says so and
    // tries again at each look at its files; without a watch it looks now and then, and
    // still takes its files back. A socket that cannot be made again (no descriptor left)
    // changes the folder as it fails (the server makes and removes a folder there): such
    // changes are not acted on at once, each in turn, but taken up again at a pace, until it
    // listens again.
    void whatTheInstanceCouldNotTakeIsTriedAgain_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("name") << QStringLiteral("name");
        QTest::newRow("watch") << QStringLiteral("watch");
        QTest::newRow("socket") << QStringLiteral("socket");
    }
    void whatTheInstanceCouldNotTakeIsTriedAgain() {
        QFETCH(QString, what);
        newUser();
        InstanceLog log;
        SingleInstance running;
        SystemCalls::namesRefused = what == QLatin1String("name");
        SystemCalls::watchesRefused = what == QLatin1String("watch");
        QCOMPARE(running.start({}, false), SingleInstance::Role::First);
        SystemCalls::namesRefused = false;
        running.listen();
        if (what == QLatin1String("socket")) {
            const int before = SystemCalls::localSockets;
            SystemCalls::localSocketsRefused = true;
            QVERIFY(QFile::remove(SingleInstance::serverName()));
            for (int turn = 0; turn < 100; ++turn)
                QCoreApplication::processEvents();
            SystemCalls::localSocketsRefused = false;
            const int tries = SystemCalls::localSockets - before;
            QVERIFY2(tries >= 1 && tries <= 3, qPrintable(QString::number(tries)));
        } else {
            QVERIFY(log.contains(what == QLatin1String("name")
                                     ? QStringLiteral("cannot hold its name")
                                     : QStringLiteral("cannot watch its folder")));
            QVERIFY(QFile::remove(SingleInstance::lockFilePath()) &&
                    QFile::remove(SingleInstance::serverName()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("listening again")), AnswerMs);
        if (what == QLatin1String("name")) {
            QVERIFY(log.contains(QStringLiteral("holds its name again")));
            InstanceMark start;
            QCOMPARE(start.take(SingleInstance::instanceName()),
                     InstanceMark::Outcome::HeldByThisUser);
        } else if (what == QLatin1String("watch")) {
            SystemCalls::watchesRefused = false;
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("watches its folder again")),
                                     AnswerMs);
        }
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
