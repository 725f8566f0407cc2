#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>
#include <sys/types.h>

// Who holds a lock on a file, as the kernel lists it (/proc/locks). The kernel knows, whatever
// modes or owners the file shows: a process that opened the file while others could, and holds
// it still, is listed with its process id.
//
// The table lists every lock of every user on the machine, any user can lengthen it at will,
// and it changes while it is read: the kernel hands it out a page per read, each found by its
// position in a list that may have moved since. So a line read shows a lock that was there,
// and no reading, however whole, shows that a lock is not: the verdicts rest on lines seen.
// It is read within bounds, and no further than the holder's own line.
namespace LockHolders {

// A file as the table names it.
struct File {
    // Its file system's device, as the table prints it, which is not always the one stat shows.
    dev_t device = 0;
    ino_t node = 0;
    // Whether a line on this device and node can be about no other file. Not where stat shows
    // the file another device than its file system's (btrfs subvolumes, which any user may make
    // and which number their nodes afresh; overlayfs across file systems): one device and node
    // in the table may then name files of other users'.
    bool alone = false;
};

// The file at the name in the folder, following no link, or the open file itself when the name
// is empty. Its device is learned from its mount, which no other user can shape; where that
// cannot be learned, the device stat shows stands in, and the file is not alone.
std::optional<File> fileAt(int folder, const char* name);

enum class Holder {
    // Nobody seen here: a holder on another host (a network file system), one outside this
    // view of process ids, a line missed as the table changed, a table that cannot be read or
    // is cut at a bound.
    Unlisted,
    // A live process of this user's or root's, seen on a line of its own.
    ThisUser,
    // A process of another user's, or one that has ended and left its descriptor to another,
    // seen on its own flock line in a table read to its end, with no line of this user's.
    Stranger,
};

// Where the table is read, and how much of it.
struct Table {
    QString path = QStringLiteral("/proc/locks");
    // A machine's table is a few KiB; this holds some eight thousand lines.
    qint64 maximumBytes = 512 * 1024;
    // Looked at between reads and at the end: a read the kernel holds up cannot be cut short.
    std::chrono::milliseconds maximumTime{500};
};

struct Reading {
    Holder holder = Holder::Unlisted;
    // Read to its end, within the bounds.
    bool whole = false;
    qint64 bytesRead = 0;
};

// The holder of a lock on the file, as one reading of the table shows it.
Reading read(const File& file, const Table& table = {});

} // namespace LockHolders
