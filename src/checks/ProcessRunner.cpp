#include "checks/ProcessRunner.h"

#include <QElapsedTimer>
#include <QProcess>

namespace {
// How often a waiting run looks at the cancel flag.
constexpr int PollMs = 50;
// How long a killed child may take to be reaped: one stuck in the kernel (a dead network
// file system) must not hold the caller for ever.
constexpr int ReapMs = 5000;
} // namespace

ProcessRunner::ProcessRunner(std::chrono::milliseconds timeLimit) : limit(timeLimit) {}

QString ProcessRunner::Execute(const QString& program, const QStringList& arguments) {
    result.clear();
    lastNoAnswer = true;
    lastTimedOut = false;
    if (cancelled)
        return result;

    // The limit covers the whole run, starting included.
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(static_cast<int>(limit.count())))
        return result;

    QByteArray output;
    while (!process.waitForFinished(PollMs)) {
        output += process.readAll();
        if (process.state() == QProcess::NotRunning)
            break;
        if (cancelled || clock.elapsed() >= limit.count()) {
            lastTimedOut = !cancelled;
            process.kill();
            process.waitForFinished(ReapMs);
            return result;
        }
    }
    output += process.readAll();
    result = QString::fromLocal8Bit(output);
    lastNoAnswer = process.exitStatus() != QProcess::NormalExit;
    if (lastNoAnswer)
        result.clear();
    return result;
}
