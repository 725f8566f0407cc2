#pragma once

#include "widgets/Seams.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <chrono>

// One running instance per user. The first start holds a lock file and listens on a local
// socket, both in the user's runtime folder; a later start hands its document paths to it
// and ends without touching the settings files.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        // This process is the running instance: it owns the settings files.
        First,
        // The running instance took the documents; this process ends with success.
        HandedOver,
        // Neither: the running instance does not answer.
        Failed,
    };

    // Set in the environment of the process that Preferences starts in place of this one:
    // it waits for this instance to end instead of handing its start-up over to it.
    static constexpr const char* RestartVariable = Desktop::RestartVariable;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance or hands the documents (absolute paths, in order) to the
    // one that runs. After a restart it first waits for the quitting instance to end.
    Role start(const QStringList& documents, bool afterRestart);

    // Stops taking documents: a start from now on waits for this process to end and then
    // runs on its own.
    void stopListening();

    // Where the socket and the lock file are: per user, in the user's runtime folder.
    static QString serverName();
    static QString lockFilePath();

    // How long a later start keeps trying to reach the running instance, and how long the
    // restarted process waits for the quitting one.
    std::chrono::milliseconds handOverTime{10000};
    std::chrono::milliseconds restartWait{30000};

signals:
    // Documents from a later start, in the order given there (possibly none).
    void documentsReceived(const QStringList& paths);

private:
    void becomeFirst();
    enum class HandOver {
        Confirmed,
        // No instance listens, or it closed the connection without taking the documents.
        NotReached,
        // Connected, but no answer in time.
        Unanswered,
    };
    // Sends the documents to the running instance.
    HandOver handOver(const QStringList& documents, const QDeadlineTimer& deadline);
    void acceptConnections();

    QLockFile lock;
    QLocalServer server;
};
