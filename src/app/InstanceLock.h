#pragma once

#include <QString>

#include <optional>

// The lock that makes one process the running instance of a settings folder: an exclusive
// advisory lock on a file that only this user could ever have opened. It lives in a place of
// its own in the settings folder, a folder that Pellwick makes closed to others; whatever is
// found at a place open to others in any way (a read descriptor is enough to lock a file) or
// owned by another user is set aside, never used or removed, and the next of a fixed row of
// names is tried, so that starts at the same moment agree on one place. The system drops the
// lock with its holder's last descriptor, so a file nobody holds is stale whatever it holds.
class InstanceLock {
public:
    explicit InstanceLock(QString settingsFolder);
    ~InstanceLock(); // releases the lock
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum class Attempt {
        Taken,
        // A live process holds it: the running instance.
        HeldElsewhere,
        // The file system refuses the lock itself (a network file system without locks, say),
        // or every place is another user's or open to others; problem() says why.
        Refused,
        // No place can be made or opened (the settings folder cannot be made or written).
        NoPlace,
    };
    // Takes the lock without waiting.
    Attempt tryLock();
    bool isLocked() const { return descriptor >= 0; }
    void unlock();

    // The folder of the lock found by the last try (taken or held elsewhere); empty without.
    QString place() const { return placePath; }
    QString problem() const { return why; }

private:
    // The names of the places, in the order every start tries them, and of the file.
    static QString placeName(int index);
    static constexpr int PlacesToTry = 10;
    static constexpr const char* FileName = "lock";

    enum class Found { Fit, SetAside, Missing, Unusable };
    // Opens the place at the index, making it when missing, into `folder`.
    Found openPlace(int index, int& folder);
    // Opens the lock file in the place, making it when missing, into `file`.
    Found openFile(int folder, int& file);
    // Locks the file at the place of the index; nothing when the place is set aside.
    std::optional<Attempt> lockAt(int index);

    QString settings;
    QString placePath;
    int descriptor = -1;
    QString why;
};
