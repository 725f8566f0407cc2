#pragma once

#include "listcore/ListWindowData.h"
#include "widgets/ListBox.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class ToolRunner;

// One batch run over a list: the connection probe, then the rows one after another from
// the first, each checked with the tools and its cells written as soon as its check ends.
// Rows are followed by identity, so rows added during the run are checked too, a removed
// row is simply not there, no row is skipped or checked twice, and a result always lands on
// the row it belongs to (or nowhere, when that row has gone). Nothing ever waits: every
// tool runs on the asynchronous runner and the next row starts from the event loop.
class BatchRun : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // The probe found no connection; nothing else happens.
        std::function<void()> noConnection;
        // The probe passed: the rows are about to be checked.
        std::function<void()> started;
        // One row was finished (its cells written, or it had gone).
        std::function<void()> rowDone;
        // Every row was checked.
        std::function<void()> finished;
    };

    // `entryColumn` is the cell each row's check is given.
    BatchRun(ListBox* list, int entryColumn, RowCheck check, Hooks hooks,
             std::chrono::milliseconds toolTimeLimit, QObject* parent = nullptr);
    ~BatchRun() override;

    void start();
    // Kills the running tool and drops every result still to come.
    void stop();
    bool isRunning() const { return running; }

private:
    void nextRow();
    void rowChecked(RowListModel::RowId id, const CellWrites& writes);

    QPointer<ListBox> list;
    int entryColumn;
    RowCheck check;
    Hooks hooks;
    std::unique_ptr<ToolRunner> runner;
    bool running = false;
    // The identity of the last row taken; the next row is the first after it.
    RowListModel::RowId lastTaken = 0;
    // Bumped by stop(): callbacks of an earlier generation do nothing.
    int generation = 0;
};
