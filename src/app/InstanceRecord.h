#pragma once

#include <QString>

// Where the running instance listens, recorded by it beside its lock: the host it runs on and
// its socket's path. A later start that finds the lock held reads it there, and only there,
// at every try. Written beside and renamed, so a reader finds the old record or the new one,
// never part of one; a quitting instance leaves it (its restarted successor's would go too).
namespace InstanceRecord {

struct Entry {
    QString host;
    QString socketPath;
};

// Writes the record into the place. False when it cannot (a full disk): the record is removed
// then, the instance runs on, and starts look for the socket where they would put it
// themselves.
bool write(const QString& place, const QString& socketPath);
// The record in the place; empty when there is none yet, or none that can be read, or one
// that another user made (a place once open to others).
Entry read(const QString& place);
// Whether the record in the place names this host and the socket, whoever it shows as its
// owner (a file system may show every file as another's): what is there is not written again.
bool says(const QString& place, const QString& socketPath);

// The name of the host this process runs on.
QString thisHost();

} // namespace InstanceRecord
