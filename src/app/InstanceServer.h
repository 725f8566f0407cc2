#pragma once

#include "app/PathsMessage.h"

#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <sys/types.h>

class QLocalSocket;
class SocketAddress;

// The running instance's end of the socket: it takes the documents of later starts. What
// any local program of the user's sends is kept within bounds (connections in flight,
// bytes held across all of them, the size of one message), each message is read once as
// its bytes arrive, and only full paths (and empty arguments) are taken.
class InstanceServer : public QObject {
    Q_OBJECT

public:
    // Beyond these, a new connection, or the one whose bytes would pass the bound, is closed
    // at once; a new connection is told first that the instance is busy. A start sends a
    // few paths; a burst of starts fits many times over.
    static constexpr int MaximumConnections = 32;
    static constexpr qint64 MaximumBuffered = 8 * 1024 * 1024;
    static constexpr qint64 MaximumMessage = 4 * 1024 * 1024;

    // The answer to a message: the documents are queued, or refused (not all full paths).
    static constexpr char Confirmation = '\x01';
    static constexpr char Refusal = '\x02';
    // The answer to a connection beyond the bound, before its message: try again.
    static constexpr char Busy = '\x03';

    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens at the path. Whatever stands there is taken away only when it is dead (nothing
    // answers there: a killed instance's socket, a file, a link), never a socket that answers;
    // the socket file carries the sticky bit, so that the runtime folder's clean-up spares it.
    // False when it cannot, and errorString() says why.
    bool listen(const QString& path);
    // Stops listening and removes the socket file while it is still the one it made.
    // Connections whose documents were not taken yet are dropped unanswered: their starts try
    // again.
    void close();
    // Whether it still listens at the path: the server closes itself on an accept error
    // (too many open files, say), and the file may have been removed or replaced.
    bool listensAt(const QString& path) const;
    QString errorString() const { return error; }

    // How long a peer may take over its message.
    std::chrono::milliseconds peerTimeout{5000};

signals:
    // Documents from a later start, in the order given there (possibly none). They count
    // as taken once this signal has returned.
    void documentsReceived(const QStringList& paths);

private:
    void acceptConnections();
    void admit(QLocalSocket* socket);
    void read(QLocalSocket* socket);
    void answer(QLocalSocket* socket, char reply);
    // Tells a connection beyond the bound that the instance is busy, and closes it.
    void turnAway(QLocalSocket* socket);
    // Closes the connection and lets go of what it sent.
    void drop(QLocalSocket* socket);
    void forget(QLocalSocket* socket);

    // Binds a listening socket beside the path and links it there; the descriptor, or -1
    // with the error set.
    int bindBeside();
    // Removes what stands at the name in the folder unless it answers; false when it does.
    bool takeAwayIfDead(const QByteArray& name);
    // Links the bound socket at the path, taking away only what is dead there.
    bool linkAtThePath(const QByteArray& twin);
    bool isOwnFile() const;

    // The socket's folder, which every name here is taken from, whatever its depth.
    int folder = -1;
    // Declared before the server: Qt removes the socket file by the name it was bound at,
    // which must still lead into the folder when the server closes.
    std::unique_ptr<SocketAddress> address;
    QLocalServer server;
    QString path;
    QByteArray fileName;
    dev_t fileDevice = 0;
    ino_t fileNode = 0;
    // The connections whose message is still on its way.
    QHash<QLocalSocket*, PathsMessage> peers;
    qint64 buffered = 0;
    bool draining = false;
    QString error;
};
