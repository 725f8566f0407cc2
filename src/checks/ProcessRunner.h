#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>

// Runs one command-line tool at a time: program plus argument list, never a shell, standard
// input from the null device, standard output and error merged into Result(). Every run is
// bounded: past the time limit the child is killed and its output counts as no answer.
// One runner serves one caller; cancel() may be called from any thread.
class ProcessRunner {
public:
    static constexpr std::chrono::milliseconds DefaultTimeLimit{30000};

    explicit ProcessRunner(std::chrono::milliseconds timeLimit = DefaultTimeLimit);

    // Runs the program to its end (or the limit) and returns its output, as Result().
    QString Execute(const QString& program, const QStringList& arguments);

    QString Result() const { return result; }
    // True when the last run ended without an answer: it could not start, was killed at
    // the time limit or cancelled.
    bool noAnswer() const { return lastNoAnswer; }
    bool timedOut() const { return lastTimedOut; }

    // Kills the running child, if any, and makes every later Execute return at once with
    // no answer.
    void cancel() { cancelled = true; }
    bool isCancelled() const { return cancelled; }

    std::chrono::milliseconds timeLimit() const { return limit; }

private:
    std::chrono::milliseconds limit;
    QString result;
    bool lastNoAnswer = false;
    bool lastTimedOut = false;
    std::atomic<bool> cancelled{false};
};
