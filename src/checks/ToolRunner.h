#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// What one tool run gave. A run that could not start, was cut off at its bound, was killed
// or crashed has no answer: its output is never judged as a verdict.
struct ToolOutcome {
    bool answered = false;
    // Standard output and error merged, at most ToolRunner::OutputCap bytes of it.
    QString output;
    // The tool's exit status when it answered: some tools report a failure only by it.
    int exitCode = 0;
};

// Runs command-line tools one at a time without ever holding the event loop: program plus
// argument list, never a shell, standard input from the null device. Each tool runs in its
// own process group, dies with the application and is killed with its whole group at its
// bound or on cancel(). Results come back on the thread that owns the runner.
class ToolRunner : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultTimeLimit{30000};
    // Output kept of one run: the first MiB is kept, the rest is read and dropped, and the
    // run goes on to its end or its bound.
    static constexpr qint64 OutputCap = 1024 * 1024;

    using Done = std::function<void(const ToolOutcome&)>;

    explicit ToolRunner(std::chrono::milliseconds timeLimit = DefaultTimeLimit,
                        QObject* parent = nullptr);
    ~ToolRunner() override; // kills a running tool

    // Starts one tool. `done` is called exactly once when the tool ends or is cut off,
    // always later from the event loop (never from inside run()), and never after cancel().
    // A run started while another is running is a programming error.
    void run(const QString& program, const QStringList& arguments, Done done);

    // Kills the running tool's process group; its `done` is dropped. Later runs work again.
    void cancel();
    bool isRunning() const;

    // Bounds every run on this runner by the earlier of its time limit and this deadline:
    // the bound of a whole check made of several runs. Forever by default.
    void setDeadline(QDeadlineTimer deadline);
    std::chrono::milliseconds timeLimit() const { return limit; }

private:
    class Run;
    friend class Run;
    // Calls `call` later from the event loop unless cancel() comes first: how a check that
    // needs no tool still answers later, like one that does.
    friend void callLater(ToolRunner& runner, std::function<void()> call);
    void post(std::function<void()> call);
    void deliver(Run* run, const ToolOutcome& outcome);

    std::chrono::milliseconds limit;
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    Run* current = nullptr;
    // Counts cancel() calls; a call posted before the latest cancel() is dropped.
    quint64 generation = 0;
};

void callLater(ToolRunner& runner, std::function<void()> call);
