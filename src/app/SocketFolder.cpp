#include "app/SocketFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace SocketFolder {

namespace {

constexpr mode_t OthersBits = S_IRWXG | S_IRWXO;
// The name of such a folder in the cache folder, before its random part.
const QLatin1String NamePrefix("pellwick-");

QString cacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

// The earlier folder when it is one of ours in the cache folder and still private, made again
// where it was removed.
bool reusable(const QString& earlier, const QString& cache) {
    if (earlier.isEmpty() || !QDir::isAbsolutePath(earlier))
        return false;
    const QFileInfo folder(QDir::cleanPath(earlier));
    if (folder.path() != QDir::cleanPath(cache) || !folder.fileName().startsWith(NamePrefix))
        return false;
    ::mkdir(QFile::encodeName(folder.filePath()).constData(), S_IRWXU);
    return isPrivateFolder(folder.filePath());
}

} // namespace

bool isPrivateFolder(const QString& path) {
    struct stat info {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & OthersBits) == 0;
}

QString runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime) ? QDir::cleanPath(runtime)
                                                                     : QString();
}

Found find(const QString& earlier) {
    const QString runtime = runtimeFolder();
    if (!runtime.isEmpty())
        return {runtime, QString()};

    const QString cache = cacheFolder();
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return {QString(), QStringLiteral("There is no cache folder to keep it in.")};
    if (reusable(earlier, cache))
        return {QDir::cleanPath(earlier), QString()};
    // mkdtemp makes it closed to others under a name nobody held.
    QByteArray name = QFile::encodeName(QDir(cache).filePath(NamePrefix + "XXXXXX"));
    if (!::mkdtemp(name.data()))
        return {QString(),
                cache + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno))};
    const QString made = QFile::decodeName(name);
    if (!isPrivateFolder(made)) {
        // A file system that shows it open (or another's) is tried again later: not one more
        // folder each time.
        ::rmdir(name.constData());
        return {QString(), made + QStringLiteral(" is shown open to other users")};
    }
    return {made, QString()};
}

} // namespace SocketFolder
