#include "app/LockHolders.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <optional>

#include <sys/sysmacros.h>
#include <unistd.h>

namespace LockHolders {

namespace {

// A line per lock held on the machine, of any user: read in pieces, up to a bound that a
// flood of other users' locks does not turn into a freeze.
constexpr qint64 MaximumTable = 64 * 1024 * 1024;
constexpr qint64 Piece = 64 * 1024;

QByteArray readTable(QFile& file) {
    QByteArray table;
    while (table.size() < MaximumTable) {
        const QByteArray piece = file.read(Piece);
        if (piece.isEmpty())
            break;
        table += piece;
    }
    return table;
}

struct Listed {
    pid_t pid = 0;
    unsigned int major = 0;
    unsigned int minor = 0;
};

// The process ids of the locks on the node, by the device each line names.
//   1: FLOCK  ADVISORY  WRITE 5881 fe:00:10952865 0 EOF
//   1: -> FLOCK  ADVISORY  WRITE 5990 fe:00:10952865 0 EOF   (waiting, holds nothing)
QList<Listed> locksOn(const QByteArray& table, ino_t node) {
    QList<Listed> found;
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Only flock's own locks and the byte-range locks a network file system builds it on.
        if (fields.size() < 6 || (fields.at(1) != "FLOCK" && fields.at(1) != "POSIX"))
            continue;
        const QList<QByteArray> file = fields.at(5).split(':');
        bool number = false;
        Listed listed;
        listed.pid = pid_t(fields.at(4).toInt(&number));
        if (!number || file.size() != 3 || file.at(2).toULongLong() != quint64(node))
            continue;
        listed.major = file.at(0).toUInt(nullptr, 16);
        listed.minor = file.at(1).toUInt(nullptr, 16);
        found << listed;
    }
    return found;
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

Holder whose(pid_t pid) {
    const std::optional<uid_t> user = effectiveUser(pid);
    if (!user)
        return Holder::Stranger;
    return *user == ::geteuid() || *user == 0 ? Holder::ThisUser : Holder::Stranger;
}

} // namespace

Holder of(dev_t device, ino_t node) {
    QFile file(QStringLiteral("/proc/locks"));
    if (!file.open(QIODevice::ReadOnly))
        return Holder::Unlisted;
    const QList<Listed> locks = locksOn(readTable(file), node);

    QList<pid_t> holders;
    for (const Listed& lock : locks) {
        if (lock.major == ::major(device) && lock.minor == ::minor(device))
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
    for (const pid_t pid : holders) {
        // 0: a process outside this one's view of process ids; it says nothing of whose it is.
        if (pid <= 0)
            continue;
        if (whose(pid) == Holder::ThisUser)
            return Holder::ThisUser;
        found = Holder::Stranger;
    }
    return found;
}

} // namespace LockHolders
