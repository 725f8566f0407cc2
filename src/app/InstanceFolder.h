#pragma once

#include <QString>

// The folder that holds the running instance's socket. It must belong to the user and be
// closed to everybody else: whoever can write there could listen in the instance's place and
// take the documents of later starts.
namespace InstanceFolder {

// What finding the folder gave: the folder, or why there is none.
struct Found {
    QString path;
    QString problem;
};

// The runtime folder (XDG_RUNTIME_DIR) when it is a folder of this user's closed to others.
// Otherwise a folder of the user's own in the user's cache folder ("pellwick-runtime"),
// made with owner-only access when missing and closed to others when it was not; when that
// name is taken by something that is not such a folder (another user's, a file, a link),
// the next of a fixed row of names. Every start walks the same row and so finds the same
// folder.
Found find();

// Whether the path is a folder (not a link to one) that this user owns and nobody else may
// enter.
bool isPrivateFolder(const QString& path);

} // namespace InstanceFolder
