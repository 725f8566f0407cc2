#pragma once

#include <QString>

// The folder that holds the running instance's socket. It must belong to the user and be
// closed to everybody else: whoever can write there could listen in the instance's place and
// take the documents of later starts. Only the instance needs one; a later start reads where
// the instance listens from its record.
namespace SocketFolder {

// What finding the folder gave: the folder, or why there is none.
struct Found {
    QString path;
    QString problem;
};

// The runtime folder (XDG_RUNTIME_DIR) when it is a folder of this user's closed to others.
// Otherwise a folder with a random name in the user's cache folder, made closed to others: the
// earlier one, named by the instance before, while it is still this user's and private (made
// again when it was removed), so that such folders do not pile up; else a new one. Nobody can
// take its name beforehand.
Found find(const QString& earlier);

// The runtime folder when it is fit for the socket; empty otherwise.
QString runtimeFolder();

// Whether the path is a folder (not a link to one) that this user owns and nobody else may
// enter.
bool isPrivateFolder(const QString& path);

} // namespace SocketFolder
