#pragma once

#include "app/App.h"
#include "app/FileTypes.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

// The application as the list windows expect it, with its settings in a temporary HOME.
struct BenchApp {
    QTemporaryDir home;
    std::unique_ptr<App> app;

    BenchApp(int& argc, char** argv) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        FileTypes1::_Initialize();
        FileTypes2::_Initialize();
        app = std::make_unique<App>(argc, argv);
        app->Event_Open();
    }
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
