#include "app/ListBox.h"

#include "app/RecordSource.h"

ListBox::ListBox(int columnCount, QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(columnCount);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
}

void ListBox::DeleteAllRows() {
    clear();
    lastIndex = -1;
}

void ListBox::AddRow(const QString& firstCell) {
    // The view never sorts by itself (Sort() does, on request), so a new row is the last.
    auto* item = new QTreeWidgetItem(this);
    item->setText(0, firstCell);
    lastIndex = topLevelItemCount() - 1;
}

QString ListBox::Cell(int row, int column) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

void ListBox::setCell(int row, int column, const QString& text) {
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setText(column, text);
}

void ListBox::Sort() {
    if (sortedColumn >= 0)
        sortItems(sortedColumn, Qt::AscendingOrder);
}

bool FillListFromRecords(ListBox* list, RecordSource* records) {
    list->DeleteAllRows();
    if (!records)
        return false;
    while (!records->atEnd()) {
        list->AddRow(QString());
        // The field count is read on every pass, as the record set may report it per row.
        for (int i = 1; i <= records->fieldCount(); ++i)
            list->setCell(list->LastIndex(), i - 1, records->idxField(i));
        records->moveNext();
    }
    if (list->SortedColumn() >= 0)
        list->Sort();
    return true;
}
