/*
 * Picks the folder for the instance's socket: the runtime folder when isPrivateFolder accepts it,
 * else the first of up to ten names in the cache folder that makePrivate can make or bring to
 * owner-only access. Both checks use lstat, so a link at the name is never taken for a folder.
 */
#include "app/InstanceFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace InstanceFolder {

namespace {

constexpr int NamesToTry = 10;
constexpr mode_t OthersBits = S_IRWXG | S_IRWXO;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes the folder when it is missing, then makes sure it is a folder of this user's and
// closes it to others when it was open. Empty when the folder is fit for use, else why not.
QString makePrivate(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // Made with owner-only access; an entry already there is let through and judged by the checks
    // below.
    if (::mkdir(name.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return path + QStringLiteral(": ") + systemError(errno);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return path + QStringLiteral(": ") + systemError(errno);
    if (!S_ISDIR(info.st_mode))
        return path + QStringLiteral(" is not a folder");
    if (info.st_uid != ::geteuid())
        return path + QStringLiteral(" belongs to another user");
    // Open group or other bits are cleared by setting the mode to owner-only; a folder already
    // closed is left as it is.
    if ((info.st_mode & OthersBits) != 0 && ::chmod(name.constData(), S_IRWXU) != 0)
        return path + QStringLiteral(": ") + systemError(errno);
    return QString();
}

} // namespace

bool isPrivateFolder(const QString& path) {
    struct stat info {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & OthersBits) == 0;
}

Found find() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return {QDir::cleanPath(runtime), QString()};

    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return {QString(), QStringLiteral("There is no cache folder to keep it in.")};
    QString problem;
    // i = 1 tries "pellwick-runtime", i = 2 to 10 try "pellwick-runtime-2" to
    // "pellwick-runtime-10"; when all fail, the last name's problem is returned.
    for (int i = 1; i <= NamesToTry; ++i) {
        const QString path =
            QDir(cache).filePath(i == 1 ? QStringLiteral("pellwick-runtime")
                                        : QStringLiteral("pellwick-runtime-%1").arg(i));
        problem = makePrivate(path);
        if (problem.isEmpty())
            return {path, QString()};
    }
    return {QString(), problem};
}

} // namespace InstanceFolder
