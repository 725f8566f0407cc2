#pragma once

// Stand-ins for what a test cannot always make for real: while `foldersCannotSync` is set,
// syncing a folder fails, as on file systems that sync no folders (some network and FUSE
// mounts); while `noRoomForNewFiles` is set, a file made under a fresh name cannot be written
// to, as on a full disk. The program's own calls land on the stand-ins below, which pass every
// other call on to the system. Include it in one source file of a test program; it needs
// support/LibraryHooks.h.
#include "support/LibraryHooks.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

inline bool foldersCannotSync = false;
inline bool noRoomForNewFiles = false;

extern "C" int fsync(int fd) {
    using Sync = int (*)(int);
    static const auto sync = libraryHooks::library<Sync>("fsync");
    struct stat info {};
    if (foldersCannotSync && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    return sync(fd);
}

// Made, then found full: what was made must be removed again.
extern "C" int mkostemp(char* name, int flags) {
    using Make = int (*)(char*, int);
    static const auto make = libraryHooks::library<Make>("mkostemp");
    const int fd = make(name, flags);
    if (fd >= 0 && noRoomForNewFiles) {
        ::close(fd);
        return ::open(name, O_RDONLY | O_CLOEXEC);
    }
    return fd;
}
