#include "listcore/ListWindowHandOver.h"

#include "listcore/ListWindow.h"

#include "widgets/ListBox.h"
#include <algorithm>

QWidget* ListWindowHandOver::window() {
    return accessor();
}

void ListWindowHandOver::stopBatchRun() {
    accessor()->stopRun();
}

void ListWindowHandOver::setEntries(const QList<QStringList>& records) {
    ListWindow* target = accessor();
    target->staging->DeleteAllRows();
    target->list->DeleteAllRows();
    // Only the entry: a record of a foreign document can never show its other fields as marks.
    // Records that hold the entry alone, nearly all, are shared as they are.
    const bool entriesOnly =
        std::all_of(records.cbegin(), records.cend(),
                    [](const QStringList& record) { return record.size() < 2; });
    QList<QStringList> rows = records;
    if (!entriesOnly) {
        for (QStringList& row : rows) {
            if (row.size() > 1)
                row = QStringList{row.constFirst()};
        }
    }
    // In one step, the cells starting at the entry column, as File > Open adds them: the
    // view takes a long list in at once.
    target->list->AddRows(rows, target->windowData().entryColumn);
}

void ListWindowHandOver::takeDocument(const QString& file, SqlDatabase connection) {
    ListWindow* target = accessor();
    target->documentFile = file;
    // Read-only, like the one its own File > Open leaves: a save opens the file for writing
    // itself.
    target->myDB2 = std::move(connection);
}
