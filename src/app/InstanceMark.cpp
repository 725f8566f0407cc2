#include "app/InstanceMark.h"

#include "app/NameOwner.h"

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
// Connections taken off the name per turn of the event loop: other users may connect without
// end, and the windows and the starts must still be served.
constexpr int ProbesPerTurn = 16;
// How long taking probes off the queue rests after the system refused one.
constexpr int AcceptPauseMs = 250;

// The abstract address of a name: a leading zero byte, then the name.
struct Address {
    sockaddr_un address{};
    socklen_t length = 0;
};

// A name fits the address with its leading zero byte.
bool fits(const QByteArray& name) {
    return !name.isEmpty() && size_t(name.size()) < sizeof(sockaddr_un::sun_path);
}

Address addressOf(const QByteArray& name) {
    Address out;
    out.address.sun_family = AF_UNIX;
    std::memcpy(out.address.sun_path + 1, name.constData(), size_t(name.size()));
    out.length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    return out;
}

int newSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// A new socket on which `call` (bind or connect) to the name worked: its descriptor, or -1
// with errno saying why not.
template <typename Call> int socketThat(Call call, const Address& address) {
    const int fd = newSocket();
    if (fd < 0)
        return -1;
    if (call(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

uid_t peerOf(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 ? peer.uid : uid_t(-1);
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

QByteArray InstanceMark::nameFor(const QString& settingsFolder) {
    if (settingsFolder.isEmpty())
        return QByteArray();
    const QByteArray digest =
        QCryptographicHash::hash(settingsFolder.toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    return "pellwick-" + QByteArray::number(qulonglong(::geteuid())) + '-' + digest;
}

InstanceMark::Outcome InstanceMark::take(const QByteArray& name) {
    if (!fits(name))
        return Outcome::Unavailable;
    if (holds(name))
        return Outcome::Taken;
    const Address address = addressOf(name);
    // A holder that lets go between the bind and the look is gone: bind again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = socketThat(::bind, address);
        if (fd >= 0) {
            release();
            descriptor = fd;
            heldName = name;
            instanceFoundAt.clear();
            return Outcome::Taken;
        }
        if (errno != EADDRINUSE)
            return Outcome::Unavailable;
        switch (NameOwner::of(name)) {
        case NameOwner::Owner::Nobody:
            continue;
        case NameOwner::Owner::ThisUser:
            return Outcome::HeldByThisUser;
        case NameOwner::Owner::AnotherUser:
            return Outcome::Unavailable;
        case NameOwner::Owner::Unknown:
            return askByConnecting(name);
        }
    }
    return Outcome::Unavailable;
}

int InstanceMark::connectIfThisUsers(const QByteArray& name) {
    if (!fits(name)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = socketThat(::connect, addressOf(name));
    if (fd < 0)
        return -1;
    // The listener's credentials, as they were when it listened.
    if (peerOf(fd) != ::geteuid()) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

InstanceMark::Outcome InstanceMark::askByConnecting(const QByteArray& name) {
    if (instanceFoundAt == name)
        return Outcome::HeldByThisUser; // bound still: the bind above failed
    // Refused (bound, not listening) or a full queue: whose it is cannot be told.
    const int probe = connectIfThisUsers(name);
    if (probe < 0)
        return Outcome::Unavailable;
    ::close(probe);
    instanceFoundAt = name;
    return Outcome::HeldByThisUser;
}

bool InstanceMark::serve(const QByteArray& answer) {
    told = answer;
    if (descriptor < 0)
        return false;
    if (notifier)
        return true;
    if (::listen(descriptor, Backlog) != 0) {
        release();
        return false;
    }
    notifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [this] { acceptProbes(); });
    return true;
}

void InstanceMark::release() {
    acceptPause.stop();
    notifier.reset();
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
    heldName.clear();
}

void InstanceMark::acceptProbes() {
    for (int taken = 0; taken < ProbesPerTurn;) {
        const int probe = ::accept4(descriptor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (probe < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                notifier->setEnabled(false);
                acceptPause.start();
            }
            return;
        }
        ++taken;
        // Where it listens is said only to this user's starts; the answer fits the fresh
        // connection's buffer, so the send never waits.
        if (peerOf(probe) == ::geteuid()) {
            [[maybe_unused]] const ssize_t sent =
                ::send(probe, told.constData(), size_t(told.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        ::close(probe);
    }
    // More may wait: the notifier reports them again on the next turn.
}
