#include "app/SingleInstance.h"

#include "app/InstanceFolder.h"
#include "widgets/Seams.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(instanceLog, "pellwick.instance", QtWarningMsg)

namespace {
// One confirmation byte: the running instance has queued the documents.
constexpr char Confirmation = '\x01';
// A hand-over is a few paths; anything larger is not one of ours.
constexpr qint64 MaximumMessage = 4 * 1024 * 1024;
constexpr int ClientTimeoutMs = 5000;
// Room for a burst of starts at once; a start that finds no room tries again.
constexpr int Backlog = 128;
constexpr unsigned long RetryPauseMs = 50;

const QString SocketName = QStringLiteral("pellwick.socket");
const QString LockName = QStringLiteral("pellwick.lock");

QString instanceFile(const QString& name) {
    const QString folder = InstanceFolder::find().path;
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

int remainingMs(const QDeadlineTimer& deadline) {
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

// Whatever a crashed instance, or anything else, left at the socket's path. Only the lock's
// holder calls this, so nothing there is in use.
void clearSocketPath(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        ::rmdir(name.constData());
    else
        ::unlink(name.constData());
}
} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), server(this) {
    server.setSocketOptions(QLocalServer::UserAccessOption);
    server.setListenBacklogSize(Backlog);
    server.setMaxPendingConnections(Backlog);
    connect(&server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance() {
    stopListening();
}

QString SingleInstance::serverName() {
    return instanceFile(SocketName);
}

QString SingleInstance::lockFilePath() {
    return instanceFile(LockName);
}

SingleInstance::Role SingleInstance::fail(const QString& text) {
    qCWarning(instanceLog).noquote() << text;
    Messages::instance().MsgBox(text);
    return Role::Failed;
}

SingleInstance::Role SingleInstance::start(const QStringList& documents, bool afterRestart) {
    const InstanceFolder::Found folder = InstanceFolder::find();
    if (folder.path.isEmpty())
        return fail(QStringLiteral("Pellwick cannot start: it has no folder of its own to make "
                                   "sure that it runs only once.\n\n") +
                    folder.problem);
    socketPath = QDir(folder.path).filePath(SocketName);
    lock = std::make_unique<InstanceLock>(QDir(folder.path).filePath(LockName));

    // The instance that started this one is quitting and may still hold the lock: wait for
    // it to let go rather than hand this start-up back to it.
    if (afterRestart) {
        const QDeadlineTimer waitUntil(restartWait);
        while (lock->tryLock() == InstanceLock::Attempt::HeldElsewhere && !waitUntil.hasExpired())
            QThread::msleep(RetryPauseMs);
    }

    const QDeadlineTimer deadline(handOverTime);
    // Two starts at the same moment: one takes the lock, the other reaches it as soon as it
    // listens. A running instance that quits meanwhile lets the lock go.
    HandOver outcome = HandOver::NotReached;
    while (true) {
        switch (lock->tryLock()) {
        case InstanceLock::Attempt::Taken:
            becomeFirst();
            return Role::First;
        case InstanceLock::Attempt::Unusable:
            return fail(QStringLiteral("Pellwick cannot start: its lock file cannot be used.\n\n") +
                        lock->problem());
        case InstanceLock::Attempt::HeldElsewhere:
            break;
        }
        outcome = handOver(documents, deadline);
        if (outcome == HandOver::Confirmed)
            return Role::HandedOver;
        // Unanswered: it may still take them, and sending again could open them twice.
        if (outcome == HandOver::Unanswered || deadline.hasExpired())
            break;
        QThread::msleep(RetryPauseMs);
    }
    QString text = QStringLiteral("Pellwick is already running but does not answer.");
    if (!documents.isEmpty() && outcome == HandOver::Unanswered)
        text += QStringLiteral("\n\nIt may still open the documents once it answers.");
    else if (!documents.isEmpty())
        text += QStringLiteral("\n\nThe documents were not opened. Open them again once it "
                               "answers or has ended.");
    return fail(text);
}

void SingleInstance::becomeFirst() {
    // Whoever holds the lock owns the socket's name, so whatever is there is left over.
    clearSocketPath(socketPath);
    qCDebug(instanceLog) << "running instance";
}

void SingleInstance::listen() {
    if (accepting || !lock || !lock->isLocked())
        return;
    if (!server.isListening()) {
        clearSocketPath(socketPath);
        if (!server.listen(socketPath)) {
            // Still the only instance; later starts cannot reach it and say so. Told from
            // the event loop, where the run goes on as usual while the message is shown.
            const QString text =
                QStringLiteral("Pellwick cannot take documents from further starts.\n\n") +
                socketPath + QStringLiteral(": ") + server.errorString();
            QTimer::singleShot(0, this, [text] { Messages::instance().MsgBox(text); });
            return;
        }
    }
    accepting = true;
    qCDebug(instanceLog) << "listening";
}

void SingleInstance::stopListening() {
    accepting = false;
    if (server.isListening())
        server.close();
    // Connections whose documents were not taken yet: their starts try again elsewhere.
    const QList<QLocalSocket*> open = server.findChildren<QLocalSocket*>();
    for (QLocalSocket* socket : open) {
        if (!socket->property("taken").toBool())
            socket->abort();
    }
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList& documents,
                                                  const QDeadlineTimer& deadline) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(1000))
        return HandOver::NotReached;
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << documents;
    }
    socket.write(message);
    // The running instance answers from its event loop: wait up to the end of the hand-over
    // time, at least a second.
    const QDeadlineTimer answerBy(qMax<qint64>(deadline.remainingTime(), 1000));
    while (socket.bytesToWrite() > 0 && !answerBy.hasExpired()) {
        if (!socket.waitForBytesWritten(remainingMs(answerBy)))
            break;
    }
    while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState &&
           !answerBy.hasExpired())
        socket.waitForReadyRead(remainingMs(answerBy));
    char answer = 0;
    const bool confirmed = socket.getChar(&answer) && answer == Confirmation;
    // An instance that went away without a word was quitting: the next one takes over.
    const bool goneAway = !confirmed && socket.state() != QLocalSocket::ConnectedState;
    socket.abort();
    qCDebug(instanceLog) << "handed over" << documents << confirmed;
    if (confirmed)
        return HandOver::Confirmed;
    return goneAway ? HandOver::NotReached : HandOver::Unanswered;
}

