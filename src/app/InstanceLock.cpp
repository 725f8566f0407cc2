#include "app/InstanceLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// Each try that finds something in the way removes it; a few are plenty.
constexpr int Tries = 5;
constexpr mode_t LockMode = S_ISVTX | S_IRUSR | S_IWUSR;

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool existsAt(const QByteArray& name) {
    struct stat info {};
    return ::lstat(name.constData(), &info) == 0;
}

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}
} // namespace

InstanceLock::InstanceLock(QString path) : filePath(std::move(path)) {}

InstanceLock::~InstanceLock() {
    unlock();
}

void InstanceLock::unlock() {
    if (descriptor >= 0)
        ::close(descriptor); // the lock goes with the descriptor
    descriptor = -1;
}

bool InstanceLock::clearPath() {
    const QByteArray name = QFile::encodeName(filePath);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT;
    const int removed =
        S_ISDIR(info.st_mode) ? ::rmdir(name.constData()) : ::unlink(name.constData());
    return removed == 0 || errno == ENOENT;
}

bool InstanceLock::holdsPath() const {
    struct stat held {};
    struct stat named {};
    return isLocked() && ::fstat(descriptor, &held) == 0 &&
           ::lstat(QFile::encodeName(filePath).constData(), &named) == 0 && sameFile(held, named);
}

InstanceLock::Attempt InstanceLock::takeBack(const QString& path) {
    if (path == filePath && holdsPath())
        return Attempt::Taken;
    InstanceLock fresh(path);
    const Attempt attempt = fresh.tryLock();
    if (attempt == Attempt::Taken) {
        unlock();
        descriptor = std::exchange(fresh.descriptor, -1);
        filePath = path;
    }
    why = fresh.why;
    return attempt;
}

InstanceLock::Attempt InstanceLock::tryLock() {
    if (isLocked())
        return Attempt::Taken;
    why.clear();
    const QByteArray name = QFile::encodeName(filePath);
    for (int attempt = 0; attempt < Tries; ++attempt) {
        // Never through a link; not held open by the tools this process starts.
        const int fd =
            ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                   S_IRUSR | S_IWUSR);
        if (fd < 0) {
            const int error = errno;
            // A link, a folder, a socket, or a file this user may not open: in the way.
            const bool inTheWay = error == ELOOP || error == EISDIR || error == ENXIO ||
                                  error == EACCES || error == EPERM;
            if (error == ENOENT || (inTheWay && existsAt(name) && clearPath()))
                continue;
            why = filePath + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
            return Attempt::Unusable;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
            ::close(fd);
            if (!clearPath()) {
                why = filePath + QStringLiteral(": ") + systemError();
                return Attempt::Unusable;
            }
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Attempt::HeldElsewhere;
            errno = error;
            why = filePath + QStringLiteral(": ") + systemError();
            return Attempt::Unusable;
        }
        // A file removed from the path after it was opened here locks nothing for others.
        struct stat named {};
        if (::lstat(name.constData(), &named) != 0 || !sameFile(opened, named)) {
            ::close(fd);
            continue;
        }
        if ((opened.st_mode & 07777) != LockMode)
            ::fchmod(fd, LockMode);
        // For whoever looks: the holder's process id. The lock holds without it.
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const ssize_t written =
                ::write(fd, pid.constData(), size_t(pid.size()));
        }
        descriptor = fd;
        return Attempt::Taken;
    }
    if (why.isEmpty())
        why = filePath + QStringLiteral(": cannot be made a lock file");
    return Attempt::Unusable;
}
