#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <sys/types.h>

// Who holds a lock on a file, as the kernel lists it (/proc/locks). The kernel knows, whatever
// modes or owners the file shows: a process that opened the file while others could, and holds
// it still, is listed with its process id.
//
// The table lists every lock of every user on the machine, and any user can lengthen it at
// will; the kernel hands it out a page per read, walking it from its start at each one. So it
// is read within bounds, and no further than the holder's own line: a table cut short names
// nobody else.
namespace LockHolders {

enum class Holder {
    // Nobody the kernel lists here: a holder on another host (a network file system), or a
    // table that cannot be read, or one cut at a bound before the holder's own line.
    Unlisted,
    // A live process of this user's or root's.
    ThisUser,
    // A process of another user's, or one that has ended and left its descriptor to another;
    // only ever found in a table read to its end.
    Stranger,
};

// Where the table is read, and how much of it.
struct Table {
    QString path = QStringLiteral("/proc/locks");
    // A machine's table is a few KiB; this holds some eight thousand lines.
    qint64 maximumBytes = 512 * 1024;
    // Looked at between reads: a read the kernel holds up cannot be cut short.
    std::chrono::milliseconds maximumTime{500};
};

struct Reading {
    Holder holder = Holder::Unlisted;
    // Read to its end, within the bounds.
    bool whole = false;
    qint64 bytesRead = 0;
};

// The holder of a lock on the file with this device and node.
Reading read(dev_t device, ino_t node, const Table& table = {});

} // namespace LockHolders
