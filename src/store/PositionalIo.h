#pragma once

#include <QtGlobal>

#include <cerrno>
#include <unistd.h>

// Reads or writes `length` bytes at offset `at` of a descriptor, going on after an interrupted
// or short call. Returns how many bytes it moved (fewer at the end of a file, or where a write
// moved nothing), or -1 when a call failed (errno says why).
namespace PositionalIo {

template <typename Call, typename Bytes>
qint64 transfer(Call call, int fd, Bytes* bytes, qint64 length, qint64 at) {
    qint64 done = 0;
    while (done < length) {
        const ssize_t moved = call(fd, bytes + done, size_t(length - done), off_t(at + done));
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0)
            return -1;
        if (moved == 0)
            break;
        done += moved;
    }
    return done;
}

inline qint64 readAt(int fd, char* into, qint64 length, qint64 at) {
    return transfer(::pread, fd, into, length, at);
}

inline qint64 writeAt(int fd, const char* from, qint64 length, qint64 at) {
    return transfer(::pwrite, fd, from, length, at);
}

} // namespace PositionalIo
