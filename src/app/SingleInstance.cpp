#include "app/SingleInstance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <unistd.h>

Q_LOGGING_CATEGORY(instanceLog, "pellwick.instance", QtWarningMsg)

namespace {
// One confirmation byte: the running instance has queued the documents.
constexpr char Confirmation = '\x01';
// A hand-over is a few paths; anything larger is not one of ours.
constexpr qint64 MaximumMessage = 4 * 1024 * 1024;
constexpr int ClientTimeoutMs = 5000;

QString runtimeFile(const QString& suffix) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return QString();
    return folder + QStringLiteral("/pellwick-") + QString::number(getuid()) + suffix;
}

int remainingMs(const QDeadlineTimer& deadline) {
    return int(qMax<qint64>(0, deadline.remainingTime()));
}
} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent), lock(lockFilePath()), server(this) {
    // The running instance holds the lock for hours: it is stale only when its process is gone.
    lock.setStaleLockTime(0);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance() {
    stopListening();
}

QString SingleInstance::serverName() {
    return runtimeFile(QStringLiteral(".socket"));
}

QString SingleInstance::lockFilePath() {
    return runtimeFile(QStringLiteral(".lock"));
}

SingleInstance::Role SingleInstance::start(const QStringList& documents, bool afterRestart) {
    if (lockFilePath().isEmpty()) {
        qCWarning(instanceLog) << "no runtime folder: running without a single instance";
        return Role::First;
    }
    // The instance that started this one is quitting and may still be listening: wait
    // for it to let go rather than hand this start-up back to it.
    if (afterRestart && lock.tryLock(int(restartWait.count()))) {
        becomeFirst();
        return Role::First;
    }

    const QDeadlineTimer deadline(handOverTime);
    // Two starts at the same moment: one takes the lock, the other reaches it as soon as
    // it listens. A running instance that quits meanwhile lets the lock go.
    while (true) {
        if (lock.tryLock(0)) {
            becomeFirst();
            return Role::First;
        }
        switch (handOver(documents, deadline)) {
        case HandOver::Confirmed:
            return Role::HandedOver;
        case HandOver::Unanswered:
            // It may still take them: sending again could open them twice.
            qCWarning(instanceLog) << "the running instance does not answer";
            return Role::Failed;
        case HandOver::NotReached:
            break;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(50);
    }
    qCWarning(instanceLog) << "the running instance does not answer";
    return Role::Failed;
}

void SingleInstance::becomeFirst() {
    // Whoever holds the lock owns the socket name, so a socket left behind is stale.
    QLocalServer::removeServer(serverName());
    if (!server.listen(serverName())) {
        qCWarning(instanceLog) << "cannot listen:" << server.errorString();
        // Still the only instance: later starts cannot reach it and end with a failure.
    }
    qCDebug(instanceLog) << "running instance";
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList& documents,
                                                  const QDeadlineTimer& deadline) {
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(1000))
        return HandOver::NotReached;
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << documents;
    }
    socket.write(message);
    // The running instance answers from its event loop, which may be busy with its own
    // start-up for a moment: wait up to the end of the hand-over time, at least a second.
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
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        // A peer that never finishes its message is dropped after a while.
        QTimer::singleShot(ClientTimeoutMs, socket, &QLocalSocket::abort);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > MaximumMessage) {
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
            socket->putChar(Confirmation);
            socket->flush();
            socket->disconnectFromServer();
            qCDebug(instanceLog) << "documents received" << paths;
            emit documentsReceived(paths);
        });
    }
}

void SingleInstance::stopListening() {
    if (server.isListening())
        server.close();
}
