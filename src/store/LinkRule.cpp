#include "store/LinkRule.h"

#include <QList>

#include <algorithm>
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

} // namespace

std::optional<QByteArray> resolve(const QByteArray& path) {
    QList<QByteArray> pending;
    pushParts(path, pending);
    if (!path.startsWith('/')) {
        char here[PATH_MAX];
        if (!::getcwd(here, sizeof here))
            return std::nullopt;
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
        if (++links > MaxLinks || !mayFollow(info, done))
            return std::nullopt;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(next.constData(), target, sizeof target);
        if (length <= 0 || length == ssize_t(sizeof target))
            return std::nullopt;
        const QByteArray to(target, length);
        if (to.startsWith('/'))
            done.clear();
        pushParts(to, pending);
    }
    return done.isEmpty() ? QByteArray("/") : done;
}

int openWithoutLinks(const char* path, int flags, mode_t mode) {
    open_how how{};
    how.flags = quint64(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
    // A kernel older than 5.6 refuses a link at the last part only.
    if (fd < 0 && errno == ENOSYS)
        return ::open(path, flags | O_NOFOLLOW, mode);
    return int(fd);
}

} // namespace LinkRule
