#include "app/LockHolders.h"

#include "store/Descriptor.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace LockHolders {

namespace {

// The kernel hands out a page per read whatever is asked; a stand-in file may give more.
constexpr qint64 Piece = 16 * 1024;

struct Listed {
    bool flock = false;
    pid_t pid = 0;
    unsigned int major = 0;
    unsigned int minor = 0;
};

// A lock held on the node, by the device its line names; nothing for any other line.
//   1: FLOCK  ADVISORY  WRITE 5881 fe:00:10952865 0 EOF
//   1: -> FLOCK  ADVISORY  WRITE 5990 fe:00:10952865 0 EOF   (waiting, holds nothing)
std::optional<Listed> lockOn(const QByteArray& line, ino_t node) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // Only flock's own locks and the byte-range locks a network file system builds it on.
    if (fields.size() < 6 || (fields.at(1) != "FLOCK" && fields.at(1) != "POSIX"))
        return std::nullopt;
    const QList<QByteArray> file = fields.at(5).split(':');
    bool number = false;
    Listed listed;
    listed.flock = fields.at(1) == "FLOCK";
    listed.pid = pid_t(fields.at(4).toInt(&number));
    if (!number || file.size() != 3 || file.at(2).toULongLong() != quint64(node))
        return std::nullopt;
    listed.major = file.at(0).toUInt(nullptr, 16);
    listed.minor = file.at(1).toUInt(nullptr, 16);
    return listed;
}

bool onDevice(const Listed& lock, dev_t device) {
    return lock.major == ::major(device) && lock.minor == ::minor(device);
}

// The effective user in the process's status, or nothing for a process that is gone or hidden.
std::optional<uid_t> effectiveUser(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A process that has ended and waits to be reaped holds no file.
        if (line.startsWith("State:") && line.contains("(zombie)"))
            return std::nullopt;
        if (line.startsWith("Uid:")) {
            const QList<QByteArray> ids = line.simplified().split(' ');
            if (ids.size() >= 3)
                return uid_t(ids.at(2).toUInt());
        }
    }
    return std::nullopt;
}

// 0: a process outside this one's view of process ids, which says nothing of whose it is.
std::optional<Holder> whose(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    const std::optional<uid_t> user = effectiveUser(pid);
    return user && (*user == ::geteuid() || *user == 0) ? Holder::ThisUser : Holder::Stranger;
}

// The holder of the locks on the node in a table read whole.
Holder judge(const QList<Listed>& locks, dev_t device) {
    QSet<pid_t> holders;
    for (const Listed& lock : locks) {
        if (onDevice(lock, device))
            holders << lock.pid;
    }
    // Some file systems show their files another device than the one their locks name: the
    // node alone then, as long as every lock on it names the same device.
    if (holders.isEmpty() && !locks.isEmpty() &&
        std::all_of(locks.cbegin(), locks.cend(), [&](const Listed& lock) {
            return lock.major == locks.first().major && lock.minor == locks.first().minor;
        })) {
        for (const Listed& lock : locks)
            holders << lock.pid;
    }
    Holder found = Holder::Unlisted;
    for (const pid_t pid : std::as_const(holders)) {
        const std::optional<Holder> holder = whose(pid);
        if (holder == Holder::ThisUser)
            return Holder::ThisUser;
        if (holder)
            found = Holder::Stranger;
    }
    return found;
}

} // namespace

Reading read(dev_t device, ino_t node, const Table& table) {
    Reading reading;
    const Descriptor file(::open(QFile::encodeName(table.path).constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return reading;
    const QDeadlineTimer deadline(table.maximumTime);
    QList<Listed> locks;
    QByteArray pending;
    char piece[Piece];
    while (true) {
        if (reading.bytesRead >= table.maximumBytes || deadline.hasExpired())
            return reading;
        const ssize_t got = ::read(file.get(), piece,
                                   size_t(std::min(Piece, table.maximumBytes - reading.bytesRead)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return reading;
        if (got == 0)
            break;
        reading.bytesRead += got;
        pending.append(piece, got);
        // Whole lines only: one cut at the bound names a file it may not be about.
        qsizetype start = 0;
        for (qsizetype end = 0; (end = pending.indexOf('\n', start)) >= 0; start = end + 1) {
            const std::optional<Listed> lock = lockOn(pending.mid(start, end - start), node);
            if (!lock)
                continue;
            // The holder's own line, read anywhere: nothing further could change the verdict.
            if (lock->flock && onDevice(*lock, device) && whose(lock->pid) == Holder::ThisUser) {
                reading.holder = Holder::ThisUser;
                return reading;
            }
            locks << *lock;
        }
        pending.remove(0, start);
    }
    reading.whole = true;
    reading.holder = judge(locks, device);
    return reading;
}

} // namespace LockHolders
