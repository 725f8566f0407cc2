#include "app/InstanceServer.h"

#include "app/SocketAddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(instanceLog)

namespace {
// Room for a burst of starts at once; a start that finds no room tries again.
constexpr int Backlog = 128;
// What one connection's socket holds before it is read; the rest waits in the system.
constexpr qint64 ReadChunk = 64 * 1024;

QString systemError(const QString& path, int error) {
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

// An empty argument names no file, relative to nothing: it is taken, and reported as it opens,
// as a first start reports it.
bool allFullPaths(const QStringList& paths) {
    return std::all_of(paths.cbegin(), paths.cend(), [](const QString& path) {
        return path.isEmpty() || path.startsWith(QLatin1Char('/'));
    });
}
} // namespace

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), server(this) {
    server.setMaxPendingConnections(Backlog);
    connect(&server, &QLocalServer::newConnection, this, &InstanceServer::acceptConnections);
}

InstanceServer::~InstanceServer() {
    close();
    // Answered connections still closing must not reach back into this object.
    const QList<QLocalSocket*> open = server.findChildren<QLocalSocket*>();
    for (QLocalSocket* socket : open)
        socket->disconnect(this);
}

bool InstanceServer::listen(const QString& socketPath) {
    close();
    error.clear();
    path = socketPath;
    const QFileInfo file(path);
    fileName = QFile::encodeName(file.fileName());
    folder = ::open(QFile::encodeName(file.path()).constData(),
                    O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        error = systemError(file.path(), errno);
        return false;
    }
    const int fd = bindBeside();
    if (fd < 0) {
        close();
        return false;
    }
    if (!server.listen(qintptr(fd))) {
        error = path + QStringLiteral(": ") + server.errorString();
        ::close(fd);
        close();
        return false;
    }
    return true;
}

int InstanceServer::bindBeside() {
    // Bound under a hidden twin of the name, and only then linked at the path: what stands at
    // the path is looked at first, and never replaced by the binding itself. The twin stays
    // while it listens: the server removes it as it closes, also when it closes by itself
    // (no descriptor left to accept with), and the folder's watch sees that.
    const QByteArray twin = '.' + fileName;
    address =
        std::make_unique<SocketAddress>(QFileInfo(path).dir().filePath(QFile::decodeName(twin)));
    sockaddr_un at{};
    if (!address->fill(at)) {
        error = address->problem();
        return -1;
    }
    if (!takeAwayIfDead(twin))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = systemError(path, errno);
        return -1;
    }
    bool bound = false;
    if ((bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0) &&
        ::fchmodat(folder, twin.constData(), S_ISVTX | S_IRWXU, 0) == 0 &&
        ::listen(fd, Backlog) == 0 && linkAtThePath(twin))
        return fd;
    if (error.isEmpty())
        error = systemError(path, errno);
    if (bound)
        ::unlinkat(folder, twin.constData(), 0);
    ::close(fd);
    return -1;
}

