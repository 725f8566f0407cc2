#include "listcore/ListWindowHandOver.h"

#include "listcore/ListWindow.h"
#include "widgets/ListBox.h"

QWidget* ListWindowHandOver::window() {
    return accessor();
}

void ListWindowHandOver::stopBatchRun() {
    accessor()->stopRun();
}

void ListWindowHandOver::setEntries(const QStringList& entries) {
    ListWindow* target = accessor();
    target->staging->DeleteAllRows();
    target->list->DeleteAllRows();
    const int column = target->windowData().entryColumn;
    QList<QStringList> rows;
    rows.reserve(entries.size());
    for (const QString& entry : entries)
        rows << QStringList{entry};
    // In one step, the cells starting at the entry column, as File > Open adds them: the
    // view takes a long list in at once.
    target->list->AddRows(rows, column);
}

void ListWindowHandOver::takeDocument(const QString& file, SqlDatabase connection) {
    ListWindow* target = accessor();
    target->documentFile = file;
    // Read-only, like the one its own File > Open leaves: a save opens the file for writing
    // itself.
    target->myDB2 = std::move(connection);
}
