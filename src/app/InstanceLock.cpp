#include "app/InstanceLock.h"

#include "store/Descriptor.h"
#include "store/SettingsFiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// A place or file removed between its open and its lock is opened again; a few tries are plenty.
constexpr int Tries = 5;
constexpr const char* PlaceName = "instance";
constexpr const char* FileName = "lock";
constexpr mode_t OthersBits = S_IRWXG | S_IRWXO;
// How deep an old place is removed: one of ours holds a file or two.
constexpr int RemovalDepth = 8;

QString systemError(const QString& path, int error) {
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

// What an open that failed says: something that is no place or lock file of ours stands at the
// name (a link, a folder where a file belongs or the reverse, a pipe, another user's file).
bool inTheWay(int error) {
    return error == ELOOP || error == ENOTDIR || error == EISDIR || error == ENXIO ||
           error == EACCES || error == EPERM;
}

// Closes the place or file to others where the file system allows it; where it does not (a
// file system that shows every file open), it is used all the same.
void closeToOthers(int fd, mode_t mode) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & OthersBits) != 0)
        ::fchmod(fd, mode);
}

// For writing: some network file systems build flock on byte-range locks, which they grant
// only to a writer. For reading where writing is refused (a read-only file system, a file made
// read-only): a local file system locks any descriptor. Never through a link, never waiting on
// a pipe, never inherited by the programs this one starts (a restart's new run among them).
int openLockFile(int place, int& error) {
    int fd = ::openat(place, FileName, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                      S_IRUSR | S_IWUSR);
    if (fd >= 0)
        return fd;
    error = errno;
    if (error != EROFS && error != EACCES && error != EPERM)
        return -1;
    fd = ::openat(place, FileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno != ENOENT)
        error = errno;
    return fd;
}

// Removes what stands at the name in the folder, following no link: a folder with what it
// holds, anything else by its name alone. What cannot be removed stays.
void removeTree(int folder, const char* name, int depth = 0) {
    struct stat info {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(folder, name, 0);
        return;
    }
    const int inside = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inside < 0)
        return;
    DIR* listing = ::fdopendir(inside);
    if (!listing) {
        ::close(inside);
        return;
    }
    QList<QByteArray> entries;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            entries << QByteArray(entry->d_name);
    }
    if (depth < RemovalDepth) {
        for (const QByteArray& entry : std::as_const(entries))
            removeTree(::dirfd(listing), entry.constData(), depth + 1);
    }
    ::closedir(listing);
    ::unlinkat(folder, name, AT_REMOVEDIR);
}

// Puts the fresh place at the place's name, and what stood there at the fresh name: in one
// exchange of names where the file system can, so that at no moment is there no place; else
// (some network file systems) in renames, which another start meets as a place removed and
// tries again. 0, or the error.
int swapPlaces(int folder, const char* fresh);

