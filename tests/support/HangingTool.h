#pragma once

#include "fixtures/PathShim.h"
#include "support/ProcessGroups.h"

#include <QHash>
#include <QTest>

#include <chrono>
#include <memory>

// A tool of that name that hangs (with a child of its own), first on PATH while it lives;
// each run writes its process id, which is also its group's.
inline std::unique_ptr<PathShim> hangingTool(const QString& name) {
    return std::make_unique<PathShim>(name, QStringLiteral(PELLWICK_FIXTURES_DIR "/hang-shim.sh"),
                                      "PELLWICK_HANG_PIDS", QHash<QByteArray, QByteArray>{});
}

// The process groups of the hanging tool's runs, once one has started (or `bound` has passed).
inline QList<pid_t> hungGroups(const PathShim& tool,
                               std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    (void)QTest::qWaitFor([&tool] { return !writtenPids(tool.log()).isEmpty(); },
                          int(bound.count()));
    return writtenPids(tool.log());
}
