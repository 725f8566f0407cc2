#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// SIGTERM, SIGHUP and SIGINT (a logout, a closed terminal, Ctrl+C) arrive as a signal on
// the event loop instead of ending the process where it stands, so that the run can end
// through its normal quit. The handler only writes the signal's number into a pipe that
// the event loop watches. A signal the process was started to ignore stays ignored. One
// object at a time; the earlier handling comes back with its end.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    static constexpr int Count = 3;

    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // Whether the handlers are in place.
    bool isActive() const { return notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    int pipeEnds[2] = {-1, -1};
    // The handling each signal had before, given back at the end.
    struct sigaction earlier[Count] = {};
    QSocketNotifier* notifier = nullptr;
};
