#pragma once

#include "app/App.h"
#include "app/FileTypes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

// The application as the windows expect it, with its settings in a temporary HOME and no
// proxy of the user's: the tools reach only the loopback servers.
struct BenchApp {
    QTemporaryDir home;
    std::unique_ptr<App> app;

    BenchApp(int& argc, char** argv) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        for (const char* name : {"http_proxy", "https_proxy", "no_proxy", "NO_PROXY"})
            qunsetenv(name);
        FileTypes1::_Initialize();
        FileTypes2::_Initialize();
        app = std::make_unique<App>(argc, argv);
        app->Event_Open();
    }
};

// The longest gap between the ticks of a 10 ms timer while it runs: how long the event loop
// was held.
class TickGap {
public:
    TickGap() {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout,
                         [this] { longest = std::max(longest, clock.restart()); });
    }
    void start() {
        longest = 0;
        clock.start();
        timer.start(10);
    }
    // Stops the timer; the longest gap in milliseconds, the time since the last tick included.
    qint64 stop() {
        timer.stop();
        return std::max(longest, clock.elapsed());
    }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 longest = 0;
};

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
inline long statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// Starts a new peak: VmHWM falls back to the present size.
inline void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
