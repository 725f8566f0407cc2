#pragma once

#include "app/InstanceLock.h"
#include "app/InstanceMark.h"
#include "app/InstanceServer.h"
#include "app/SettingsFolderLock.h"
#include "widgets/Seams.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>

// One running instance per user and settings folder. The first start holds a name in the
// abstract socket namespace, derived from the settings folder, and a lock file; once its
// start-up has succeeded it listens on a local socket, the lock file and the socket in a
// folder of the user's own. A later start hands its document paths to it and ends without
// touching the settings files: at its own folder's socket, or, when the instance found
// another folder (another runtime folder), at the socket the instance names when asked
// through its name.
//
// A start takes the name first and the lock only while it holds the name, so no start holds
// the lock while an instance holds the name, however long it stalls between the two. While it
// holds the lock, the instance watches its folder: when the lock file or the socket is
// removed or replaced (a cache cleaner, the runtime folder's clean-up) or the server stops by
// itself, it takes them back at once, the lock first, so that a later start still finds it.
// Should the folder not be watched, it looks at its files now and then instead.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        // This process is the running instance: it owns the settings files.
        First,
        // The running instance took the documents; this process ends with success.
        HandedOver,
        // Neither; the user has been told why in a message box.
        Failed,
    };

    // Set in the environment of the process that Preferences starts in place of this one:
    // it waits for this instance to end instead of handing its start-up over to it.
    static constexpr const char* RestartVariable = Desktop::RestartVariable;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance (holding the name and the lock, not listening yet) or
    // hands the documents (absolute paths, in order) to the one that runs. After a restart it
    // first waits for the quitting instance to end.
    Role start(const QStringList& documents, bool afterRestart);

    // Takes documents from later starts from now on: once this instance will open them.
    void listen();
    // Stops taking documents: connections not answered yet are dropped unanswered, so their
    // starts try again and reach whichever instance runs next.
    void stopListening();
    // Whether later starts reach it now.
    bool isListening() const { return server.listensAt(socketPath); }

    // Where the socket and the lock file are (the instance folder is made when missing);
    // empty when there is no private folder.
    static QString serverName();
    static QString lockFilePath();
    // The name in the abstract socket namespace that the running instance of this user
    // holds: the same for every start that uses the same settings folder.
    static QByteArray instanceName();

    // How long a later start keeps trying to reach the running instance, and how long the
    // restarted process waits for the quitting one.
    std::chrono::milliseconds handOverTime{10000};
    std::chrono::milliseconds restartWait{30000};

signals:
    // Documents from a later start, in the order given there (possibly none). They count as
    // taken once this signal has returned.
    void documentsReceived(const QStringList& paths);

private:
    enum class Claim {
        // Holds the name (when it can be held) and the lock: the running instance.
        First,
        // A process of this user holds the name: the lock is left alone.
        InstanceOfThisUser,
        // The lock is held by an instance that does not hold the name.
        LockHeldElsewhere,
        // The lock of this start's folder was free, but an instance of this user holds the
        // settings folder: it runs in another folder, or its files here are gone for now.
        SettingsHeldElsewhere,
        // The lock file cannot be used.
        Unusable,
    };
    // The name first, then the lock; the name is let go again when the lock is not taken.
    Claim claim();

    enum class HandOver {
        Confirmed,
        // No instance listens, or it closed the connection without taking the documents.
        NotReached,
        // Only part of the message went out: the instance drops a message cut short, so the
        // documents were not taken.
        CutShort,
        // Connected, but no answer in time.
        Unanswered,
        // It has as many starts in hand as it takes at once: this one may try again.
        Busy,
        // The running instance will not take these documents, however often they come.
        Refused,
        // This start can never reach the socket; unreachable says why.
        Impossible,
    };
    // Sends the documents to the running instance listening at the socket.
    HandOver handOver(const QString& socketFile, const QByteArray& message,
                      const QDeadlineTimer& deadline);
    void becomeFirst(const QString& folder);
    Role fail(const QString& text);
    // Shows the message from the event loop, where the run goes on while it is shown.
    void tell(const QString& text);
    // Makes sure that the lock and, while taking documents, the socket are still this
    // instance's, and takes back whichever is not.
    void keepRuntimeFiles();
    // A change in the folder: acted on at once, unless a take-back that failed is to be tried
    // again shortly anyway (what failed may change the folder itself).
    void folderChanged();
    // Another process took the lock while it was gone: it is the running instance now.
    void giveWay();
    // Holds and serves the name, and says so when it cannot; tried again at each look.
    void holdName();
    // Watches the folder, or looks at it now and then when it cannot.
    void watchFolder();

    QString folder;
    QString socketPath;
    QByteArray name;
    QString unreachable;
    std::unique_ptr<InstanceLock> lock;
    // Taken last, with the name and the lock held, and kept for the instance's whole life.
    std::unique_ptr<SettingsFolderLock> settingsLock;
    // Held with the lock: tells later starts that this instance runs while its files are gone,
    // or are in another folder, and where it listens.
    InstanceMark mark;
    InstanceServer server;
    QFileSystemWatcher watch;
    // Tries again what could not be taken back (no descriptor left, say).
    QTimer retry;
    // Looks at the files now and then while the folder cannot be watched.
    QTimer look;
    // Said once per start.
    bool claimedBefore = false;
    // Set while the name, or the watch, is missing, or the lock is held by a start: said once,
    // not at every look.
    bool nameMissing = false;
    bool lockHeldForNow = false;
    bool watchMissing = false;
    // Whether it means to take documents from later starts.
    bool takingDocuments = false;
};
