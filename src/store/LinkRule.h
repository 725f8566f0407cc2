#pragma once

#include <QByteArray>

#include <optional>

#include <sys/types.h>

// Resolves the links on a path as the kernel follows them, with the kernel's rule for links in
// shared folders applied whatever the machine's fs.protected_symlinks says: a link in a sticky
// folder that others may write is followed only when it is this user's or the folder owner's.
// Another user could otherwise point a name in /tmp at any file of this user's.
namespace LinkRule {

// The absolute path with "." and ".." taken out and no link left on it; a part that does not
// exist yet is kept as given. Nothing when a link on the way is one the rule refuses, or links
// lead round in a loop.
std::optional<QByteArray> resolve(const QByteArray& path);

// Opens `path` as open(2) does, but fails (ELOOP) where any part of it is a link: a path that
// resolve() gave has none, so one met here came since, and is not followed.
int openWithoutLinks(const char* path, int flags, mode_t mode = 0);

} // namespace LinkRule
