#include "app/SingleInstance.h"

#include "app/App.h"
#include "app/InstanceRecord.h"
#include "app/SocketAddress.h"
#include "app/SocketFolder.h"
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
// How often the instance looks at what it keeps while a folder cannot be watched.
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

const QString runsAnyway = QStringLiteral("\n\nIt runs anyway; a later start may run beside it.");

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
    connect(&retry, &QTimer::timeout, this, &SingleInstance::keepUp);
    look.setInterval(LookIntervalMs);
    connect(&look, &QTimer::timeout, this, &SingleInstance::keepUp);
}

SingleInstance::~SingleInstance() {
    // The record stays: the instance that replaces this one may have written it already.
    stopListening();
}

QString SingleInstance::settingsFolder() {
    return resolvedFolder(
        SettingsFiles::settingsFolderPath(QString::fromLatin1(App::SettingsFolderName)));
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
    settings = settingsFolder();
    lock = std::make_unique<InstanceLock>(settings, lockTable);
    if (afterRestart)
        waitForTheInstanceItReplaces();

    const QByteArray message = PathsMessage::encode(documents);
    const QDeadlineTimer deadline(forwardTime);
    // Two starts at the same moment: one takes the lock, the other reaches it as soon as it
    // listens. A running instance that quits meanwhile lets the lock go.
    Forwarding outcome = Forwarding::NotReached;
    while (true) {
        if (const std::optional<Role> role = takeTheLock(documents))
            return *role;
        // Whatever could never be answered is said at once rather than after the wait.
        if (message.size() > InstanceServer::MaximumMessage)
            return fail(QStringLiteral("Pellwick is already running, but these are too many "
                                       "documents to hand to it at once.\n\nOpen fewer at a "
                                       "time."));
        outcome = forwardOnce(message, deadline);
        qCDebug(instanceLog) << "forwarded" << documents << int(outcome);
        if (const std::optional<Role> role = settled(outcome, documents))
            return *role;
        // Unanswered: it may still take them, and sending again could open them twice.
        if (outcome == Forwarding::Unanswered || deadline.hasExpired())
            break;
        QThread::msleep(RetryPauseMs);
    }
    return failUnanswered(outcome, documents);
}

void SingleInstance::waitForTheInstanceItReplaces() {
    // The instance that started this one is quitting and still holds the lock: wait for it to
    // let go rather than pass this start-up back to it.
    const QDeadlineTimer waitUntil(restartWait);
    bool waiting = false;
    while (!waitUntil.hasExpired()) {
        const InstanceLock::Attempt attempt = lock->tryLock();
        if (attempt != InstanceLock::Attempt::HeldByInstance &&
            attempt != InstanceLock::Attempt::HeldUnlisted)
            return;
        if (!std::exchange(waiting, true))
            qCDebug(instanceLog) << "waiting for the instance it replaces";
        QThread::msleep(RetryPauseMs);
    }
}

std::optional<SingleInstance::Role> SingleInstance::takeTheLock(const QStringList& documents) {
    if (!std::exchange(triedBefore, true))
        qCDebug(instanceLog) << "tries the lock";
    InstanceLock::Attempt attempt = lock->tryLock();
    if (attempt == InstanceLock::Attempt::HeldUnlisted ||
        attempt == InstanceLock::Attempt::HeldByStranger) {
        // A settings folder shared over the network: the holder runs on the host its record
        // names, whose socket no start here reaches. Its place is never replaced from here.
        // A holder the kernel lists as this user's runs here, whatever name the host had.
        const InstanceRecord::Entry record = InstanceRecord::read(lock->place());
        if (!record.host.isEmpty() && record.host != InstanceRecord::thisHost())
            return fail(QStringLiteral("Pellwick is already running for this user on \"%1\".")
                            .arg(record.host) +
                        notOpened(documents));
    }
    if (attempt == InstanceLock::Attempt::HeldByStranger) {
        qCDebug(instanceLog) << "the lock's place is held by another user's program or one that "
                                "has ended: it is replaced";
        attempt = lock->takeOver();
    }
    switch (attempt) {
    case InstanceLock::Attempt::Taken:
        becomeInstance();
        return Role::First;
    case InstanceLock::Attempt::HeldByInstance:
    case InstanceLock::Attempt::HeldUnlisted:
    case InstanceLock::Attempt::HeldByStranger:
        if (!std::exchange(toldHeld, true))
            qCDebug(instanceLog) << "the lock is held";
        return std::nullopt;
    case InstanceLock::Attempt::Refused:
        return runUnguarded(QStringLiteral("Pellwick cannot make sure that it runs only once: it "
                                           "cannot lock a file in its settings folder.\n\n") +
                            lock->problem() + runsAnyway);
    case InstanceLock::Attempt::Unwritable:
        return runUnguarded(QStringLiteral("Pellwick cannot make sure that it runs only once: it "
                                           "cannot write in its settings folder.\n\n") +
                            lock->problem() + runsAnyway);
    case InstanceLock::Attempt::NoSettingsFolder:
        // Set-up says so in its own words.
        return runUnguarded(QString());
    }
    return std::nullopt;
}

