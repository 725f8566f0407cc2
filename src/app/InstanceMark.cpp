#include "app/InstanceMark.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QSocketNotifier>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Probes of starts at the same moment wait here until the instance's event loop takes them.
constexpr int Backlog = 64;

// The abstract address for the folder: a leading zero byte, then a name that fits whatever
// the folder's length.
struct Address {
    sockaddr_un address{};
    socklen_t length = 0;
};

Address addressFor(const QString& folder) {
    const QByteArray digest =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    const QByteArray name =
        "pellwick-" + QByteArray::number(qulonglong(::geteuid())) + '-' + digest;
    Address out;
    out.address.sun_family = AF_UNIX;
    std::memcpy(out.address.sun_path + 1, name.constData(), size_t(name.size()));
    out.length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    return out;
}

int newSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// Whether the name's holder is a live process of this user: a connection to it tells its
// holder's credentials without a word being sent.
bool heldByThisUser(const Address& address) {
    const int probe = newSocket();
    if (probe < 0)
        return false;
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool ours = ::connect(probe, reinterpret_cast<const sockaddr*>(&address.address),
                                address.length) == 0 &&
                      ::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
                      peer.uid == ::geteuid();
    ::close(probe);
    return ours;
}

} // namespace

InstanceMark::InstanceMark() = default;

InstanceMark::~InstanceMark() {
    release();
}

InstanceMark::Outcome InstanceMark::take(const QString& folder) {
    const Address address = addressFor(folder);
    const int fd = newSocket();
    if (fd < 0)
        return Outcome::Unavailable;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EADDRINUSE && heldByThisUser(address))
            return Outcome::HeldByAnInstance;
        return Outcome::Unavailable;
    }
    if (::listen(fd, Backlog) != 0) {
        ::close(fd);
        return Outcome::Unavailable;
    }
    release();
    descriptor = fd;
    notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [this] { acceptProbes(); });
    return Outcome::Taken;
}

void InstanceMark::release() {
    notifier.reset();
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

void InstanceMark::acceptProbes() {
    while (true) {
        const int probe = ::accept4(descriptor, nullptr, nullptr, SOCK_CLOEXEC);
        if (probe < 0)
            return;
        ::close(probe);
    }
}
