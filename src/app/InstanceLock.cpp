#include "app/InstanceLock.h"

#include "store/Descriptor.h"
#include "store/SettingsFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// A file removed between its open and its lock is opened again; a few tries are plenty.
constexpr int Tries = 5;

// Owned by this user and closed to everybody else.
bool onlyThisUsers(const struct stat& info) {
    return info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// What an open that failed says about what stands at the path.
bool inTheWay(int error) {
    // A link, a folder where a file belongs or the reverse, a pipe, another user's file.
    return error == ELOOP || error == ENOTDIR || error == EISDIR || error == ENXIO ||
           error == EACCES || error == EPERM;
}
} // namespace

InstanceLock::InstanceLock(QString settingsFolder) : settings(std::move(settingsFolder)) {}

InstanceLock::~InstanceLock() {
    unlock();
}

void InstanceLock::unlock() {
    if (descriptor >= 0)
        ::close(descriptor); // the lock goes with the descriptor
    descriptor = -1;
}

QString InstanceLock::placeName(int index) {
    return index == 1 ? QStringLiteral("instance") : QStringLiteral("instance-%1").arg(index);
}

InstanceLock::Found InstanceLock::openPlace(int index, int& folder) {
    const QByteArray path = QFile::encodeName(QDir(settings).filePath(placeName(index)));
    if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return Found::Unusable;
    folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return errno == ENOENT   ? Found::Missing
               : inTheWay(errno) ? Found::SetAside
                                 : Found::Unusable;
    struct stat info {};
    if (::fstat(folder, &info) != 0 || !onlyThisUsers(info)) {
        ::close(folder);
        folder = -1;
        return Found::SetAside;
    }
    return Found::Fit;
}

InstanceLock::Found InstanceLock::openFile(int folder, int& file) {
    // For writing: a network file system builds flock on byte-range locks, which need it.
    // Never through a link, never a pipe; not held open by the processes this one starts (a
    // restart's new run among them).
    file = ::openat(folder, FileName, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                    S_IRUSR | S_IWUSR);
    if (file < 0)
        return errno == ENOENT   ? Found::Missing
               : inTheWay(errno) ? Found::SetAside
                                 : Found::Unusable;
    struct stat info {};
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || !onlyThisUsers(info)) {
        ::close(file);
        file = -1;
        return Found::SetAside;
    }
    return Found::Fit;
}

std::optional<InstanceLock::Attempt> InstanceLock::lockAt(int index) {
    const QString place = QDir(settings).filePath(placeName(index));
    const QByteArray lockPath = QFile::encodeName(QDir(place).filePath(FileName));
    for (int attempt = 0; attempt < Tries; ++attempt) {
        int opened = -1;
        Found found = openPlace(index, opened);
        const Descriptor folder(opened);
        int fd = -1;
        if (found == Found::Fit)
            found = openFile(folder.get(), fd);
        if (found == Found::Missing)
            continue;
        if (found == Found::Unusable)
            return Attempt::NoPlace;
        if (found == Found::SetAside)
            return std::nullopt;
        placePath = place;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Attempt::HeldElsewhere;
            why = QString::fromLocal8Bit(lockPath) + QStringLiteral(": ") +
                  QString::fromLocal8Bit(std::strerror(error));
            return Attempt::Refused;
        }
        // flock holds a file, not its name: one removed from the path after it was opened
        // here locks nothing for the next start.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) != 0 || ::lstat(lockPath.constData(), &named) != 0 ||
            !sameFile(held, named)) {
            ::close(fd);
            continue;
        }
        descriptor = fd;
        return Attempt::Taken;
    }
    // Not the next place: a start that took it would run beside one that holds this one.
    why = QString::fromLocal8Bit(lockPath) + QStringLiteral(": removed each time it was locked");
    return Attempt::Refused;
}

InstanceLock::Attempt InstanceLock::tryLock() {
    if (isLocked())
        return Attempt::Taken;
    why.clear();
    placePath.clear();
    if (!SettingsFiles::makeFolder(settings))
        return Attempt::NoPlace;
    for (int index = 1; index <= PlacesToTry; ++index) {
        if (const std::optional<Attempt> attempt = lockAt(index))
            return *attempt;
    }
    // Every place is taken by what is not this user's alone.
    why = QDir(settings).filePath(placeName(PlacesToTry)) +
          QStringLiteral(": no place for the lock is closed to other users");
    return Attempt::Refused;
}