SingleInstance::Forwarding SingleInstance::forwardOnce(const QByteArray& message,
                                                       const QDeadlineTimer& deadline) {
    // Where the instance says it listens, read at every try: it writes it as it takes the
    // lock and again whenever the record is missing or its socket moved. Without a word, where
    // this start would listen itself.
    QString socketFile = InstanceRecord::read(lock->place()).socketPath;
    if (socketFile.isEmpty()) {
        const QString runtime = SocketFolder::runtimeFolder();
        if (runtime.isEmpty())
            return Forwarding::NotReached;
        socketFile = QDir(runtime).filePath(socketName(settings));
    } else if (!QDir::isAbsolutePath(socketFile) ||
               !SocketFolder::isPrivateFolder(QFileInfo(socketFile).path())) {
        // Only a folder that is this user's alone: nobody else could listen there.
        unreachable = socketFile;
        return Forwarding::OpenFolder;
    }
    return forward(socketFile, message, deadline);
}

std::optional<SingleInstance::Role> SingleInstance::settled(Forwarding outcome,
                                                            const QStringList& documents) {
    switch (outcome) {
    case Forwarding::Confirmed:
        return Role::Forwarded;
    case Forwarding::Refused:
        return fail(QStringLiteral("Pellwick is already running but did not take the "
                                   "documents: it takes each by its full path only."));
    case Forwarding::Impossible:
        return fail(QStringLiteral("Pellwick is already running, but this start cannot "
                                   "reach it.\n\n") +
                    unreachable);
    case Forwarding::OpenFolder:
        return fail(QStringLiteral("Pellwick is already running for this user, but this start "
                                   "cannot reach it.\n\nIt listens at \"%1\", which is not in a "
                                   "folder of this user's closed to others.")
                        .arg(unreachable) +
                    notOpened(documents));
    case Forwarding::NotReached:
    case Forwarding::CutShort:
    case Forwarding::Unanswered:
    case Forwarding::Busy:
        break;
    }
    return std::nullopt;
}

SingleInstance::Role SingleInstance::failUnanswered(Forwarding outcome,
                                                    const QStringList& documents) {
    if (outcome == Forwarding::Busy)
        return fail(QStringLiteral("Pellwick is already running but too busy to answer.") +
                    (documents.isEmpty() ? QString()
                                         : QStringLiteral("\n\nThe documents were not opened. "
                                                          "Open them again in a moment.")));
    QString text = QStringLiteral("Pellwick is already running but does not answer.");
    if (!documents.isEmpty() && outcome == Forwarding::Unanswered)
        text += QStringLiteral("\n\nIt may still open the documents once it answers.");
    else if (!documents.isEmpty())
        text += QStringLiteral("\n\nThe documents were not opened. Open them again once it "
                               "answers or has ended.");
    return fail(text);
}

void SingleInstance::becomeInstance() {
    // The socket's folder: the runtime folder, else the private one an earlier instance
    // recorded, else a new one.
    const QString earlier = InstanceRecord::read(lock->place()).socketPath;
    const SocketFolder::Found found =
        SocketFolder::find(earlier.isEmpty() ? QString() : QFileInfo(earlier).path());
    socketFolder = found.path;
    noSocketFolder = found.problem;
    if (!socketFolder.isEmpty()) {
        socketPath = QDir(socketFolder).filePath(socketName(settings));
        record();
    }
    watchFolders();
    qCDebug(instanceLog) << "running instance";
}

void SingleInstance::record() {
    if (InstanceRecord::write(lock->place(), socketPath)) {
        if (std::exchange(recordFailed, false))
            qCDebug(instanceLog) << "records where it listens again";
        return;
    }
    // Later starts then look where they would listen themselves. Not written again at every
    // change, which a failed write makes itself, but when the place or the socket is new.
    if (!std::exchange(recordFailed, true))
        qCWarning(instanceLog).noquote() << "cannot record where it listens in" << lock->place();
}

void SingleInstance::tell(const QString& text) {
    QTimer::singleShot(0, this, [text] { Messages::instance().MsgBox(text); });
}

void SingleInstance::listen() {
    if (takingDocuments || !lock || !lock->isLocked())
        return;
    takingDocuments = true;
    keepUp();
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
        keepUp();
}

void SingleInstance::keepUp() {
    if (!lock || !lock->isLocked())
        return;
    if (!keepPlace())
        return;
    keepSocket();
    keepRecord();
    watchFolders();
}

