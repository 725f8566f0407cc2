#pragma once

#include <QByteArray>
#include <QString>

// Where the running instance of this user listens, asked through its name: a start that finds
// the name held by this user but does not reach the instance at its own socket (the instance
// found another runtime folder) learns there where to hand its documents. It asks once and
// reads the answer as it comes, without waiting; the answer is taken only from a process of
// this user, and only when it names a folder of this user's closed to others.
class InstanceWhereabouts {
public:
    InstanceWhereabouts() = default;
    ~InstanceWhereabouts();
    InstanceWhereabouts(const InstanceWhereabouts&) = delete;
    InstanceWhereabouts& operator=(const InstanceWhereabouts&) = delete;

    // Connects to the name (nothing is sent); false when it cannot be asked now: its queue
    // is full, a start holds it for a moment, or it is not this user's.
    bool ask(const QByteArray& name);
    bool asked() const { return connection >= 0 || answer != Answer::Pending; }

    enum class Answer {
        Pending,
        // socketPath() is where it listens.
        Given,
        // It named something this start cannot use; problem() says why.
        Unfit,
    };
    // What has arrived so far. A connection closed without an answer (the instance went
    // away) is forgotten, so that it is asked again.
    Answer read();
    QString socketPath() const { return path; }
    QString problem() const { return why; }
    void forget();

private:
    void judge();

    int connection = -1;
    QByteArray bytes;
    Answer answer = Answer::Pending;
    QString path;
    QString why;
};
