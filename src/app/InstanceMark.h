#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <memory>

class QSocketNotifier;

// A name the running instance holds for its whole life in the abstract socket namespace,
// derived from the user and the settings folder, so that every start of the user that would
// use the same settings files finds it, whatever runtime folder it finds. Unlike the lock
// file and the socket, nothing that cleans folders can remove it: a later start that finds
// those files gone for a moment, or finds them in another folder, still learns that an
// instance runs and does not start beside it.
//
// Any local user may bind or flood an abstract name. A name is judged by its holder, learnt
// without connecting (NameOwner): one held by another user counts for nothing. The instance
// takes the connections to it a few at a time, and tells only this user's where it listens.
class InstanceMark {
public:
    InstanceMark();
    ~InstanceMark();
    InstanceMark(const InstanceMark&) = delete;
    InstanceMark& operator=(const InstanceMark&) = delete;

    // The name for the settings folder (without the leading zero byte); empty without one.
    static QByteArray nameFor(const QString& settingsFolder);
    // A new nonblocking connection to the name when a process of this user listens there;
    // -1 otherwise, errno saying why (EAGAIN: its queue is full; ECONNREFUSED: bound, not
    // listening; EACCES: another user's).
    static int connectIfThisUsers(const QByteArray& name);

    enum class Outcome {
        // This process holds the name now (bound, not served yet).
        Taken,
        // A process of this user holds it: an instance, or a start for a moment.
        HeldByThisUser,
        // It cannot be held: another user's process has it, a full queue whose holder the
        // system gives no way to tell, or the system refuses. The lock file alone decides,
        // as it did before the name.
        Unavailable,
    };
    // Binds the name; a name held for another name before is let go once it is held.
    Outcome take(const QByteArray& name);
    // Listens on the name taken; later starts of this user that do not reach the instance at
    // their own socket ask here, and are told `answer` (where it listens). False when it
    // cannot, and the name is let go.
    bool serve(const QByteArray& answer);
    void setAnswer(const QByteArray& answer) { told = answer; }
    void release();
    bool holds(const QByteArray& name) const { return descriptor >= 0 && heldName == name; }
    bool serves() const { return notifier != nullptr; }

private:
    // Whose the name is when the system cannot say: a connection tells its holder's
    // credentials, once; a full queue tells nothing.
    Outcome askByConnecting(const QByteArray& name);
    // Takes a batch of the connections waiting, answers this user's, and leaves the rest for
    // the next turn of the event loop.
    void acceptProbes();

    int descriptor = -1;
    QByteArray heldName;
    QByteArray told;
    // The name an instance of this user was found holding by connecting to it: not asked
    // again while it stays bound, since each question would leave a connection on its queue.
    QByteArray instanceFoundAt;
    std::unique_ptr<QSocketNotifier> notifier;
    // After the system refused to hand over a probe (no descriptor left, say), the probe stays
    // queued: looking again at once would spin, so the notifier rests a while.
    QTimer acceptPause;
};
