#pragma once

#include <QByteArray>

#include <optional>

// Resolves the links on a path as the kernel follows them, with the kernel's rule for links in
// shared folders applied whatever the machine's fs.protected_symlinks says: a link in a sticky
// folder that others may write is followed only when it is this user's or the folder owner's.
// Another user could otherwise point a name in /tmp at any file of this user's.
namespace LinkRule {

// The absolute path with "." and ".." taken out and no link left on it; a part that does not
// exist yet is kept as given. Nothing when a link on the way is one the rule refuses, or links
// lead round in a loop.
std::optional<QByteArray> resolve(const QByteArray& path);

} // namespace LinkRule
