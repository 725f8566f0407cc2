#pragma once

#include <QString>

#include <utility>

// An exclusive lock on the settings folder itself, held by the running instance for its whole
// life. The folder is this user's and closed to others, so no other user can hold it, whatever
// they do with the instance's name: two starts that would use the same settings files never
// both run, whatever runtime folder each finds. The lock goes with the instance's descriptor;
// nothing is written into the folder.
class SettingsFolderLock {
public:
    explicit SettingsFolderLock(QString folder) : folder(std::move(folder)) {}
    ~SettingsFolderLock() { unlock(); }
    SettingsFolderLock(const SettingsFolderLock&) = delete;
    SettingsFolderLock& operator=(const SettingsFolderLock&) = delete;

    enum class Attempt {
        Taken,
        // Another process of this user holds it: an instance runs.
        HeldElsewhere,
        // The folder cannot be made, is not the user's own, or cannot be locked (a file system
        // without locks): the instance's other locks decide, as they did before.
        Unavailable,
    };
    // Takes the lock without waiting, making the folder (closed to others) when it is missing.
    Attempt tryLock();
    bool isLocked() const { return descriptor >= 0; }
    void unlock();

private:
    QString folder;
    int descriptor = -1;
};
