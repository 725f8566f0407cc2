#include "app/InstanceRecord.h"

#include "store/Descriptor.h"
#include "store/PositionalIo.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InstanceRecord {

namespace {
constexpr const char* FileName = "listens";
constexpr const char* NewFileName = "listens.new";
// A host name and a path; anything longer is not a record of ours.
constexpr qsizetype MaximumSize = 16 * 1024;

QByteArray recordOf(const QString& socketPath) {
    return thisHost().toUtf8() + '\n' + QFile::encodeName(socketPath);
}
} // namespace

QString thisHost() {
    return QSysInfo::machineHostName();
}

bool write(const QString& place, const QString& socketPath) {
    const QByteArray fresh = QFile::encodeName(QDir(place).filePath(NewFileName));
    const QByteArray record = QFile::encodeName(QDir(place).filePath(FileName));
    // Only the lock's holder writes here, so the name beside is its own.
    ::unlink(fresh.constData());
    const QByteArray bytes = recordOf(socketPath);
    bool written = false;
    {
        const Descriptor fd(::open(fresh.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   S_IRUSR | S_IWUSR));
        written =
            fd.get() >= 0 &&
            PositionalIo::writeAt(fd.get(), bytes.constData(), bytes.size(), 0) == bytes.size() &&
            ::fsync(fd.get()) == 0;
    }
    if (!written || ::rename(fresh.constData(), record.constData()) != 0) {
        // An earlier instance's record would lead later starts astray: without one, they
        // look where they would listen themselves.
        ::unlink(fresh.constData());
        ::unlink(record.constData());
        return false;
    }
    // The rename on disk as well; a folder that cannot be synced is no failure.
    const Descriptor folder(
        ::open(QFile::encodeName(place).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return true;
}

namespace {
// The record's bytes, and who the file shows as its owner; nothing for what is no record.
std::optional<std::pair<QByteArray, uid_t>> bytesIn(const QString& place) {
    const Descriptor fd(::open(QFile::encodeName(QDir(place).filePath(FileName)).constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > MaximumSize)
        return std::nullopt;
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    const qint64 done = PositionalIo::readAt(fd.get(), bytes.data(), bytes.size(), 0);
    bytes.truncate(qMax<qint64>(done, 0));
    return std::make_pair(bytes, info.st_uid);
}

} // namespace

Entry read(const QString& place) {
    const auto found = bytesIn(place);
    if (!found || found->second != ::geteuid())
        return {};
    const QByteArray& bytes = found->first;
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0 || end + 1 >= bytes.size())
        return {};
    return {QString::fromUtf8(bytes.left(end)), QFile::decodeName(bytes.mid(end + 1))};
}

bool says(const QString& place, const QString& socketPath) {
    const auto found = bytesIn(place);
    return found && found->first == recordOf(socketPath);
}

} // namespace InstanceRecord
