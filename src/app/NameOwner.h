#pragma once

#include <QByteArray>

// Whose a name in the abstract socket namespace is, learnt from the kernel's socket
// diagnostics without connecting to it. A connection would tell the holder's credentials too,
// but it waits on the holder's queue: a full queue, or one that another user keeps full,
// would tell nothing, and every question would leave a connection that a stopped holder
// never takes.
namespace NameOwner {

enum class Owner {
    // Nothing holds it (any more).
    Nobody,
    ThisUser,
    AnotherUser,
    // The system gives no way to tell (no socket diagnostics, or none with the owner).
    Unknown,
};

// The name as bound, without the leading zero byte.
Owner of(const QByteArray& name);

} // namespace NameOwner
