#include "checks/ToolRunner.h"

#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// One tool run: the process, its bound and the output kept so far. It settles once: when the
// tool ends, could not start, or is cut off at the bound.
class ToolRunner::Run : public QObject {
public:
    Run(ToolRunner* runner, Done done) : runner(runner), done(std::move(done)) {
        bound.setSingleShot(true);
        bound.setTimerType(Qt::PreciseTimer);
        connect(&bound, &QTimer::timeout, this, [this] { settle(false); });
    }

    ~Run() override { stop(); }

    void start(const QString& program, const QStringList& arguments,
               std::chrono::milliseconds within) {
        process = new QProcess;
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setStandardInputFile(QProcess::nullDevice());
        const pid_t parent = ::getpid();
        process->setChildProcessModifier([parent] {
            // Its own session and process group, so that the bound and cancel() reach the
            // tool's children too; and it dies when the application does.
            ::setsid();
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
        });
        connect(process, &QProcess::readyReadStandardOutput, this, &Run::readOutput);
        connect(process, &QProcess::finished, this,
                [this](int exitCode, QProcess::ExitStatus status) {
                    readOutput();
                    settle(status == QProcess::NormalExit, exitCode);
                });
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                settle(false);
        });
        bound.start(within);
        process->start(program, arguments, QIODevice::ReadOnly);
        // A tool that cannot start has already settled the run, and its process is gone.
        if (process && process->state() != QProcess::NotRunning)
            group = static_cast<pid_t>(process->processId());
    }

    // Ends the run without an answer and without a process: its bound had already passed.
    void settleUnstarted() { settle(false); }

    // Kills what is left of the tool and lets the process object go once it is reaped, so
    // that nothing waits here for a child the kernel is slow to end.
    void stop() {
        bound.stop();
        if (group > 0)
            ::kill(-group, SIGKILL);
        group = 0;
        if (!process)
            return;
        process->disconnect(this);
        if (process->state() == QProcess::NotRunning) {
            process->deleteLater();
        } else {
            QProcess* leaving = process;
            connect(leaving, &QProcess::finished, leaving, &QObject::deleteLater);
            leaving->kill();
        }
        process = nullptr;
    }

private:
    void readOutput() {
        if (!process)
            return;
        const QByteArray chunk = process->readAllStandardOutput();
        // Past the cap the rest is read and dropped, so a tool that writes without end
        // neither fills memory nor blocks on a full pipe; its bound still ends it.
        const qint64 room = OutputCap - output.size();
        if (room > 0)
            output.append(chunk.constData(), std::min<qint64>(room, chunk.size()));
    }

    void settle(bool answered, int exitCode = -1) {
        if (settled)
            return;
        settled = true;
        // Whatever the tool left running in its group ends with it.
        stop();
        ToolOutcome outcome;
        outcome.answered = answered;
        if (answered) {
            outcome.output = QString::fromLocal8Bit(output);
            outcome.exitCode = exitCode;
        }
        output.clear();
        runner->deliver(this, outcome);
    }

    ToolRunner* runner;
    QTimer bound;
    QProcess* process = nullptr;
    pid_t group = 0;
    QByteArray output;
    bool settled = false;

public:
    Done done;
};

ToolRunner::ToolRunner(std::chrono::milliseconds timeLimit, QObject* parent)
    : QObject(parent), limit(timeLimit) {}

ToolRunner::~ToolRunner() {
    cancel();
}

void ToolRunner::run(const QString& program, const QStringList& arguments, Done done) {
    if (current) {
        qWarning("ToolRunner: a run was started while another is running");
        post([done = std::move(done)] { done(ToolOutcome{}); });
        return;
    }
    current = new Run(this, std::move(done));
    std::chrono::milliseconds within = limit;
    if (!deadline.isForever())
        within = std::min(within, std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline.remainingTimeAsDuration()));
    if (within.count() <= 0)
        current->settleUnstarted();
    else
        current->start(program, arguments, within);
}

void ToolRunner::deliver(Run* run, const ToolOutcome& outcome) {
    // Always through the event loop: a tool that cannot start fails inside run().
    post([this, run, outcome] {
        if (current != run)
            return;
        current = nullptr;
        const Done done = std::move(run->done);
        delete run;
        done(outcome);
    });
}

void ToolRunner::cancel() {
    ++generation;
    if (!current)
        return;
    Run* run = current;
    current = nullptr;
    delete run; // kills the group; its outcome, if posted, is dropped
}

bool ToolRunner::isRunning() const {
    return current != nullptr;
}

void ToolRunner::setDeadline(QDeadlineTimer newDeadline) {
    deadline = newDeadline;
}

void ToolRunner::post(std::function<void()> call) {
    const quint64 postedIn = generation;
    QMetaObject::invokeMethod(
        this,
        [this, postedIn, call = std::move(call)] {
            if (postedIn == generation)
                call();
        },
        Qt::QueuedConnection);
}

void callLater(ToolRunner& runner, std::function<void()> call) {
    runner.post(std::move(call));
}
