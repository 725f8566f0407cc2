/*
 * Turns SIGTERM, SIGHUP and SIGINT into the received() signal. The handler writes each signal
 * number as a single byte into a non-blocking pipe, and a notifier on the read end drains it from
 * the event loop. The write end sits in one process-wide variable, which is why only one object
 * can be active; the destructor restores the earlier handlers before closing the pipe.
 */
#include "app/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {
constexpr int Handled[QuitSignals::Count] = {SIGTERM, SIGHUP, SIGINT};

// The write end, for the handler; -1 while no object is active.
volatile sig_atomic_t writeEnd = -1;

extern "C" void onSignal(int signalNumber) {
    // errno is saved and restored because the write may change it under the interrupted code.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (writeEnd >= 0) {
        // A full pipe already holds a signal to act on.
        [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    }
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    // A second object, or a failed pipe, leaves notifier null and installs nothing, so isActive()
    // reports false and the destructor does nothing.
    if (writeEnd >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    writeEnd = pipeEnds[1];
    notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(Handled); ++i) {
        ::sigaction(Handled[i], nullptr, &earlier[i]);
        // A signal the process was started to ignore (nohup) stays ignored.
        if (earlier[i].sa_handler != SIG_IGN)
            ::sigaction(Handled[i], &action, nullptr);
    }
}

QuitSignals::~QuitSignals() {
    if (!notifier)
        return;
    for (std::size_t i = 0; i < std::size(Handled); ++i)
        ::sigaction(Handled[i], &earlier[i], nullptr);
    // Cleared after the old handlers are back and before the pipe closes, so no handler writes to
    // a descriptor being closed.
    writeEnd = -1;
    delete notifier;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

void QuitSignals::readPipe() {
    unsigned char byte = 0;
    // The read end is non-blocking, so the loop emits one signal per queued byte and stops once
    // the pipe is empty.
    while (::read(pipeEnds[0], &byte, 1) == 1)
        emit received(int(byte));
}
