#include "app/SingleInstance.h"

#include "app/App.h"
#include "app/InstanceFolder.h"
#include "app/InstanceWhereabouts.h"
#include "app/SocketAddress.h"
#include "store/Descriptor.h"
#include "store/SettingsFiles.h"
#include "widgets/Seams.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

Q_LOGGING_CATEGORY(instanceLog, "pellwick.instance", QtWarningMsg)

namespace {
constexpr unsigned long RetryPauseMs = 50;
constexpr int TakeBackRetryMs = 500;
// How often the files are looked at while the folder cannot be watched.
constexpr int LookIntervalMs = 1000;

const QString SocketName = QStringLiteral("pellwick.socket");
const QString LockName = QStringLiteral("pellwick.lock");

QString instanceFile(const QString& name) {
    const QString folder = InstanceFolder::find().path;
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

// The settings folder by the path the system resolves it to, whether it exists yet or not, so
// that every start that would use the same files finds the same name.
QString settingsFolder(const QString& path) {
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

// The settings folder this start would use.
QString ownSettingsFolder() {
    return settingsFolder(
        SettingsFiles::settingsFolderPath(QString::fromLatin1(App::SettingsFolderName)));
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
    retry.setInterval(TakeBackRetryMs);
    connect(&retry, &QTimer::timeout, this, &SingleInstance::keepRuntimeFiles);
    look.setInterval(LookIntervalMs);
    connect(&look, &QTimer::timeout, this, &SingleInstance::keepRuntimeFiles);
}

SingleInstance::~SingleInstance() {
    stopListening();
    // The locks before the name: a start that holds the name then finds them free.
    if (lock)
        lock->unlock();
    if (settingsLock)
        settingsLock->unlock();
    mark.release();
}

QString SingleInstance::serverName() {
    return instanceFile(SocketName);
}

QString SingleInstance::lockFilePath() {
    return instanceFile(LockName);
}

QByteArray SingleInstance::instanceName() {
    return InstanceMark::nameFor(ownSettingsFolder());
}

SingleInstance::Role SingleInstance::fail(const QString& text) {
    qCWarning(instanceLog).noquote() << text;
    Messages::instance().MsgBox(text);
    return Role::Failed;
}

SingleInstance::Claim SingleInstance::claim() {
    if (!std::exchange(claimedBefore, true))
        qCDebug(instanceLog) << "takes its name";
    if (mark.take(name) == InstanceMark::Outcome::HeldByThisUser)
        return Claim::InstanceOfThisUser;
    switch (lock->tryLock()) {
    case InstanceLock::Attempt::Taken:
        qCDebug(instanceLog) << "took the lock";
        if (settingsLock->tryLock() == SettingsFolderLock::Attempt::HeldElsewhere) {
            lock->unlock();
            mark.release();
            return Claim::SettingsHeldElsewhere;
        }
        return Claim::First;
    case InstanceLock::Attempt::HeldElsewhere:
        mark.release();
        return Claim::LockHeldElsewhere;
    case InstanceLock::Attempt::Unusable:
        break;
    }
    mark.release();
    return Claim::Unusable;
}

SingleInstance::Role SingleInstance::start(const QStringList& documents, bool afterRestart) {
    const InstanceFolder::Found found = InstanceFolder::find();
    if (found.path.isEmpty())
        return fail(QStringLiteral("Pellwick cannot start: it has no folder of its own to make "
                                   "sure that it runs only once.\n\n") +
                    found.problem);
    socketPath = QDir(found.path).filePath(SocketName);
    lock = std::make_unique<InstanceLock>(QDir(found.path).filePath(LockName));
    const QString settings = ownSettingsFolder();
    settingsLock = std::make_unique<SettingsFolderLock>(settings);
    name = InstanceMark::nameFor(settings);
    const auto unusable = [this] {
        return fail(QStringLiteral("Pellwick cannot start: its lock file cannot be used.\n\n") +
                    lock->problem());
    };

    // The instance that started this one is quitting and still holds the name or the lock:
    // wait for it to let go rather than hand this start-up back to it.
    if (afterRestart) {
        const QDeadlineTimer waitUntil(restartWait);
        bool waiting = false;
        for (Claim claimed = claim(); claimed != Claim::First; claimed = claim()) {
            if (claimed == Claim::Unusable)
                return unusable();
            if (waitUntil.hasExpired())
                break;
            if (!std::exchange(waiting, true))
                qCDebug(instanceLog) << "waiting for the instance it replaces";
            QThread::msleep(RetryPauseMs);
        }
        if (lock->isLocked()) {
            becomeFirst(found.path);
            return Role::First;
        }
    }

    const QByteArray message = HandOverMessage::encode(documents);
    const QDeadlineTimer deadline(handOverTime);
    // Two starts at the same moment: one takes the name and the lock, the other reaches it as
    // soon as it listens. A running instance that quits meanwhile lets both go.
    InstanceWhereabouts whereabouts;
    HandOver outcome = HandOver::NotReached;
    bool toldFound = false;
    bool toldAsking = false;
    QElapsedTimer settingsHeldSince;
    while (true) {
        const Claim claimed = claim();
        if (claimed == Claim::First) {
            becomeFirst(found.path);
            return Role::First;
        }
        if (claimed == Claim::Unusable)
            return unusable();
        if (claimed == Claim::InstanceOfThisUser && !std::exchange(toldFound, true))
            qCDebug(instanceLog) << "an instance of this user holds its name";
        // Without the name (another user holds it) an instance in another folder cannot be
        // found; one whose files here are gone takes them back within a second.
        if (claimed != Claim::SettingsHeldElsewhere) {
            settingsHeldSince.invalidate();
        } else if (!settingsHeldSince.isValid()) {
            qCDebug(instanceLog) << "an instance of this user holds the settings folder";
            settingsHeldSince.start();
        } else if (settingsHeldSince.hasExpired(2 * LookIntervalMs)) {
            return fail(QStringLiteral("Pellwick is already running for this user, but this start "
                                       "cannot reach it: it does not listen where this start "
                                       "looks.") +
                        notOpened(documents));
        }
        // Whatever could never be answered is said at once rather than after the wait.
        if (message.size() > InstanceServer::MaximumMessage)
            return fail(QStringLiteral("Pellwick is already running, but these are too many "
                                       "documents to hand to it at once.\n\nOpen fewer at a "
                                       "time."));
        // The instance listens in this start's folder, unless it said it listens elsewhere.
        QString socketFile = socketPath;
        if (claimed != Claim::InstanceOfThisUser)
            whereabouts.forget();
        switch (whereabouts.read()) {
        case InstanceWhereabouts::Answer::Pending:
            break;
        case InstanceWhereabouts::Answer::Given:
            socketFile = whereabouts.socketPath();
            break;
        case InstanceWhereabouts::Answer::Unfit:
            return fail(QStringLiteral("Pellwick is already running for this user, but this start "
                                       "cannot reach it.\n\n") +
                        whereabouts.problem() + notOpened(documents));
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
        // An instance of this user that is not at this start's socket (its files are gone
        // for now, or it found another folder) is asked once where it listens.
        if (claimed == Claim::InstanceOfThisUser && outcome == HandOver::NotReached &&
            !whereabouts.asked() && whereabouts.ask(name) && !std::exchange(toldAsking, true))
            qCDebug(instanceLog) << "asks the instance of this user where it listens";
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
    holdName();
    watchFolder();
    qCDebug(instanceLog) << "running instance";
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
    qCDebug(instanceLog) << "listening";
}

void SingleInstance::stopListening() {
    // The lock and the name are kept, and still taken back when they go (the retry goes on).
    takingDocuments = false;
    server.close();
}

void SingleInstance::folderChanged() {
    // A socket that cannot be made (no descriptor left) changes the folder as it fails:
    // acting on each change would spin.
    if (!retry.isActive())
        keepRuntimeFiles();
}

void SingleInstance::keepRuntimeFiles() {
    if (!lock || !lock->isLocked())
        return;
    // A folder removed with the files in it is made again by the walk every start makes;
    // should that walk now end elsewhere, the files move there, where later starts look.
    const InstanceFolder::Found found = InstanceFolder::find();
    if (found.path.isEmpty()) {
        retry.start();
        return;
    }
    // The lock first: a later start that finds it held looks for the socket.
    const QString lockPath = QDir(found.path).filePath(LockName);
    if (lockPath != lock->path() || !lock->holdsPath()) {
        switch (lock->takeBack(lockPath)) {
        case InstanceLock::Attempt::Taken:
            lockHeldForNow = false;
            qCDebug(instanceLog) << "took the lock back";
            break;
        case InstanceLock::Attempt::HeldElsewhere:
            // No start of this build takes the lock while this instance holds its name, and
            // none keeps it while this instance holds the settings folder: such a start lets go
            // at once. Whatever else took it runs as another instance (an earlier build, say).
            if (mark.holds(name) || !settingsLock->isLocked()) {
                giveWay();
                return;
            }
            if (!std::exchange(lockHeldForNow, true))
                qCDebug(instanceLog) << "the lock is held elsewhere for now";
            retry.start();
            return;
        case InstanceLock::Attempt::Unusable:
            retry.start();
            return;
        }
    }
    if (found.path != folder) {
        watch.removePath(folder);
        folder = found.path;
        socketPath = QDir(folder).filePath(SocketName);
        mark.setAnswer(QFile::encodeName(socketPath));
    }
    holdName();
    // Gone with the folder, the watch is made again with it.
    watchFolder();
    if (takingDocuments && !server.listensAt(socketPath)) {
        if (!server.listen(socketPath)) {
            retry.start();
            return;
        }
        qCDebug(instanceLog) << "listening again";
    }
}

void SingleInstance::holdName() {
    if (mark.holds(name) && mark.serves())
        return;
    if (mark.take(name) == InstanceMark::Outcome::Taken &&
        mark.serve(QFile::encodeName(socketPath))) {
        if (std::exchange(nameMissing, false))
            qCDebug(instanceLog) << "holds its name again";
        return;
    }
    if (!std::exchange(nameMissing, true))
        qCWarning(instanceLog) << "cannot hold its name: while its files are gone, a later start "
                                  "may run beside it; tries again at each look";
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
            << "cannot watch its folder" << folder << "- looks at its files every" << LookIntervalMs
            << "ms instead";
}

void SingleInstance::giveWay() {
    // Closing removes whatever is at the socket's path, which may be the new instance's
    // socket by now: that one takes it back as this one would.
    stopListening();
    look.stop();
    lock->unlock();
    settingsLock->unlock();
    mark.release();
    watch.removePath(folder);
    qCWarning(instanceLog) << "another instance took the lock";
    tell(QStringLiteral("Pellwick's lock file was removed while it ran, and another Pellwick "
                        "has started since.\n\nThis one takes no documents from further "
                        "starts. Save your lists and quit one of them."));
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
