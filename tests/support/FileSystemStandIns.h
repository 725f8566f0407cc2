#pragma once

// A stand-in for what a test cannot always make for real: while `foldersCannotSync` is set,
// syncing a folder fails, as on file systems that sync no folders (some network and FUSE
// mounts). And a moment no check from outside can see: `beforeNextFileSync` runs once, before
// the next sync of a plain file. The program's own calls land on the stand-in below, which
// passes every other call on to the system. Include it in one source file of a test program; it
// needs support/LibraryHooks.h.
#include "support/LibraryHooks.h"

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

inline bool foldersCannotSync = false;
inline std::function<void()> beforeNextFileSync;

extern "C" int fsync(int fd) {
    using Sync = int (*)(int);
    static const auto sync = libraryHooks::library<Sync>("fsync");
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && beforeNextFileSync)
        std::exchange(beforeNextFileSync, {})();
    if (foldersCannotSync && S_ISDIR(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    return sync(fd);
}
