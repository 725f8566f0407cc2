/*
 * Drives one pass over the list: start() probes the connection, then nextRow() and rowChecked()
 * alternate, each check's callback writing its cells and taking the next row. A generation
 * counter, raised by start() and stop(), makes the callbacks of an abandoned pass return without
 * effect, and running is cleared on every way the pass ends.
 */
#include "listcore/BatchRun.h"

#include "checks/ToolRunner.h"
#include "checks/UrlStatus.h"

BatchRun::BatchRun(ListBox* rows, int column, RowCheck rowCheck, Hooks runHooks,
                   std::chrono::milliseconds toolTimeLimit, QObject* parent)
    : QObject(parent), list(rows), entryColumn(column), check(std::move(rowCheck)),
      hooks(std::move(runHooks)), runner(std::make_unique<ToolRunner>(toolTimeLimit)) {}

BatchRun::~BatchRun() {
    // Cancels the runner's tool before the runner itself is destroyed with this object.
    stop();
}

void BatchRun::start() {
    if (running)
        return;
    running = true;
    lastTaken = 0;
    // Each start takes a fresh generation, so a probe answer left over from a stopped pass finds a
    // different number and returns.
    const int current = ++generation;
    ProbeConnection(*runner, [this, current](bool reachable) {
        if (current != generation)
            return;
        if (!reachable) {
            running = false;
            if (hooks.noConnection)
                hooks.noConnection();
            return;
        }
        if (hooks.started)
            hooks.started();
        nextRow();
    });
}

void BatchRun::stop() {
    ++generation;
    running = false;
    runner->cancel();
}

void BatchRun::nextRow() {
    // The next row is the first after the last identity taken; a list that has been deleted yields
    // -1 and ends the pass the same way as running out of rows.
    const int row = list ? list->rows()->firstRowAfter(lastTaken) : -1;
    if (row < 0) {
        running = false;
        if (hooks.finished)
            hooks.finished();
        return;
    }
    const RowListModel::RowId id = list->rowId(row);
    // Recorded before the check starts, so rows inserted while it runs are still found after this
    // one.
    lastTaken = id;
    const int current = generation;
    // Every check answers later from the event loop, so the window gets its turn between rows.
    check(*runner, list->Cell(row, entryColumn), [this, current, id](const CellWrites& writes) {
        if (current == generation)
            rowChecked(id, writes);
    });
}

void BatchRun::rowChecked(RowListModel::RowId id, const CellWrites& writes) {
    if (list) {
        const int row = list->rowOfId(id);
        for (const auto& [cell, text] : writes)
            list->setCell(row, cell, text);
    }
    if (hooks.rowDone)
        hooks.rowDone();
    nextRow();
}
