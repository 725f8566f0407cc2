#pragma once

#include <QByteArray>

#include <sys/types.h>

struct stat;

// Who could have written a file beside one of ours, as the kernel decides who may write it.
namespace FileWriters {

// Whether `user` may write the file at `path` (`info` its status): this process's user, the
// file's owner, or a user its permissions let write it, as the kernel evaluates them: the access
// ACL's named users and groups under its mask, and the mode where there is no extended ACL (the
// group's bits for a member of the file's group, the others' bits for everyone else). The user's
// groups are those the user database gives. Where the ACL cannot be read, the mode alone
// decides. The ACL is read by the path, never through a descriptor of the file: closing one
// would drop the locks the library holds on it.
bool mayWrite(uid_t user, const QByteArray& path, const struct stat& info);

} // namespace FileWriters
