#pragma once

#include <QTreeWidget>

// A list of rows of text cells. A row keeps cells beyond the columns it shows ("hidden
// cells"), so a list can carry a row's codes or a document row's extra fields.
class ListBox : public QTreeWidget {
    Q_OBJECT

public:
    explicit ListBox(int columnCount = 1, QWidget* parent = nullptr);

    int ListCount() const { return topLevelItemCount(); }
    void DeleteAllRows();
    // Adds a row whose first cell holds the text; it becomes LastIndex.
    void AddRow(const QString& firstCell);
    // The index of the row added last, -1 when none was added since the list was emptied.
    int LastIndex() const { return lastIndex; }
    QString Cell(int row, int column) const;
    // Sets a cell, also one beyond the shown columns; a row that does not exist is ignored.
    void setCell(int row, int column, const QString& text);

    // The column the list is kept sorted by, -1 for none (the order of adding).
    int SortedColumn() const { return sortedColumn; }
    void setSortedColumn(int column) { sortedColumn = column; }
    // Sorts the rows by SortedColumn, ascending; nothing without a sort column.
    void Sort();

private:
    int lastIndex = -1;
    int sortedColumn = -1;
};

class RecordSource;

// Fills `list` with the rows of `records`: the list is emptied, then every record becomes a
// row whose column i-1 holds field i, hidden cells included, in the order of the records;
// a list with a sort column is sorted afterwards. Without a record set (nullptr) the list is
// emptied and false is returned, so the caller can report the unreadable document.
bool FillListFromRecords(ListBox* list, RecordSource* records);