bool SingleInstance::keepPlace() {
    if (lock->holdsThePlace()) {
        if (std::exchange(displaced, false))
            qCDebug(instanceLog) << "holds its place again";
        return true;
    }
    // Removed, moved or replaced: made again and its lock taken, as a start takes it.
    InstanceLock::Attempt attempt = lock->tryLock();
    if (attempt == InstanceLock::Attempt::HeldByStranger)
        attempt = lock->takeOver();
    switch (attempt) {
    case InstanceLock::Attempt::Taken:
        qCDebug(instanceLog) << "made its place again";
        displaced = false;
        recordFailed = false;
        watchFolders(true);
        return true;
    case InstanceLock::Attempt::HeldByInstance:
    case InstanceLock::Attempt::HeldUnlisted:
        // Another process of this user's took it meanwhile: documents go to that one.
        if (!std::exchange(displaced, true))
            qCWarning(instanceLog) << "another instance holds its place: it takes no more "
                                      "documents";
        server.close();
        watchFolders(true);
        return false;
    case InstanceLock::Attempt::HeldByStranger:
    case InstanceLock::Attempt::Refused:
    case InstanceLock::Attempt::Unwritable:
    case InstanceLock::Attempt::NoSettingsFolder:
        break;
    }
    // Nothing to take now (the settings folder cannot be made again yet): the socket stays,
    // and the place is tried again shortly.
    qCDebug(instanceLog) << "cannot make its place again" << lock->problem();
    retry.start();
    return true;
}

void SingleInstance::keepSocket() {
    // A folder removed with the socket in it is made again, or another is found, and the
    // record says where.
    if (socketFolder.isEmpty() || !SocketFolder::isPrivateFolder(socketFolder)) {
        const SocketFolder::Found found = SocketFolder::find(socketFolder);
        noSocketFolder = found.problem;
        if (found.path != socketFolder) {
            server.close();
            if (!socketFolder.isEmpty())
                watch.removePath(socketFolder);
            socketFolder = found.path;
            socketPath = socketFolder.isEmpty() ? QString()
                                                : QDir(socketFolder).filePath(socketName(settings));
        }
    }
    if (!takingDocuments || (!socketPath.isEmpty() && server.listensAt(socketPath)))
        return;
    if (socketPath.isEmpty() || !server.listen(socketPath)) {
        // Still the only instance; later starts cannot reach it and say so. It tries again for
        // as long as it runs. Where it never listened yet, a failure that lasts beyond the next
        // try is said once; one that mends itself by then shows nothing.
        const QString why = socketPath.isEmpty() ? noSocketFolder : server.errorString();
        qCDebug(instanceLog).noquote() << "cannot listen:" << why;
        if (++listenFailures == 2 && !listenedBefore)
            tell(QStringLiteral("Pellwick cannot take documents from further starts.\n\n") + why);
        retry.start();
        return;
    }
    listenFailures = 0;
    recordFailed = false;
    qCDebug(instanceLog) << (std::exchange(listenedBefore, true) ? "listening again" : "listening");
}

void SingleInstance::keepRecord() {
    if (socketPath.isEmpty() || recordFailed)
        return;
    if (!InstanceRecord::says(lock->place(), socketPath))
        record();
}

void SingleInstance::watchFolders(bool anew) {
    // A folder replaced under its name is watched anew: a watch follows what it watched. The
    // settings folder's own folder tells when the settings folder is moved or removed.
    const QStringList folders{QFileInfo(settings).path(), settings, lock->place(), socketFolder};
    bool missing = false;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        if (anew && folder != socketFolder)
            watch.removePath(folder);
        if (!watch.directories().contains(folder) && !watch.addPath(folder))
            missing = true;
    }
    if (!missing) {
        look.stop();
        if (std::exchange(watchMissing, false))
            qCDebug(instanceLog) << "watches its folders again";
        return;
    }
    look.start();
    if (!std::exchange(watchMissing, true))
        qCWarning(instanceLog).noquote()
            << "cannot watch its folders - looks at them every" << LookIntervalMs << "ms instead";
}

SingleInstance::Forwarding SingleInstance::forward(const QString& socketFile,
                                                   const QByteArray& message,
                                                   const QDeadlineTimer& deadline) {
    const SocketAddress address(socketFile);
    sockaddr_un to{};
    if (!address.fill(to)) {
        unreachable = address.problem();
        return Forwarding::Impossible;
    }
    // Plain calls rather than a QLocalSocket: the instance may answer and close while the
    // message is still on its way, and its answer stays readable after a failed write.
    const Descriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // Nobody listens, or the queue is full: the next round tries again.
    if (connection.get() < 0 ||
        ::connect(connection.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
        return Forwarding::NotReached;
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
        return Forwarding::Confirmed;
    if (received == 1 && answer == InstanceServer::Refusal)
        return Forwarding::Refused;
    if (received == 1 && answer == InstanceServer::Busy) {
        qCDebug(instanceLog) << "the running instance is busy";
        return Forwarding::Busy;
    }
    // What was not sent whole is dropped by the instance: it may be sent again.
    if (sent < message.size())
        return Forwarding::CutShort;
    // An instance that went away without a word was quitting: the next one takes over.
    const bool goneAway = received == 0 || (received < 0 && error != EAGAIN &&
                                            error != EWOULDBLOCK && error != EINTR);
    return goneAway ? Forwarding::NotReached : Forwarding::Unanswered;
}
