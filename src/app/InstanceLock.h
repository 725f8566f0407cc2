#pragma once

#include "app/LockHolders.h"

#include <QString>

#include <optional>
#include <sys/types.h>

// The lock that makes one process the running instance of a settings folder: an exclusive
// advisory lock on "instance/lock" in the settings folder. Who holds it decides, as the kernel
// lists it, never the modes or owners the place shows now: modes open to others are closed
// again where the file system allows it, and the place is used. A place whose holder the table
// shows, before the exchange and again after it, as another user's process or one that has
// ended and left its descriptor to another is replaced by a fresh place that nobody else has
// ever opened, swapped in by one exchange of names; so is whatever stands at the names and is
// not a folder with a plain file in it. A holder not seen is no proof of none. The system drops
// the lock with its holder's last descriptor, so a file nobody holds is free whatever it holds.
class InstanceLock {
public:
    // The kernel's table of locks is read within the bounds of `table`.
    explicit InstanceLock(QString settingsFolder, LockHolders::Table table = {});
    ~InstanceLock(); // releases the lock
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum class Attempt {
        Taken,
        // Held by a live process of this user's or root's: the running instance.
        HeldByInstance,
        // Held by a holder not seen in the kernel's table (one on another host sharing the
        // settings folder, a line missed as the table changed, a table that cannot be read
        // whole within its bounds): taken for the running instance.
        HeldUnlisted,
        // Held by another user's process, or by one that has ended, as its own flock line in a
        // table read whole shows: takeOver() replaces it.
        HeldByStranger,
        // The file system refuses the lock itself (a network file system without locks, say).
        Refused,
        // The place cannot be made, opened or replaced in the settings folder.
        Unwritable,
        // There is no settings folder, and none can be made.
        NoSettingsFolder,
    };
    // Takes the lock without waiting. Where it holds a lock already, takes the one at the
    // lock's path in its place (the place may have been removed, moved or replaced), and keeps
    // the one it holds until then.
    Attempt tryLock();
    // Replaces the place the last try found held by a stranger, and takes the new one's lock.
    // The place taken out goes only where a reading begun after the exchange shows the stranger
    // on it again; else it is put back, and its lock tried again.
    Attempt takeOver();
    bool isLocked() const { return descriptor >= 0; }
    // Whether the file it holds is still the one at the lock's path.
    bool holdsThePlace() const;

    // The folder of the lock, where the running instance records where it listens.
    QString place() const;
    // Why the last try was refused or found no place.
    QString problem() const { return why; }

private:
    struct Identity {
        dev_t device = 0;
        ino_t node = 0;
        bool operator==(const Identity&) const = default;
    };
    static Identity identityAt(int folder, const char* name);
    static Identity identityOf(int fd);

    // One try; nothing when what it found changed under it and is to be tried again.
    std::optional<Attempt> lockOnce();
    // Why a place is replaced.
    enum class Judged { InTheWay, HeldByStranger };
    // Swaps a fresh place, its lock taken, for the place judged in the settings folder.
    std::optional<Attempt> replace(int settingsFolder, Identity judged, Judged judgedAs);
    // How a place taken out by the exchange is held now, by a reading of the table begun after
    // it; nothing where it may go.
    std::optional<Attempt> heldNow(int settingsFolder, const char* name, Judged judgedAs) const;
    // Whether the file is the one at the lock's path, reached from the settings folder.
    static bool isAtThePath(int settingsFolder, Identity file);
    // Holds the file's lock from now on, letting go of the one held before.
    void adopt(int fd);
    Attempt unwritable(const QString& path, int error);

    QString settings;
    LockHolders::Table table;
    int descriptor = -1;
    Identity held;
    // The place that the last try found held by a stranger.
    Identity judged;
    QString why;
};
