#pragma once

// Calls into the system that the instance tests count, or make fail, or answer as a file
// system of another kind would; all of them reach the system as before otherwise. Defined
// here, they stand in for the C library's in the test program and in Qt: include this in one
// source file of a test program (support/InstanceTest.h does).
#include <QByteArray>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Somebody else: the user id nobody has.
inline constexpr uid_t OtherUser = 65534;

namespace SystemCalls {
// Local stream sockets made (a server that listens makes one each time it tries).
inline std::atomic<int> localSockets{0};
// While set, no folder can be watched (as when the user's inotify watches are used up).
inline std::atomic<bool> watchesRefused{false};
// While set, no local stream socket can be made (as when no descriptor is left).
inline std::atomic<bool> localSocketsRefused{false};
// While set, the file system refuses every lock (as a network file system without locks).
inline std::atomic<bool> locksRefused{false};
// The folder whose file system the two below stand for; set before either.
inline QByteArray standInFolder;
// While set, that file system is read-only: nothing is made or opened for writing there.
inline std::atomic<bool> readOnly{false};
// While set, that file system shows every file and folder open to others and as another
// user's, and changes of mode are taken without effect (a home shared without Unix modes and
// owners).
inline std::atomic<bool> modesFaked{false};
// While set, no file system exchanges two names in one step (as some network file systems).
inline std::atomic<bool> exchangeRefused{false};
// Run once, right before the next exchange of two names: what another process does meanwhile.
inline std::function<void()> beforeExchange;

template <typename Function> inline Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Whether the path, taken from the folder of the descriptor, lies in the stand-in's folder.
inline bool standsIn(int folder, const char* path) {
    QByteArray full = path ? QByteArray(path) : QByteArray();
    if (!full.startsWith('/')) {
        char at[4096] = {};
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(folder);
        if (::readlink(link.constData(), at, sizeof at - 1) <= 0)
            return false;
        full = QByteArray(at) + (full.isEmpty() ? "" : "/" + full);
    }
    return !standInFolder.isEmpty() &&
           (full == standInFolder || full.startsWith(standInFolder + '/'));
}
} // namespace SystemCalls

extern "C" int openat(int folder, const char* path, int flags, ...) {
    using OpenAt = int (*)(int, const char*, int, ...);
    static const OpenAt system = SystemCalls::next<OpenAt>("openat");
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, int));
        va_end(arguments);
    }
    if (SystemCalls::readOnly && (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0 &&
        SystemCalls::standsIn(folder, path)) {
        errno = EROFS;
        return -1;
    }
    return system(folder, path, flags, mode);
}

extern "C" int mkdirat(int folder, const char* path, mode_t mode) noexcept {
    using MakeAt = int (*)(int, const char*, mode_t);
    static const MakeAt system = SystemCalls::next<MakeAt>("mkdirat");
    if (SystemCalls::readOnly && SystemCalls::standsIn(folder, path)) {
        struct stat info {};
        errno = ::fstatat(folder, path, &info, AT_SYMLINK_NOFOLLOW) == 0 ? EEXIST : EROFS;
        return -1;
    }
    return system(folder, path, mode);
}

extern "C" int renameat2(int from, const char* oldName, int to, const char* newName,
                         unsigned int flags) noexcept {
    using Rename = int (*)(int, const char*, int, const char*, unsigned int);
    static const Rename system = SystemCalls::next<Rename>("renameat2");
    if (SystemCalls::exchangeRefused && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    if ((flags & RENAME_EXCHANGE) != 0 && SystemCalls::beforeExchange)
        std::exchange(SystemCalls::beforeExchange, nullptr)();
    return system(from, oldName, to, newName, flags);
}

extern "C" int fstat(int fd, struct stat* info) noexcept {
    using Stat = int (*)(int, struct stat*);
    static const Stat system = SystemCalls::next<Stat>("fstat");
    const int done = system(fd, info);
    if (done == 0 && SystemCalls::modesFaked && SystemCalls::standsIn(fd, nullptr)) {
        info->st_mode |= S_ISDIR(info->st_mode) ? 0755 : 0644;
        info->st_uid = OtherUser;
    }
    return done;
}

extern "C" int fchmod(int fd, mode_t mode) noexcept {
    using Change = int (*)(int, mode_t);
    static const Change system = SystemCalls::next<Change>("fchmod");
    if (SystemCalls::modesFaked && SystemCalls::standsIn(fd, nullptr))
        return 0;
    return system(fd, mode);
}

extern "C" int socket(int domain, int type, int protocol) noexcept {
    using Socket = int (*)(int, int, int);
    static const Socket system = SystemCalls::next<Socket>("socket");
    if (domain == AF_UNIX && (type & 0xf) == SOCK_STREAM) {
        ++SystemCalls::localSockets;
        if (SystemCalls::localSocketsRefused) {
            errno = EMFILE;
            return -1;
        }
    }
    return system(domain, type, protocol);
}

extern "C" int flock(int fd, int operation) noexcept {
    using Flock = int (*)(int, int);
    static const Flock system = SystemCalls::next<Flock>("flock");
    if (SystemCalls::locksRefused) {
        errno = ENOLCK;
        return -1;
    }
    return system(fd, operation);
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