void SingleInstance::acceptConnections() {
    // The server takes one connection per turn of the event loop by itself; in a burst of
    // starts that is too slow when a turn also opens a document. So every connection
    // waiting is taken now (the wait below emits newConnection again, hence the guard).
    if (draining)
        return;
    draining = true;
    do {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            if (!accepting) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // A peer that never finishes its message is dropped after a while.
            QTimer::singleShot(ClientTimeoutMs, socket, &QLocalSocket::abort);
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readPaths(socket); });
        }
    } while (server.isListening() && server.waitForNewConnection(0));
    draining = false;
}

void SingleInstance::readPaths(QLocalSocket* socket) {
    if (socket->property("taken").toBool())
        return; // one message per connection
    if (!accepting || socket->bytesAvailable() > MaximumMessage) {
        socket->abort();
        return;
    }
    QDataStream in(socket);
    in.setVersion(QDataStream::Qt_6_0);
    in.startTransaction();
    QStringList paths;
    in >> paths;
    if (!in.commitTransaction())
        return; // the rest is still on its way
    qCDebug(instanceLog) << "documents received" << paths;
    // Queued first, then confirmed: a confirmed document is one this instance will open, or
    // a restart it sets going will. Taken from here on, so that stopping to listen while
    // they are being queued does not drop this connection unanswered.
    socket->setProperty("taken", true);
    emit documentsReceived(paths);
    socket->putChar(Confirmation);
    socket->flush();
    socket->disconnectFromServer();
}
