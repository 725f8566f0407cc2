#pragma once

#include "app/InstanceLock.h"
#include "app/InstanceServer.h"
#include "widgets/Seams.h"

#include <QDeadlineTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

// One running instance per user and settings folder: whoever holds the lock in the settings
// folder (InstanceLock), from its start to its end. Once its start-up has succeeded it listens
// on a local socket in a folder of the user's own, closed to others, and records beside the
// lock where. A later start that finds the lock held reads that record and passes its document
// paths over the socket, and ends without touching the settings files.
//
// Nothing of it lives where other users can reach: not the lock, not the record, not the
// socket. The socket carries the settings folder's key, so instances of two settings folders
// never take each other's. While it runs, the instance keeps what it made as it was: it
// watches the lock's place, its record and the socket's folder, and makes again at once what
// was removed, moved or replaced (a cache cleaner, the runtime folder's clean-up, a user
// starting afresh). Should a folder not be watched, it looks now and then instead. Should
// another process of this user's hold the lock's place meanwhile, documents go to that one.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        // This process is the running instance: it owns the settings files.
        First,
        // The running instance took the documents; this process ends with success.
        Forwarded,
        // Neither; the user has been told why in a message box.
        Failed,
    };

    // Set in the environment of the process that Preferences starts in place of this one:
    // it waits for this instance to end instead of passing its start-up to it.
    static constexpr const char* RestartVariable = Desktop::RestartVariable;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance (holding the lock, not listening yet) or passes the
    // documents (absolute paths, in order) to the one that runs. After a restart it first
    // waits for the quitting instance to end. Where the lock cannot be held, it runs without.
    Role start(const QStringList& documents, bool afterRestart);

    // Takes documents from later starts from now on: once this instance will open them.
    void listen();
    // Stops taking documents: connections not answered yet are dropped unanswered, so their
    // starts try again and reach whichever instance runs next.
    void stopListening();
    // Whether later starts reach it now.
    bool isListening() const { return server.listensAt(socketPath); }

    // The settings folder this start uses, by the path the system resolves it to.
    static QString settingsFolder();

    // How long a later start keeps trying to reach the running instance, and how long the
    // restarted process waits for the quitting one.
    std::chrono::milliseconds forwardTime{10000};
    std::chrono::milliseconds restartWait{30000};
    // How much of the kernel's table of locks is read to tell who holds the lock.
    LockHolders::Table lockTable;

signals:
    // Documents from a later start, in the order given there (possibly none). They count as
    // taken once this signal has returned.
    void documentsReceived(const QStringList& paths);

private:
    enum class Forwarding {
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
        // The record names a socket in a folder others may enter: nobody else's is trusted.
        OpenFolder,
    };

    // The steps of a start.
    void waitForTheInstanceItReplaces();
    // Takes the lock, or says at once why no start could: the role when settled.
    std::optional<Role> takeTheLock(const QStringList& documents);
    // One try to pass the documents to where the instance records that it listens.
    Forwarding forwardOnce(const QByteArray& message, const QDeadlineTimer& deadline);
    // Sends the documents to the running instance listening at the socket.
    Forwarding forward(const QString& socketFile, const QByteArray& message,
                       const QDeadlineTimer& deadline);
    std::optional<Role> settled(Forwarding outcome, const QStringList& documents);
    Role failUnanswered(Forwarding outcome, const QStringList& documents);
    // Runs without the lock: the user has been told, or set-up will tell why.
    Role runUnguarded(const QString& text);
    Role fail(const QString& text);

    // The running instance.
    void becomeInstance();
    // Keeps the place, the socket and the record as they were; run at every change seen.
    void keepUp();
    // Whether it still holds the lock's place, or holds it again; false while another
    // instance of this user's holds it.
    bool keepPlace();
    // Makes sure, while taking documents, that the socket is still this instance's, and
    // listens again when it is not.
    void keepSocket();
    // Writes the record again when it is missing or names another socket.
    void keepRecord();
    void record();
    // A change in a folder watched: acted on at once, unless a try that failed is to be made
    // again shortly anyway (what failed may change the folder itself).
    void folderChanged();
    // Watches the folders, or looks at them now and then when it cannot.
    void watchFolders(bool anew = false);
    // Shows the message from the event loop, where the run goes on while it is shown.
    void tell(const QString& text);

    QString settings;
    QString socketFolder;
    QString socketPath;
    // Why there is no socket folder, when there is none.
    QString noSocketFolder;
    QString unreachable;
    std::unique_ptr<InstanceLock> lock;
    InstanceServer server;
    QFileSystemWatcher watch;
    // Tries again what could not be made again (no descriptor left, say).
    QTimer retry;
    // Looks now and then while a folder cannot be watched.
    QTimer look;
    // Said once, not at every try.
    bool triedBefore = false;
    bool toldHeld = false;
    bool watchMissing = false;
    bool recordFailed = false;
    bool listenedBefore = false;
    int listenFailures = 0;
    // Another process of this user's holds the lock's place: documents go to that one.
    bool displaced = false;
    // Whether it means to take documents from later starts.
    bool takingDocuments = false;
};