// Puts the folder at the place's name where nothing stands; 0, or the error.
int putInPlace(int folder, const char* name) {
    if (::renameat2(folder, name, folder, PlaceName, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // A plain rename replaces no folder that holds a lock file, nor a file with a folder.
    return ::renameat(folder, name, folder, PlaceName) == 0 ? 0 : errno;
}

// A name beside the place that nobody else uses.
QByteArray freshName() {
    char name[32];
    std::snprintf(name, sizeof name, "%s.%08x", PlaceName, QRandomGenerator::system()->generate());
    return QByteArray(name);
}
int swapPlaces(int folder, const char* fresh) {
    if (::renameat2(folder, fresh, folder, PlaceName, RENAME_EXCHANGE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    const QByteArray aside = freshName();
    if (::renameat(folder, PlaceName, folder, aside.constData()) != 0)
        return errno;
    if (const int error = putInPlace(folder, fresh); error != 0) {
        putInPlace(folder, aside.constData());
        return error;
    }
    return ::renameat(folder, aside.constData(), folder, fresh) == 0 ? 0 : errno;
}
} // namespace

InstanceLock::InstanceLock(QString settingsFolder, LockHolders::Table table)
    : settings(std::move(settingsFolder)), table(std::move(table)) {}

InstanceLock::~InstanceLock() {
    if (descriptor >= 0)
        ::close(descriptor); // the lock goes with the descriptor
}

QString InstanceLock::place() const {
    return QDir(settings).filePath(QLatin1String(PlaceName));
}

InstanceLock::Identity InstanceLock::identityAt(int folder, const char* name) {
    struct stat info {};
    if (folder < 0 || ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    return {info.st_dev, info.st_ino};
}

InstanceLock::Identity InstanceLock::identityOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {};
    return {info.st_dev, info.st_ino};
}

bool InstanceLock::isAtThePath(int settingsFolder, Identity file) {
    const Descriptor place(
        ::openat(settingsFolder, PlaceName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return file.node != 0 && identityAt(place.get(), FileName) == file;
}

bool InstanceLock::holdsThePlace() const {
    if (descriptor < 0)
        return false;
    const Descriptor folder(
        ::open(QFile::encodeName(settings).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.get() >= 0 && isAtThePath(folder.get(), held);
}

void InstanceLock::adopt(int fd) {
    if (descriptor >= 0 && descriptor != fd)
        ::close(descriptor);
    descriptor = fd;
    held = identityOf(fd);
}

InstanceLock::Attempt InstanceLock::unwritable(const QString& path, int error) {
    why = systemError(path, error);
    return Attempt::Unwritable;
}

InstanceLock::Attempt InstanceLock::tryLock() {
    if (holdsThePlace())
        return Attempt::Taken;
    why.clear();
    if (!SettingsFiles::makeFolder(settings)) {
        why = settings + QStringLiteral(": cannot be made");
        return Attempt::NoSettingsFolder;
    }
    for (int attempt = 0; attempt < Tries; ++attempt) {
        if (const std::optional<Attempt> found = lockOnce())
            return *found;
    }
    // Not a place elsewhere: a start that took one would run beside the holder of this one.
    why = QDir(place()).filePath(QLatin1String(FileName)) +
          QStringLiteral(": removed each time it was locked");
    return Attempt::Refused;
}

std::optional<InstanceLock::Attempt> InstanceLock::lockOnce() {
    const Descriptor folder(
        ::open(QFile::encodeName(settings).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return unwritable(settings, errno);
    // Made closed to others; one found is judged by who holds its lock, not by its modes.
    const int notMade =
        ::mkdirat(folder.get(), PlaceName, S_IRWXU) != 0 && errno != EEXIST ? errno : 0;
    const Descriptor placeFolder(
        ::openat(folder.get(), PlaceName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (placeFolder.get() < 0) {
        const int error = errno;
        if (error == ENOENT && notMade == 0)
            return std::nullopt; // removed since it was made
        if (error == ENOENT)
            return unwritable(place(), notMade);
        if (inTheWay(error))
            return replace(folder.get(), identityAt(folder.get(), PlaceName), Judged::InTheWay);
        return unwritable(place(), error);
    }
    const Identity placeIdentity = identityOf(placeFolder.get());
    closeToOthers(placeFolder.get(), S_IRWXU);

    int error = 0;
    Descriptor file(openLockFile(placeFolder.get(), error));
    const QString lockPath = QDir(place()).filePath(QLatin1String(FileName));
    if (file.get() < 0) {
        if (error == ENOENT)
            return std::nullopt; // the place went with its file
        if (inTheWay(error))
            return replace(folder.get(), placeIdentity, Judged::InTheWay);
        return unwritable(lockPath, error);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return unwritable(lockPath, errno);
    if (!S_ISREG(info.st_mode))
        return replace(folder.get(), placeIdentity, Judged::InTheWay);
    closeToOthers(file.get(), S_IRUSR | S_IWUSR);

    const Identity fileIdentity{info.st_dev, info.st_ino};
    // Its own file, back at the path (moved away and back): it holds its lock already.
    if (descriptor >= 0 && fileIdentity == held)
        return Attempt::Taken;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            why = systemError(lockPath, errno);
            return Attempt::Refused;
        }
        const std::optional<LockHolders::File> held = LockHolders::fileAt(file.get(), "");
        switch (held ? LockHolders::read(*held, table).holder : LockHolders::Holder::Unlisted) {
        case LockHolders::Holder::ThisUser:
            return Attempt::HeldByInstance;
        case LockHolders::Holder::Unlisted:
            return Attempt::HeldUnlisted;
        case LockHolders::Holder::Stranger:
            judged = placeIdentity;
            return Attempt::HeldByStranger;
        }
    }
    // flock holds a file, not its name: one removed from the path after it was opened here
    // locks nothing for the next start.
    if (!isAtThePath(folder.get(), fileIdentity))
        return std::nullopt;
    adopt(file.release());
    return Attempt::Taken;
}

InstanceLock::Attempt InstanceLock::takeOver() {
    why.clear();
    for (int attempt = 0; attempt < Tries; ++attempt) {
        const Descriptor folder(
            ::open(QFile::encodeName(settings).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0)
            return unwritable(settings, errno);
        if (const std::optional<Attempt> done =
                replace(folder.get(), judged, Judged::HeldByStranger))
            return *done;
        // Another start replaced it first: its place decides now.
        if (const std::optional<Attempt> found = lockOnce())
            return *found;
    }
    why = place() + QStringLiteral(": replaced each time it was to be replaced");
    return Attempt::Refused;
}

std::optional<InstanceLock::Attempt> InstanceLock::replace(int folder, Identity judgedPlace,
                                                           Judged judgedAs) {
    // Nothing is moved or removed in a settings folder that is not this user's.
    struct stat info {};
    if (::fstat(folder, &info) != 0)
        return unwritable(settings, errno);
    if (info.st_uid != ::geteuid()) {
        why = settings + QStringLiteral(": belongs to another user, who holds the lock's place");
        return Attempt::Unwritable;
    }

    // A fresh place beside it, whose lock file no one else has ever opened.
    QByteArray fresh;
    for (int attempt = 0; attempt < Tries && fresh.isEmpty(); ++attempt) {
        const QByteArray name = freshName();
        if (::mkdirat(folder, name.constData(), S_IRWXU) == 0)
            fresh = name;
        else if (errno != EEXIST)
            return unwritable(settings, errno);
    }
    if (fresh.isEmpty())
        return unwritable(settings, EEXIST);
    const Descriptor freshPlace(
        ::openat(folder, fresh.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    Descriptor file(freshPlace.get() < 0
                        ? -1
                        : ::openat(freshPlace.get(), FileName,
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   S_IRUSR | S_IWUSR));
    if (file.get() < 0 || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        removeTree(folder, fresh.constData());
        if (file.get() >= 0) {
            why = systemError(QDir(settings).filePath(QString::fromLatin1(fresh)), error);
            return Attempt::Refused;
        }
        return unwritable(settings, error);
    }
    const Identity freshIdentity = identityOf(freshPlace.get());

    const int swapped = swapPlaces(folder, fresh.constData());
    if (swapped != 0) {
        // Gone meanwhile: the fresh place takes the name unless another start's came first.
        if (swapped == ENOENT && putInPlace(folder, fresh.constData()) == 0) {
            if (!isAtThePath(folder, identityOf(file.get())))
                return std::nullopt;
            adopt(file.release());
            return Attempt::Taken;
        }
        removeTree(folder, fresh.constData());
        if (swapped == ENOENT || swapped == EEXIST || swapped == ENOTEMPTY)
            return std::nullopt;
        return unwritable(place(), swapped);
    }
    // What came out goes back where it stood, and the fresh place goes.
    const auto swapBack = [&] {
        swapPlaces(folder, fresh.constData());
        if (identityAt(folder, fresh.constData()) == freshIdentity)
            removeTree(folder, fresh.constData());
    };
    // What came out must be the place that was judged: another start may have swapped its own
    // fresh place in meanwhile.
    if (identityAt(folder, fresh.constData()) != judgedPlace) {
        swapBack();
        return std::nullopt;
    }
    // What judged it may not hold any more: a holder may have let go since, and an instance of
    // this user's taken the lock. A place judged held is then tried again, as in any round.
    if (const std::optional<Attempt> held = heldNow(folder, fresh.constData(), judgedAs)) {
        swapBack();
        return judgedAs == Judged::HeldByStranger ? std::nullopt : held;
    }
    removeTree(folder, fresh.constData());
    if (!isAtThePath(folder, identityOf(file.get())))
        return std::nullopt;
    adopt(file.release());
    return Attempt::Taken;
}

std::optional<InstanceLock::Attempt> InstanceLock::heldNow(int folder, const char* name,
                                                           Judged judgedAs) const {
    const Descriptor place(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    // No folder with a plain lock file in it: nothing an instance could hold.
    if (place.get() < 0 || ::fstatat(place.get(), FileName, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode))
        return std::nullopt;
    const std::optional<LockHolders::File> file = LockHolders::fileAt(place.get(), FileName);
    const LockHolders::Reading reading =
        file ? LockHolders::read(*file, table) : LockHolders::Reading();
    if (reading.holder == LockHolders::Holder::ThisUser)
        return Attempt::HeldByInstance;
    // A line missed proves nothing, as the table changes while it is read: a place judged held
    // by a stranger goes only where the stranger is seen on it again; what was only in the way
    // goes unless a table cut short may hold an instance's line further on.
    if (judgedAs == Judged::HeldByStranger ? reading.holder != LockHolders::Holder::Stranger
                                           : !reading.whole)
        return Attempt::HeldUnlisted;
    return std::nullopt;
}
