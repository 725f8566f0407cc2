#include "app/SocketAddress.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Qt keeps room for a leading and a trailing NUL in sun_path.
constexpr qsizetype Room = qsizetype(sizeof(sockaddr_un::sun_path)) - 2;
const char* const OwnDescriptors = "/proc/self/fd";
} // namespace

SocketAddress::SocketAddress(const QString& path) {
    if (QFile::encodeName(path).size() <= Room) {
        address = path;
        return;
    }
    const QFileInfo file(path);
    if (::access(OwnDescriptors, X_OK) != 0) {
        why = path + QStringLiteral(": the path is too long for a socket, and ") +
              QLatin1String(OwnDescriptors) + QStringLiteral(" cannot be used to shorten it: ") +
              QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    folder = ::open(QFile::encodeName(file.path()).constData(),
                    O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        why = file.path() + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    address = QStringLiteral("%1/%2/%3")
                  .arg(QLatin1String(OwnDescriptors), QString::number(folder), file.fileName());
}

SocketAddress::~SocketAddress() {
    if (folder >= 0)
        ::close(folder);
}
