#pragma once

#include "app/App.h"
#include "home/Window1.h"
#include "store/BuiltInKeys.h"
#include "store/SettingsFiles.h"
#include "store/SqlDatabase.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <chrono>

// Starts the application and opens the Home window; false when it did not come up.
inline bool openHomeWindow(Window1*& window) {
    if (!App::instance()->Event_Open())
        return false;
    window = Window1::instance();
    window->Event_Open();
    return QTest::qWaitForWindowExposed(window);
}

// Waits at most `bound` for the Home window's check to end; true when it has.
inline bool checkEnds(const Window1* window,
                      std::chrono::milliseconds bound = std::chrono::seconds(60)) {
    return QTest::qWaitFor([window] { return !window->checkInProgress(); }, int(bound.count()));
}

struct RunEnd {
    int exitCode;
    // The run did not end by itself within the bound and was ended with exit code 1.
    bool guardFired;
};

// Runs the application's event loop until the run ends, which the test has set going. A guard
// bounds only a failure.
inline RunEnd runToItsEnd(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    bool guardFired = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&guardFired] {
        guardFired = true;
        QCoreApplication::exit(1);
    });
    guard.start(bound);
    const int exitCode = App::exec();
    return {exitCode, guardFired};
}

// The first Location row as another connection reads it from the file, the cells `columns`
// names joined by "|"; or what stood in the way.
inline QString locationRow(const QString& columns = QStringLiteral("*")) {
    SqlDatabase db;
    if (!db.open(App::instance()->dFdr.filePath(SettingsFiles::locationFileName()),
                 BuiltInKeys::settingsKey(), SqlDatabase::OpenMode::Existing))
        return QStringLiteral("cannot open");
    SqlStatement select = db.prepare(QStringLiteral("SELECT %1 FROM Location").arg(columns));
    if (!select.step())
        return QStringLiteral("no row");
    QStringList cells;
    for (int i = 0; i < select.columnCount(); ++i)
        cells << select.columnText(i);
    return cells.join(QLatin1Char('|'));
}
