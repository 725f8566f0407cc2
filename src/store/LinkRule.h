#pragma once

#include <QByteArray>

#include <sys/types.h>

// Resolves the links on a path as the kernel follows them, with the kernel's rule for links in
// shared folders applied whatever the machine's fs.protected_symlinks says: a link in a sticky
// folder that others may write is followed only when it is this user's or the folder owner's.
// Another user could otherwise point a name in /tmp at any file of this user's.
namespace LinkRule {

// Why a path could not be resolved.
enum class Failure {
    None,
    // A link in a shared sticky folder that is neither this user's nor the folder owner's.
    SharedFolderLink,
    // Links lead round in a loop, or more of them than the kernel follows on one path.
    Loop,
    // A link whose target cannot be read.
    UnreadableLink,
    // The working folder a relative path starts from is gone.
    FolderGone,
};

struct Resolution {
    // The absolute path with "." and ".." taken out and no link left on it; a part that does not
    // exist yet is kept as given. Empty where it failed.
    QByteArray path;
    Failure failure = Failure::None;
    bool resolved() const { return failure == Failure::None; }
};

Resolution resolve(const QByteArray& path);

// Opens `path` as open(2) does, but fails (ELOOP) where any part of it is a link: a path that
// resolve() gave has none, so one met here came since, and is not followed. Where a sandbox
// refuses the newer call that does this in one step (ENOSYS, or EPERM where a call naming no
// file of ours is refused too), every later open of the run walks the path one part at a time,
// none followed, with the same outcome. Never waits for a pipe's other end when given
// O_NONBLOCK.
int openWithoutLinks(const char* path, int flags, mode_t mode = 0);

} // namespace LinkRule
