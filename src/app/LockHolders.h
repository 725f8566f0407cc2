#pragma once

#include <sys/types.h>

// Who holds a lock on a file, as the kernel lists it (/proc/locks). The kernel knows, whatever
// modes or owners the file shows: a process that opened the file while others could, and holds
// it still, is listed with its process id.
namespace LockHolders {

enum class Holder {
    // Nobody the kernel lists here: a holder on another host (a network file system), or a list
    // that cannot be read.
    Unlisted,
    // A live process of this user's or root's.
    ThisUser,
    // A process of another user's, or one that has ended and left its descriptor to another.
    Stranger,
};

// The holder of a lock on the file with this device and node.
Holder of(dev_t device, ino_t node);

} // namespace LockHolders
