#include "app/LockHolders.h"

#include "store/Descriptor.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace LockHolders {

namespace {

// The kernel hands out a page per read whatever is asked; a stand-in file may give more.
constexpr qint64 Piece = 16 * 1024;

struct Listed {
    bool flock = false;
    pid_t pid = 0;
    dev_t device = 0;
    ino_t node = 0;
};

// A lock held, flock's own or a byte-range one; nothing for any other line.
//   1: FLOCK  ADVISORY  WRITE 5881 fe:00:10952865 0 EOF
//   1: -> FLOCK  ADVISORY  WRITE 5990 fe:00:10952865 0 EOF   (waiting, holds nothing)
std::optional<Listed> lockOf(const QByteArray& line) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 6 || (fields.at(1) != "FLOCK" && fields.at(1) != "POSIX"))
        return std::nullopt;
    // The device in hexadecimal, the node in decimal.
    const QList<QByteArray> file = fields.at(5).split(':');
    bool numbers[4] = {};
    Listed listed;
    listed.flock = fields.at(1) == "FLOCK";
    listed.pid = pid_t(fields.at(4).toInt(&numbers[0]));
    if (file.size() != 3)
        return std::nullopt;
    listed.device =
        ::makedev(file.at(0).toUInt(&numbers[1], 16), file.at(1).toUInt(&numbers[2], 16));
    listed.node = ino_t(file.at(2).toULongLong(&numbers[3]));
    if (!std::all_of(std::begin(numbers), std::end(numbers), [](bool number) { return number; }))
        return std::nullopt;
    return listed;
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
    return user && (*user == ::geteuid() || *user == 0) ? Holder::ThisUser : Holder::Stranger;
}

// The device of the file system mounted as the mount with this id, as this process sees its
// mounts (in decimal there).
//   36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue
std::optional<dev_t> mountDevice(quint64 mount) {
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray id = QByteArray::number(mount);
    // The system shows the file as empty: read to its end, not to its size.
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || fields.at(0) != id)
            continue;
        const QList<QByteArray> device = fields.at(2).split(':');
        bool major = false;
        bool minor = false;
        const dev_t found =
            device.size() == 2 ? ::makedev(device.at(0).toUInt(&major), device.at(1).toUInt(&minor))
                               : 0;
        return major && minor ? std::optional(found) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<File> fileAt(int folder, const char* name) {
    struct statx info {};
    const int flags = AT_SYMLINK_NOFOLLOW | (*name == '\0' ? AT_EMPTY_PATH : 0);
    if (::statx(folder, name, flags, STATX_INO | STATX_MNT_ID, &info) != 0)
        return std::nullopt;
    const dev_t shown = ::makedev(info.stx_dev_major, info.stx_dev_minor);
    File file{shown, ino_t(info.stx_ino), false};
    if ((info.stx_mask & STATX_MNT_ID) != 0) {
        if (const std::optional<dev_t> device = mountDevice(info.stx_mnt_id)) {
            file.device = *device;
            file.alone = *device == shown;
        }
    }
    return file;
}

Reading read(const File& file, const Table& table) {
    Reading reading;
    const Descriptor locks(::open(QFile::encodeName(table.path).constData(), O_RDONLY | O_CLOEXEC));
    if (locks.get() < 0)
        return reading;
    const QDeadlineTimer deadline(table.maximumTime);
    // Whose each process is, asked once: one lock may be listed many times.
    QHash<pid_t, Holder> holders;
    bool strangerSeen = false;
    QByteArray pending;
    char piece[Piece];
    while (true) {
        if (reading.bytesRead >= table.maximumBytes || deadline.hasExpired())
            return reading;
        const ssize_t got = ::read(locks.get(), piece,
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
            const std::optional<Listed> lock = lockOf(pending.mid(start, end - start));
            // 0: a holder outside this view of process ids; -1: a lock of an open file's own.
            // Neither says whose it is.
            if (!lock || lock->device != file.device || lock->node != file.node || lock->pid <= 0)
                continue;
            auto holder = holders.constFind(lock->pid);
            if (holder == holders.cend())
                holder = holders.insert(lock->pid, whose(lock->pid));
            // This user's own line, read anywhere: nothing further could change the verdict. A
            // byte-range line may show it too, where a network file system builds flock on
            // those; it never refuses a flock on a local one, so it names no stranger.
            if (*holder == Holder::ThisUser) {
                reading.holder = Holder::ThisUser;
                return reading;
            }
            strangerSeen = strangerSeen || (lock->flock && file.alone);
        }
        pending.remove(0, start);
    }
    // Read to its end, but late: a table read over a longer time is no more whole.
    if (deadline.hasExpired())
        return reading;
    reading.whole = true;
    reading.holder = strangerSeen ? Holder::Stranger : Holder::Unlisted;
    return reading;
}

} // namespace LockHolders
