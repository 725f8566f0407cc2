#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QTreeView>

// The rows of a list as plain data: each row a list of text cells, also cells beyond the
// columns the list shows ("hidden cells"), and an identity that stays with the row while
// rows before it come and go. Only the rows in view are ever asked for their texts, so a
// list of a hundred thousand rows fills and paints at once.
class RowListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using RowId = quint64;

    explicit RowListModel(int shownColumns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setHeadings(const QStringList& headings);
    void setColumnAlignment(int column, Qt::Alignment alignment);
    // Even rows in `even`, odd rows in `odd`; no colours unless set.
    void setStripes(const QColor& even, const QColor& odd);
    // The stripe of a row index by its parity, whether or not the row exists; invalid when
    // no stripes are set.
    QColor stripe(int row) const;

    int count() const { return int(rows.size()); }
    void clear();
    // Appends a row; returns its index.
    int append(const QStringList& cells);
    // Appends rows whose cells begin at `firstColumn` (the cells before it empty).
    void append(const QList<QStringList>& cellRows, int firstColumn = 0);
    void remove(int row);
    QString cell(int row, int column) const;
    // Every row's cells from column 0, shared with the rows rather than copied.
    QList<QStringList> allCells() const;
    // A row that does not exist is ignored.
    void setCell(int row, int column, const QString& text);
    RowId id(int row) const;
    // The row's index now, -1 when it is gone.
    int rowOf(RowId id) const;
    // The first row added after the row `id` was added (any row for 0), -1 for none. Rows
    // are never inserted between others, so this is the next row in list order.
    int firstRowAfter(RowId id) const;
    // Stable ascending sort by the texts of a column.
    void sortBy(int column);

private:
    // The cells of a row from `first` on; the cells before it are empty. Rows read from a
    // document share their texts with the staging list this way.
    struct Row {
        RowId id;
        int first;
        QStringList cells;
        QString cell(int column) const {
            return column < first ? QString() : cells.value(column - first);
        }
    };
    QList<Row> rows;
    int shown;
    QStringList headings;
    QHash<int, Qt::Alignment> alignments;
    QColor evenColour;
    QColor oddColour;
    RowId nextId = 1;
    // Rows are in the order of their identities unless sorted: found by halving.
    bool inIdOrder = true;
};

// A list of rows of text cells over a RowListModel, one row selected at most.
class ListBox : public QTreeView {
    Q_OBJECT

public:
    explicit ListBox(int columnCount = 1, QWidget* parent = nullptr);

    RowListModel* rows() const { return model_; }

    int ListCount() const { return model_->count(); }
    void DeleteAllRows();
    // Adds a row whose first cell holds the text; it becomes LastIndex.
    void AddRow(const QString& firstCell);
    // Adds many rows at once, each its cells from `firstColumn` on; the last becomes
    // LastIndex.
    void AddRows(const QList<QStringList>& cellRows, int firstColumn = 0);
    // Removes a row. Removing the selected row leaves no selection; another selected row
    // stays selected.
    void RemoveRow(int row);
    // The index of the row added last, -1 when none was added since the list was emptied
    // or that row has gone.
    int LastIndex() const;
    QString Cell(int row, int column) const;
    // Every row's cells from column 0, in order: a long list is read out in one step.
    QList<QStringList> AllCells() const;
    // Sets a cell, also one beyond the shown columns; a row that does not exist is ignored.
    void setCell(int row, int column, const QString& text);

    // The selected row, -1 for none.
    int ListIndex() const;
    // Selects the row (-1 or a row that does not exist: no selection).
    void setListIndex(int row);

    RowListModel::RowId rowId(int row) const { return model_->id(row); }
    int rowOfId(RowListModel::RowId id) const { return model_->rowOf(id); }

    void setHeadings(const QStringList& headings);
    // Fixed column widths; the last column takes the rest.
    void setColumnWidths(const QList<int>& widths);

    // The column the list is kept sorted by, -1 for none (the order of adding).
    int SortedColumn() const { return sortedColumn; }
    void setSortedColumn(int column) { sortedColumn = column; }
    // Sorts the rows by SortedColumn, ascending; nothing without a sort column.
    void Sort();

signals:
    // The selection changed.
    void Change();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RowListModel* model_;
    RowListModel::RowId lastId = 0;
    int sortedColumn = -1;
};

// A one-column list that is never shown and takes no focus, named `name`: it holds the rows of
// a document while they are read.
ListBox* makeStagingList(QWidget* parent, const QString& name, const QRect& geometry);

class RecordSource;

// Fills `list` with the rows of `records`: the list is emptied, then every record becomes a
// row whose column i-1 holds field i, hidden cells included, in the order of the records;
// a list with a sort column is sorted afterwards. Without a record set (nullptr) the list is
// emptied and false is returned, so the caller can report the unreadable document.
bool FillListFromRecords(ListBox* list, RecordSource* records);
