#include "app/SingleInstance.h"

#include "app/App.h"
#include "app/InstanceFolder.h"
#include "app/InstanceRecord.h"
#include "app/SocketAddress.h"
#include "store/Descriptor.h"
#include "store/SettingsFiles.h"
#include "widgets/Seams.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

Q_LOGGING_CATEGORY(instanceLog, "pellwick.instance", QtWarningMsg)

namespace {
constexpr unsigned long RetryPauseMs = 50;
constexpr int RetryMs = 500;
// How often the socket is looked at while its folder cannot be watched.
constexpr int LookIntervalMs = 1000;

// The settings folder by the path the system resolves it to, whether it exists yet or not, so
// that every start that would use the same files finds the same key.
QString resolvedFolder(const QString& path) {
    if (path.isEmpty())
        return path;
    QString missing;
    QFileInfo existing(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    while (!existing.exists() && !existing.isRoot()) {
        missing = QDir(existing.fileName()).filePath(missing);
        existing = QFileInfo(existing.path());
    }
    const QString resolved = existing.canonicalFilePath();
    return QDir::cleanPath(resolved.isEmpty() ? existing.absoluteFilePath() + '/' + missing
                                              : resolved + '/' + missing);
}

// The socket's name in its folder: the instances of two settings folders that share a runtime
// folder each have their own.
QString socketName(const QString& settings) {
    const QByteArray key =
        QCryptographicHash::hash(QFile::encodeName(settings), QCryptographicHash::Sha256);
    return QStringLiteral("pellwick-%1.socket").arg(QLatin1String(key.toHex().left(16)));
}

QString notOpened(const QStringList& documents) {
    return documents.isEmpty() ? QString() : QStringLiteral("\n\nThe documents were not opened.");
}

int remainingMs(const QDeadlineTimer& deadline) {
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

// Waits until the descriptor is ready for the events, or until the deadline.
bool readyFor(int fd, short events, const QDeadlineTimer& deadline) {
    pollfd entry{fd, events, 0};
    while (true) {
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready >= 0 || errno != EINTR)
            return ready > 0;
    }
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), server(this), watch(this) {
    connect(&server, &InstanceServer::documentsReceived, this, &SingleInstance::documentsReceived);
    connect(&watch, &QFileSystemWatcher::directoryChanged, this, &SingleInstance::folderChanged);
    retry.setSingleShot(true);
    retry.setInterval(RetryMs);
    connect(&retry, &QTimer::timeout, this, &SingleInstance::keepSocket);
    look.setInterval(LookIntervalMs);
    connect(&look, &QTimer::timeout, this, &SingleInstance::keepSocket);
}

SingleInstance::~SingleInstance() {
    // The record stays: the instance that replaces this one may have written it already.
    stopListening();
}

QString SingleInstance::settingsFolder() {
    return resolvedFolder(
        SettingsFiles::settingsFolderPath(QString::fromLatin1(App::SettingsFolderName)));
}

QString SingleInstance::serverName() {
    const QString found = InstanceFolder::find().path;
    return found.isEmpty() ? QString() : QDir(found).filePath(socketName(settingsFolder()));
}

SingleInstance::Role SingleInstance::fail(const QString& text) {
    qCWarning(instanceLog).noquote() << text;
    Messages::instance().MsgBox(text);
    return Role::Failed;
}

SingleInstance::Role SingleInstance::runUnguarded(const QString& text) {
    qCWarning(instanceLog).noquote() << "runs without the lock" << lock->problem();
    if (!text.isEmpty())
        Messages::instance().MsgBox(text);
    lock.reset();
    return Role::First;
}

SingleInstance::Role SingleInstance::start(const QStringList& documents, bool afterRestart) {
    const InstanceFolder::Found found = InstanceFolder::find();
    if (found.path.isEmpty())
        return fail(QStringLiteral("Pellwick cannot start: it has no folder of its own to make "
                                   "sure that it runs only once.\n\n") +
                    found.problem);
    const QString settings = settingsFolder();
    socketPath = QDir(found.path).filePath(socketName(settings));
    lock = std::make_unique<InstanceLock>(settings);
    // Taken before the application's own set-up, which then finds the settings folder made.
    bool triedBefore = false;
    const auto tryLock = [this, &found, &triedBefore]() -> std::optional<Role> {
        if (!std::exchange(triedBefore, true))
            qCDebug(instanceLog) << "tries the lock";
        switch (lock->tryLock()) {
        case InstanceLock::Attempt::Taken:
            becomeFirst(found.path);
            return Role::First;
        case InstanceLock::Attempt::HeldElsewhere:
            return std::nullopt;
        case InstanceLock::Attempt::Refused:
            return runUnguarded(QStringLiteral("Pellwick cannot make sure that it runs only once: "
                                               "it cannot lock a file in its settings folder."
                                               "\n\n") +
                                lock->problem() +
                                QStringLiteral("\n\nIt runs anyway; a later start may run "
                                               "beside it."));
        case InstanceLock::Attempt::NoPlace:
            // The settings folder cannot be made or written: set-up says so in its own words.
            return runUnguarded(QString());
        }
        return std::nullopt;
    };

    // The instance that started this one is quitting and still holds the lock: wait for it to
    // let go rather than hand this start-up back to it.
    if (afterRestart) {
        const QDeadlineTimer waitUntil(restartWait);
        bool waiting = false;
        while (true) {
            if (const std::optional<Role> role = tryLock())
                return *role;
            if (waitUntil.hasExpired())
                break;
            if (!std::exchange(waiting, true))
                qCDebug(instanceLog) << "waiting for the instance it replaces";
            QThread::msleep(RetryPauseMs);
        }
    }

    const QByteArray message = HandOverMessage::encode(documents);
    const QDeadlineTimer deadline(handOverTime);
    // Two starts at the same moment: one takes the lock, the other reaches it as soon as it
    // listens. A running instance that quits meanwhile lets the lock go.
    HandOver outcome = HandOver::NotReached;
    bool toldHeld = false;
    InstanceRecord::Entry record;
    while (true) {
        if (const std::optional<Role> role = tryLock())
            return *role;
        if (!std::exchange(toldHeld, true))
            qCDebug(instanceLog) << "the lock is held";
        // Whatever could never be answered is said at once rather than after the wait.
        if (message.size() > InstanceServer::MaximumMessage)
            return fail(QStringLiteral("Pellwick is already running, but these are too many "
                                       "documents to hand to it at once.\n\nOpen fewer at a "
                                       "time."));
        // Where the instance says it listens, read at every try: it writes it as it takes the
        // lock and again as it listens. Without a word, where this start would listen.
        record = InstanceRecord::read(lock->place());
        QString socketFile = socketPath;
        if (!record.socketPath.isEmpty()) {
            socketFile = record.socketPath;
            // Only a folder that is this user's alone: nobody else could listen there.
            if (!QDir::isAbsolutePath(socketFile) ||
                !InstanceFolder::isPrivateFolder(QFileInfo(socketFile).path()))
                return fail(QStringLiteral("Pellwick is already running for this user, but this "
                                           "start cannot reach it.\n\nIt listens at \"%1\", "
                                           "which is not in a folder of this user's closed to "
                                           "others.")
                                .arg(socketFile) +
                            notOpened(documents));
        }
        outcome = handOver(socketFile, message, deadline);
        qCDebug(instanceLog) << "handed over" << documents << int(outcome);
        if (outcome == HandOver::Confirmed)
            return Role::HandedOver;
        if (outcome == HandOver::Refused)
            return fail(QStringLiteral("Pellwick is already running but did not take the "
                                       "documents: it takes each by its full path only."));
        if (outcome == HandOver::Impossible)
            return fail(QStringLiteral("Pellwick is already running, but this start cannot "
                                       "reach it.\n\n") +
                        unreachable);
        // Unanswered: it may still take them, and sending again could open them twice.
        if (outcome == HandOver::Unanswered || deadline.hasExpired())
            break;
        QThread::msleep(RetryPauseMs);
    }
    if (outcome == HandOver::Busy)
        return fail(QStringLiteral("Pellwick is already running but too busy to answer.") +
                    (documents.isEmpty() ? QString()
                                         : QStringLiteral("\n\nThe documents were not opened. "
                                                          "Open them again in a moment.")));
    // A settings folder shared over the network: the lock's holder may run on another host,
    // whose socket no start here reaches.
    if (outcome == HandOver::NotReached && !record.host.isEmpty() &&
        record.host != InstanceRecord::thisHost())
        return fail(QStringLiteral("Pellwick is already running for this user on \"%1\".")
                        .arg(record.host) +
                    notOpened(documents));
    QString text = QStringLiteral("Pellwick is already running but does not answer.");
    if (!documents.isEmpty() && outcome == HandOver::Unanswered)
        text += QStringLiteral("\n\nIt may still open the documents once it answers.");
    else if (!documents.isEmpty())
        text += QStringLiteral("\n\nThe documents were not opened. Open them again once it "
                               "answers or has ended.");
    return fail(text);
}

void SingleInstance::becomeFirst(const QString& found) {
    folder = found;
    // Whoever holds the lock owns the socket's name, so whatever is there is left over.
    InstanceServer::removeLeftOver(socketPath);
    record();
    watchFolder();
    qCDebug(instanceLog) << "running instance";
}

void SingleInstance::record() {
    if (InstanceRecord::write(lock->place(), socketPath)) {
        if (std::exchange(recordMissing, false))
            qCDebug(instanceLog) << "records where it listens again";
        return;
    }
    // Later starts then look where they would listen themselves, as this one does.
    if (!std::exchange(recordMissing, true))
        qCWarning(instanceLog).noquote() << "cannot record where it listens in" << lock->place();
}

void SingleInstance::tell(const QString& text) {
    QTimer::singleShot(0, this, [text] { Messages::instance().MsgBox(text); });
}

void SingleInstance::listen() {
    if (takingDocuments || !lock || !lock->isLocked())
        return;
    takingDocuments = true;
    if (!server.listen(socketPath)) {
        // Still the only instance; later starts cannot reach it and say so. It tries again
        // for as long as it runs.
        tell(QStringLiteral("Pellwick cannot take documents from further starts.\n\n") +
             server.errorString());
        retry.start();
        return;
    }
    record();
    qCDebug(instanceLog) << "listening";
}

void SingleInstance::stopListening() {
    // The lock is kept; the socket is made again once it listens again.
    takingDocuments = false;
    server.close();
}

void SingleInstance::folderChanged() {
    // A socket that cannot be made (no descriptor left) changes the folder as it fails:
    // acting on each change would spin.
    if (!retry.isActive())
        keepSocket();
}

void SingleInstance::keepSocket() {
    if (!lock || !lock->isLocked())
        return;
    // A folder removed with the socket in it is made again by the walk every start makes;
    // should that walk now end elsewhere, the socket moves there, and the record says so.
    const InstanceFolder::Found found = InstanceFolder::find();
    if (found.path.isEmpty()) {
        retry.start();
        return;
    }
    if (found.path != folder) {
        watch.removePath(folder);
        folder = found.path;
        socketPath = QDir(folder).filePath(QFileInfo(socketPath).fileName());
    }
    // Gone with the folder, the watch is made again with it.
    watchFolder();
    if (takingDocuments && !server.listensAt(socketPath)) {
        if (!server.listen(socketPath)) {
            retry.start();
            return;
        }
        record();
        qCDebug(instanceLog) << "listening again";
    }
}

void SingleInstance::watchFolder() {
    if (watch.directories().contains(folder))
        return;
    if (watch.addPath(folder)) {
        look.stop();
        if (std::exchange(watchMissing, false))
            qCDebug(instanceLog) << "watches its folder again";
        return;
    }
    look.start();
    if (!std::exchange(watchMissing, true))
        qCWarning(instanceLog).noquote()
            << "cannot watch its folder" << folder << "- looks at its socket every"
            << LookIntervalMs << "ms instead";
}

SingleInstance::HandOver SingleInstance::handOver(const QString& socketFile,
                                                  const QByteArray& message,
                                                  const QDeadlineTimer& deadline) {
    const SocketAddress address(socketFile);
    const QByteArray path = QFile::encodeName(address.name());
    sockaddr_un to{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof to.sun_path) {
        unreachable = address.problem();
        return HandOver::Impossible;
    }
    to.sun_family = AF_UNIX;
    std::memcpy(to.sun_path, path.constData(), size_t(path.size()));
    // Plain calls rather than a QLocalSocket: the instance may answer and close while the
    // message is still on its way, and its answer stays readable after a failed write.
    const Descriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // Nobody listens, or the queue is full: the next round tries again.
    if (connection.get() < 0 ||
        ::connect(connection.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
        return HandOver::NotReached;
    // The running instance answers from its event loop: wait up to the end of the hand-over
    // time, at least a second.
    const QDeadlineTimer answerBy(qMax<qint64>(deadline.remainingTime(), 1000));
    qsizetype sent = 0;
    while (sent < message.size() && readyFor(connection.get(), POLLOUT, answerBy)) {
        const ssize_t written = ::send(connection.get(), message.constData() + sent,
                                       size_t(message.size() - sent), MSG_NOSIGNAL);
        if (written >= 0)
            sent += written;
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            break;
    }
    char answer = 0;
    ssize_t received = -1;
    int error = EAGAIN;
    while (readyFor(connection.get(), POLLIN, answerBy)) {
        received = ::recv(connection.get(), &answer, 1, 0);
        error = received < 0 ? errno : 0;
        if (received >= 0 || (error != EAGAIN && error != EWOULDBLOCK && error != EINTR))
            break;
    }
    if (received == 1 && answer == InstanceServer::Confirmation)
        return HandOver::Confirmed;
    if (received == 1 && answer == InstanceServer::Refusal)
        return HandOver::Refused;
    if (received == 1 && answer == InstanceServer::Busy) {
        qCDebug(instanceLog) << "the running instance is busy";
        return HandOver::Busy;
    }
    // What was not sent whole is dropped by the instance: it may be sent again.
    if (sent < message.size())
        return HandOver::CutShort;
    // An instance that went away without a word was quitting: the next one takes over.
    const bool goneAway = received == 0 || (received < 0 && error != EAGAIN &&
                                            error != EWOULDBLOCK && error != EINTR);
    return goneAway ? HandOver::NotReached : HandOver::Unanswered;
}
