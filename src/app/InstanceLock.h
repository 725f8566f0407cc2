#pragma once

#include <QString>

// The lock that makes one process the running instance: a file in the instance folder with
// an exclusive advisory lock on it. The system drops the lock with its holder's last
// descriptor, so a lock that nobody holds is stale whatever the file holds: empty, garbage,
// the process id of a process that has gone. Something else at the path (a link, a folder,
// a pipe, another user's file) is removed, never written through. The file carries the
// sticky bit, so that the runtime folder's clean-up spares it, and stays when the lock is
// released.
class InstanceLock {
public:
    explicit InstanceLock(QString path);
    ~InstanceLock(); // releases the lock
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum class Attempt {
        Taken,
        // A live process holds it.
        HeldElsewhere,
        // The path cannot be made a lock file; problem() says why.
        Unusable,
    };
    // Takes the lock without waiting.
    Attempt tryLock();
    bool isLocked() const { return descriptor >= 0; }
    void unlock();

    // Whether the file at the path is still the one locked here: flock holds a file, not its
    // name, so a lock file removed or replaced under its holder locks nothing for others.
    bool holdsPath() const;
    // Locks whatever now stands at the path (made anew when missing), which may be another
    // path than before; the lock held so far is let go only once that has worked.
    Attempt takeBack(const QString& path);

    QString path() const { return filePath; }
    QString problem() const { return why; }

private:
    // Removes what stands at the path in place of a lock file; false when it cannot (errno
    // says why).
    bool clearPath();

    QString filePath;
    int descriptor = -1;
    QString why;
};
