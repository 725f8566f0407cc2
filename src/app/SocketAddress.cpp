/*
 * Turns a socket file's path into an address AF_UNIX can take. A path that fits is used as it is;
 * a longer one becomes its file name under a descriptor of its folder, opened here and held until
 * destruction. fill copies that name into a sockaddr_un, and answers makes one non-blocking
 * connect with it.
 */
#include "app/SocketAddress.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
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
    // Checked first: without a searchable descriptor folder, the short name would not resolve.
    if (::access(OwnDescriptors, X_OK) != 0) {
        why = path + QStringLiteral(": the path is too long for a socket, and ") +
              QLatin1String(OwnDescriptors) + QStringLiteral(" cannot be used to shorten it: ") +
              QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    // O_PATH only references the folder, and O_NOFOLLOW refuses a link standing in its place.
    folder = ::open(QFile::encodeName(file.path()).constData(),
                    O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        why = file.path() + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    address = QStringLiteral("%1/%2/%3")
                  .arg(QLatin1String(OwnDescriptors), QString::number(folder), file.fileName());
}

bool SocketAddress::fill(sockaddr_un& at) const {
    const QByteArray bytes = QFile::encodeName(address);
    if (bytes.isEmpty() || size_t(bytes.size()) >= sizeof at.sun_path)
        return false;
    // Zeroing first leaves a terminating NUL, since the check above keeps at least one byte free.
    at = sockaddr_un{};
    at.sun_family = AF_UNIX;
    std::memcpy(at.sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

bool SocketAddress::answers(const QString& path) {
    const SocketAddress address(path);
    sockaddr_un at{};
    if (!address.fill(at))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return true; // nothing known: taken for alive, so nothing is removed
    // EAGAIN means the listener's queue is full, which still counts as alive; EINPROGRESS and
    // EINTR mean a connection under way.
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 ||
                           errno == EAGAIN || errno == EINPROGRESS || errno == EINTR;
    ::close(fd);
    return connected;
}

SocketAddress::~SocketAddress() {
    // Closing it makes the /proc/self/fd name stop resolving.
    if (folder >= 0)
        ::close(folder);
}
