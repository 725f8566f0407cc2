#pragma once

#include <QString>
#include <QTimer>

#include <memory>

class QSocketNotifier;

// A name the running instance holds for its whole life in the abstract socket namespace,
// derived from its instance folder and the user. Unlike the lock file and the socket, nothing
// that cleans folders can remove it, so a later start that finds those files gone for a moment
// still learns that an instance runs, and does not start beside it. Any local user may bind
// an abstract name: a name held by another user's process counts for nothing.
class InstanceMark {
public:
    InstanceMark();
    ~InstanceMark();
    InstanceMark(const InstanceMark&) = delete;
    InstanceMark& operator=(const InstanceMark&) = delete;

    enum class Outcome {
        // This process holds the name for the folder now.
        Taken,
        // A live process of this user holds it: an instance runs. So does a holder whose
        // queue is full, which cannot be asked whose it is: a stopped or busy instance does
        // not take the connections off its queue, so a full queue never means that no
        // instance runs.
        HeldByAnInstance,
        // It cannot be held (another user's process has it, or the system refuses): the
        // lock file alone decides, as it always did.
        Unavailable,
    };
    // Holds the name for the folder; a name held for another folder before is let go once
    // the new one is held.
    Outcome take(const QString& folder);
    // Whether an instance of this user, once found holding the name for the folder, holds it
    // still. It is not asked again: the name is taken to be its own for as long as it stays
    // bound, since each question leaves a connection on its queue that a stopped or busy
    // instance does not take, until the queue is full and answers nothing.
    bool stillHeldByTheInstance(const QString& folder);
    void release();
    bool holds(const QString& folder) const { return descriptor >= 0 && heldFor == folder; }

private:
    // Takes the probes of later starts off the queue, so that it never fills.
    void acceptProbes();

    int descriptor = -1;
    QString heldFor;
    // The folder whose name an instance of this user was found holding.
    QString instanceFoundFor;
    std::unique_ptr<QSocketNotifier> notifier;
    // After the system refused to hand over a probe (no descriptor left, say), the probe stays
    // queued: looking again at once would spin, so the notifier rests a while.
    QTimer acceptPause;
};
