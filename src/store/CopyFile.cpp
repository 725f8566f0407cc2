#include "store/CopyFile.h"

#include "store/LinkRule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names tried with a random ending before giving up: a user who fills the folder with names cannot
// guess them.
constexpr int RandomTries = 20;

QString randomEnding() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString ending = QStringLiteral("-");
    for (int i = 0; i < 6; ++i)
        ending +=
            QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
    return ending;
}

// Renames within `folder` without replacing what stands at `to`. A file system that cannot rename
// so gets a second name, after which the first goes.
bool renameWithoutReplacing(int folder, const QByteArray& from, const QByteArray& to) {
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EPERM)
        return false;
    if (::linkat(folder, from.constData(), folder, to.constData(), 0) != 0)
        return false;
    ::unlinkat(folder, from.constData(), 0);
    return true;
}

} // namespace

CopyFile::CopyFile(const QString& folderName, const QString& name)
    : folderPath(folderName), current(name),
      folder(LinkRule::openWithoutLinks(QFile::encodeName(folderName).constData(),
                                        O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    if (folder >= 0)
        fd = ::openat(folder, QFile::encodeName(name).constData(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

CopyFile::~CopyFile() {
    if (fd >= 0) {
        // Only while its name still stands for this very file.
        const QByteArray name = QFile::encodeName(current);
        struct stat own {};
        struct stat named {};
        if (!kept && ::fstat(fd, &own) == 0 &&
            ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            own.st_dev == named.st_dev && own.st_ino == named.st_ino)
            ::unlinkat(folder, name.constData(), 0);
        ::close(fd);
    }
    if (folder >= 0)
        ::close(folder);
}

QString CopyFile::keepAs(const QString& name) {
    if (fd < 0)
        return QString();
    const QString path = rename(folder, folderPath, current, name);
    if (!path.isEmpty()) {
        current = QFileInfo(path).fileName();
        kept = true;
    }
    return path;
}

QString CopyFile::rename(int folder, const QString& folderPath, const QString& from,
                         const QString& name) {
    for (int attempt = 0; attempt <= RandomTries; ++attempt) {
        const QString to = attempt == 0 ? name : name + randomEnding();
        if (renameWithoutReplacing(folder, QFile::encodeName(from), QFile::encodeName(to)))
            return QDir(folderPath).filePath(to);
        if (errno != EEXIST)
            break;
    }
    return QString();
}
