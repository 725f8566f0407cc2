/*
 * Takes a non-blocking exclusive flock on a descriptor of the settings folder itself and keeps
 * that descriptor open while the lock is held; unlock() closes it, which releases the lock.
 */
#include "app/SettingsFolderLock.h"

#include "app/InstanceFolder.h"
#include "store/SettingsFiles.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SettingsFolderLock::Attempt SettingsFolderLock::tryLock() {
    if (isLocked())
        return Attempt::Taken;
    if (!SettingsFiles::makeFolder(folder) || !InstanceFolder::isPrivateFolder(folder))
        return Attempt::Unavailable;
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Attempt::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Only EWOULDBLOCK means another holder; any other failure counts as a folder that cannot
        // be locked.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Attempt::HeldElsewhere : Attempt::Unavailable;
    }
    descriptor = fd;
    return Attempt::Taken;
}

void SettingsFolderLock::unlock() {
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}
