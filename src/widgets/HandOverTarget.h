#pragma once

#include "store/SqlDatabase.h"

#include <QString>
#include <QStringList>

class QWidget;

// What the document hand-over needs of a list window. The Pellmail and Pellweb windows are
// registered with one each (MainWindows); the hand-over reaches them through nothing else.
class HandOverTarget {
public:
    virtual ~HandOverTarget() = default;
    // The window, built on first reference.
    virtual QWidget* window() = 0;
    // Stops a batch run in progress, as leaving the window would, so that no result lands
    // on the rows about to be replaced.
    virtual void stopBatchRun() = 0;
    // Empties the hidden staging list and the list, then adds one row per record, in order,
    // with the record's first field as the entry in the list's entry column and no other
    // cell set.
    virtual void setEntries(const QList<QStringList>& records) = 0;
    // Makes the document the window's own: its file member, and as its own connection the
    // read-only one the document was read through, which the Home window gives up.
    virtual void takeDocument(const QString& file, SqlDatabase connection) = 0;
};
