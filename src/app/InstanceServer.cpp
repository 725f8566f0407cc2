#include "app/InstanceServer.h"

#include "app/SocketAddress.h"

#include <QFile>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(instanceLog)

namespace {
// Room for a burst of starts at once; a start that finds no room tries again.
constexpr int Backlog = 128;
// What one connection's socket holds before it is read; the rest waits in the system.
constexpr qint64 ReadChunk = 64 * 1024;

bool allFullPaths(const QStringList& paths) {
    return std::all_of(paths.cbegin(), paths.cend(),
                       [](const QString& path) { return path.startsWith(QLatin1Char('/')); });
}
} // namespace

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), server(this) {
    server.setSocketOptions(QLocalServer::UserAccessOption);
    server.setListenBacklogSize(Backlog);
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

void InstanceServer::removeLeftOver(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        ::rmdir(name.constData());
    else
        ::unlink(name.constData());
}

bool InstanceServer::listen(const QString& socketPath) {
    close();
    path = socketPath;
    removeLeftOver(path);
    address = std::make_unique<SocketAddress>(path);
    if (address->name().isEmpty()) {
        error = address->problem();
        address.reset();
        return false;
    }
    if (!server.listen(address->name())) {
        error = path + QStringLiteral(": ") + server.errorString();
        address.reset();
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::chmod(name.constData(), S_ISVTX | S_IRWXU) != 0 ||
        ::lstat(name.constData(), &info) != 0) {
        error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        close();
        return false;
    }
    fileDevice = info.st_dev;
    fileNode = info.st_ino;
    return true;
}

void InstanceServer::close() {
    server.close();
    address.reset();
    const QList<QLocalSocket*> unanswered = peers.keys();
    for (QLocalSocket* socket : unanswered)
        drop(socket);
}

bool InstanceServer::listensAt(const QString& socketPath) const {
    struct stat info {};
    return server.isListening() && socketPath == path &&
           ::lstat(QFile::encodeName(path).constData(), &info) == 0 && info.st_dev == fileDevice &&
           info.st_ino == fileNode;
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
    peers.insert(socket, HandOverMessage());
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
    case HandOverMessage::Progress::Incomplete:
        return;
    case HandOverMessage::Progress::Malformed:
        drop(socket);
        return;
    case HandOverMessage::Progress::Complete:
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
