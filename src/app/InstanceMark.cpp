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

// Probes of starts at the same moment, and of starts that came while the instance was stopped
// or busy, wait here until the instance's event loop takes them. The system bounds it further
// (net.core.somaxconn).
constexpr int Backlog = 4096;
// How long taking probes off the queue rests after the system refused one.
constexpr int AcceptPauseMs = 250;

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

// Binds a new socket to the name: its descriptor, or -1 with errno saying why not.
int bindTo(const Address& address) {
    const int fd = newSocket();
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

enum class Holder { ThisUser, SomebodyElse, CannotTell };

// Whose the name is: a connection to it tells its holder's credentials without a word being
// sent. A full queue refuses the connection and tells nothing.
Holder holderOf(const Address& address) {
    const int probe = newSocket();
    if (probe < 0)
        return Holder::CannotTell;
    const sockaddr* to = reinterpret_cast<const sockaddr*>(&address.address);
    Holder holder = Holder::SomebodyElse;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::connect(probe, to, address.length) != 0)
        holder = errno == EAGAIN || errno == EWOULDBLOCK ? Holder::CannotTell : holder;
    else if (::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
             peer.uid == ::geteuid())
        holder = Holder::ThisUser;
    ::close(probe);
    return holder;
}

} // namespace

InstanceMark::InstanceMark() {
    acceptPause.setSingleShot(true);
    acceptPause.setInterval(AcceptPauseMs);
    QObject::connect(&acceptPause, &QTimer::timeout, &acceptPause, [this] {
        if (notifier)
            notifier->setEnabled(true);
    });
}

InstanceMark::~InstanceMark() {
    release();
}

InstanceMark::Outcome InstanceMark::take(const QString& folder) {
    const Address address = addressFor(folder);
    const int fd = bindTo(address);
    if (fd < 0) {
        if (errno != EADDRINUSE)
            return Outcome::Unavailable;
        if (instanceFoundFor == folder)
            return Outcome::HeldByAnInstance;
        switch (holderOf(address)) {
        case Holder::ThisUser:
            instanceFoundFor = folder;
            return Outcome::HeldByAnInstance;
        case Holder::CannotTell:
            return Outcome::HeldByAnInstance;
        case Holder::SomebodyElse:
            return Outcome::Unavailable;
        }
    }
    if (::listen(fd, Backlog) != 0) {
        ::close(fd);
        return Outcome::Unavailable;
    }
    release();
    descriptor = fd;
    heldFor = folder;
    instanceFoundFor.clear();
    notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [this] { acceptProbes(); });
    return Outcome::Taken;
}

bool InstanceMark::stillHeldByTheInstance(const QString& folder) {
    if (instanceFoundFor != folder)
        return false;
    const int fd = bindTo(addressFor(folder));
    if (fd < 0)
        return true; // bound still, or the system cannot tell: not free either way
    // The instance has gone: the name is free for whoever takes the lock now.
    ::close(fd);
    instanceFoundFor.clear();
    return false;
}

void InstanceMark::release() {
    acceptPause.stop();
    notifier.reset();
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
    heldFor.clear();
}

void InstanceMark::acceptProbes() {
    while (true) {
        const int probe = ::accept4(descriptor, nullptr, nullptr, SOCK_CLOEXEC);
        if (probe >= 0) {
            ::close(probe);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            notifier->setEnabled(false);
            acceptPause.start();
        }
        return;
    }
}