bool InstanceServer::takeAwayIfDead(const QByteArray& name) {
    struct stat found {};
    if (::fstatat(folder, name.constData(), &found, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    // Another program of this user's that answers there keeps its socket.
    if (SocketAddress::answers(QFileInfo(path).dir().filePath(QFile::decodeName(name)))) {
        error = path + QStringLiteral(": another program answers there");
        return false;
    }
    // Left by an instance that was killed, or anything else that cannot answer.
    ::unlinkat(folder, name.constData(), S_ISDIR(found.st_mode) ? AT_REMOVEDIR : 0);
    return true;
}

bool InstanceServer::linkAtThePath(const QByteArray& twin) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (::linkat(folder, twin.constData(), folder, fileName.constData(), 0) == 0) {
            struct stat info {};
            if (::fstatat(folder, fileName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                error = systemError(path, errno);
                return false;
            }
            fileDevice = info.st_dev;
            fileNode = info.st_ino;
            return true;
        }
        if (errno != EEXIST) {
            error = systemError(path, errno);
            return false;
        }
        if (!takeAwayIfDead(fileName))
            return false;
    }
    error = path + QStringLiteral(": something new stands there each time");
    return false;
}

bool InstanceServer::isOwnFile() const {
    struct stat info {};
    return folder >= 0 &&
           ::fstatat(folder, fileName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           info.st_dev == fileDevice && info.st_ino == fileNode;
}

void InstanceServer::close() {
    const bool listened = server.isListening();
    server.close();
    // Another instance may listen at the path by now: only the file made here is removed.
    if (listened && isOwnFile())
        ::unlinkat(folder, fileName.constData(), 0);
    address.reset();
    if (folder >= 0)
        ::close(folder);
    folder = -1;
    fileDevice = 0;
    fileNode = 0;
    const QList<QLocalSocket*> unanswered = peers.keys();
    for (QLocalSocket* socket : unanswered)
        drop(socket);
}

bool InstanceServer::listensAt(const QString& socketPath) const {
    return server.isListening() && socketPath == path && isOwnFile();
}

void InstanceServer::acceptConnections() {
    // The server takes one connection per turn of the event loop by itself; in a burst of
    // starts that is too slow when a turn also opens a document. So every connection
    // waiting is taken now (the wait below emits newConnection again, hence the guard).
    if (draining)
        return;
    draining = true;
    do {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            if (peers.size() >= MaximumConnections) {
                turnAway(socket);
                continue;
            }
            admit(socket);
        }
    } while (server.isListening() && server.waitForNewConnection(0));
    draining = false;
}

void InstanceServer::admit(QLocalSocket* socket) {
    peers.insert(socket, PathsMessage());
    socket->setReadBufferSize(ReadChunk);
    // A peer that never finishes its message is dropped after a while.
    QTimer::singleShot(peerTimeout, socket, [this, socket] {
        if (peers.contains(socket))
            drop(socket);
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
}

void InstanceServer::read(QLocalSocket* socket) {
    const auto peer = peers.find(socket);
    if (peer == peers.end())
        return; // answered already: one message per connection
    const QByteArray bytes = socket->readAll();
    if (peer->size() + bytes.size() > MaximumMessage || buffered + bytes.size() > MaximumBuffered) {
        drop(socket);
        return;
    }
    buffered += bytes.size();
    switch (peer->take(bytes)) {
    case PathsMessage::Progress::Incomplete:
        return;
    case PathsMessage::Progress::Malformed:
        drop(socket);
        return;
    case PathsMessage::Progress::Complete:
        break;
    }
    const QStringList paths = peer->paths();
    // Taken from here on, so that stopping to listen while they are being queued does not
    // drop this connection unanswered.
    forget(socket);
    // Relative to what? Not to this instance's own working folder.
    if (!allFullPaths(paths)) {
        qCWarning(instanceLog) << "refused documents that are not given by a full path" << paths;
        answer(socket, Refusal);
        return;
    }
    qCDebug(instanceLog) << "documents received" << paths;
    // Queued first, then confirmed: a confirmed document is one this instance will open, or
    // a restart it sets going will.
    emit documentsReceived(paths);
    answer(socket, Confirmation);
}

void InstanceServer::answer(QLocalSocket* socket, char reply) {
    socket->putChar(reply);
    socket->flush();
    socket->disconnectFromServer();
}

void InstanceServer::turnAway(QLocalSocket* socket) {
    // One byte on a fresh connection goes out at once; it stays readable after the close.
    socket->putChar(Busy);
    socket->flush();
    socket->abort();
    socket->deleteLater();
}

void InstanceServer::drop(QLocalSocket* socket) {
    forget(socket);
    socket->abort();
    socket->deleteLater();
}

void InstanceServer::forget(QLocalSocket* socket) {
    const auto peer = peers.constFind(socket);
    if (peer == peers.constEnd())
        return;
    buffered -= peer->size();
    peers.erase(peer);
}
