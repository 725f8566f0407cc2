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

// One running instance per user and settings folder: whoever holds the lock in the settings
// folder (InstanceLock), from its start to its end. Once its start-up has succeeded it listens
// on a local socket in a folder of the user's own, closed to others, and records beside the
// lock where. A later start that finds the lock held reads that record and hands its document
// paths over the socket, and ends without touching the settings files.
//
// Nothing of it lives where other users can reach: not the lock, not the record, not the
// socket. The socket carries the settings folder's key, so instances of two settings folders
// never take each other's. While it runs, the instance watches the socket's folder: when the
// socket is removed or replaced (a cache cleaner, the runtime folder's clean-up) or the server
// stops by itself, it listens again at once. Should the folder not be watched, it looks now
// and then instead.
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

    // Becomes the running instance (holding the lock, not listening yet) or hands the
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

    // Where the socket is (the socket's folder is made when missing); empty when there is no
    // private folder.
    static QString serverName();
    // The settings folder this start uses, by the path the system resolves it to.
    static QString settingsFolder();

    // How long a later start keeps trying to reach the running instance, and how long the
    // restarted process waits for the quitting one.
    std::chrono::milliseconds handOverTime{10000};
    std::chrono::milliseconds restartWait{30000};

signals:
    // Documents from a later start, in the order given there (possibly none). They count as
    // taken once this signal has returned.
    void documentsReceived(const QStringList& paths);

private:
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
    // Runs without the lock: the user has been told, or set-up will tell why.
    Role runUnguarded(const QString& text);
    Role fail(const QString& text);
    // Shows the message from the event loop, where the run goes on while it is shown.
    void tell(const QString& text);
    // Makes sure that, while taking documents, the socket is still this instance's, and
    // listens again when it is not.
    void keepSocket();
    // A change in the folder: acted on at once, unless a try that failed is to be made again
    // shortly anyway (what failed may change the folder itself).
    void folderChanged();
    // Watches the folder, or looks at it now and then when it cannot.
    void watchFolder();
    // Records where it listens; said once when it cannot.
    void record();

    QString folder;
    QString socketPath;
    QString unreachable;
    std::unique_ptr<InstanceLock> lock;
    InstanceServer server;
    QFileSystemWatcher watch;
    // Tries again what could not be made again (no descriptor left, say).
    QTimer retry;
    // Looks at the socket now and then while the folder cannot be watched.
    QTimer look;
    // Set while the watch, or the record, is missing: said once, not at every look.
    bool watchMissing = false;
    bool recordMissing = false;
    // Whether it means to take documents from later starts.
    bool takingDocuments = false;
};
