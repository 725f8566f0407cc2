#include "store/LinkRule.h"

#include <QList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace LinkRule {

namespace {

// As many links as the kernel follows on one path.
constexpr int MaxLinks = 40;

// Puts the parts of `path` in front of those still to resolve (which are kept last first).
void pushParts(const QByteArray& path, QList<QByteArray>& pending) {
    const QList<QByteArray> parts = path.split('/');
    for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
        if (!part->isEmpty() && *part != ".")
            pending << *part;
    }
}

bool mayFollow(const struct stat& link, const QByteArray& folder) {
    struct stat info {};
    if (::stat(folder.isEmpty() ? "/" : folder.constData(), &info) != 0)
        return false;
    const bool shared = (info.st_mode & S_ISVTX) && (info.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == info.st_uid;
}

Resolution failed(Failure failure) {
    return {QByteArray(), failure};
}

// Set once openat2 turned out to be refused here: every later open walks the path instead.
std::atomic<bool> walkOnly{false};

long openInOneStep(const char* path, int flags, mode_t mode) {
    open_how how{};
    how.flags = quint64(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS;
    return ::syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
}

// Whether the call itself is refused, not the file: a sandbox answers a call it does not know
// with ENOSYS or EPERM, and so answers this one too, which opens nothing of ours.
bool callRefused() {
    const long fd = openInOneStep("/", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd >= 0) {
        ::close(int(fd));
        return false;
    }
    return errno == ENOSYS || errno == EPERM;
}

// The folder `name` in the folder open at `at`, itself not followed where it is a link.
int openFolder(int at, const char* name) {
    const int fd = ::openat(at, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)))
        return fd;
    const int error = S_ISLNK(info.st_mode) ? ELOOP : ENOTDIR;
    ::close(fd);
    errno = error;
    return -1;
}

// What openat2 with RESOLVE_NO_SYMLINKS does, one part of the path at a time.
int openByWalking(const char* path, int flags, mode_t mode) {
    QList<QByteArray> parts = QByteArray(path).split('/');
    parts.removeAll(QByteArray());
    const QByteArray last = parts.isEmpty() ? QByteArray(".") : parts.takeLast();
    int folder = ::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const QByteArray& part : parts) {
        if (folder < 0)
            return -1;
        const int next = openFolder(folder, part.constData());
        const int error = errno;
        ::close(folder);
        errno = error;
        folder = next;
    }
    if (folder < 0)
        return -1;
    const int fd = ::openat(folder, last.constData(), flags | O_NOFOLLOW, mode);
    const int error = errno;
    ::close(folder);
    errno = error;
    return fd;
}

} // namespace

Resolution resolve(const QByteArray& path) {
    QList<QByteArray> pending;
    pushParts(path, pending);
    if (!path.startsWith('/')) {
        char here[PATH_MAX];
        if (!::getcwd(here, sizeof here))
            return failed(Failure::FolderGone);
        pushParts(QByteArray(here), pending);
    }
    // What is resolved so far, without its leading "/" when it is the root alone.
    QByteArray done;
    int links = 0;
    bool missing = false;
    while (!pending.isEmpty()) {
        const QByteArray part = pending.takeLast();
        if (part == "..") {
            done.truncate(std::max<qsizetype>(done.lastIndexOf('/'), 0));
            continue;
        }
        const QByteArray next = done + '/' + part;
        struct stat info {};
        // Below a part that does not exist nothing is looked up: the open fails there.
        const bool exists = !missing && ::lstat(next.constData(), &info) == 0;
        if (!exists || !S_ISLNK(info.st_mode)) {
            missing = !exists;
            done = next;
            continue;
        }
        if (++links > MaxLinks)
            return failed(Failure::Loop);
        if (!mayFollow(info, done))
            return failed(Failure::SharedFolderLink);
        char target[PATH_MAX];
        const ssize_t length = ::readlink(next.constData(), target, sizeof target);
        if (length <= 0 || length == ssize_t(sizeof target))
            return failed(Failure::UnreadableLink);
        const QByteArray to(target, length);
        if (to.startsWith('/'))
            done.clear();
        pushParts(to, pending);
    }
    return {done.isEmpty() ? QByteArray("/") : done, Failure::None};
}

int openWithoutLinks(const char* path, int flags, mode_t mode) {
    if (!walkOnly.load(std::memory_order_relaxed)) {
        const long fd = openInOneStep(path, flags, mode);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return int(fd);
        // An immutable file refuses a write with EPERM too: that answer stands.
        if (errno == EPERM && !callRefused()) {
            errno = EPERM;
            return -1;
        }
        walkOnly.store(true, std::memory_order_relaxed);
    }
    return openByWalking(path, flags, mode);
}

} // namespace LinkRule
