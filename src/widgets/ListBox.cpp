/*
 * Keeps list rows as text data in RowListModel and shows them through ListBox, a QTreeView with
 * single row selection and no editing or sorting of its own. Each row gets an id from a counter
 * that only grows, so rows stay in id order until sortBy runs and lookups by id can halve the
 * range. ListBox tracks its last-added row by id rather than by index. Shown text is capped in
 * length while the cells stay whole, and FillListFromRecords loads records in one append.
 */
#include "widgets/ListBox.h"

#include "widgets/RecordSource.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {
// A row shows at most this many characters of a cell; the cell itself keeps its whole text.
// Laying out a text costs in its length, and a row of a megabyte would hold the window on
// every paint and resize.
constexpr int ShownCharacters = 4000;

// Example: a 5000-character cell shows 4000; if the 4000th is the high half of a surrogate pair it
// shows 3999, so the pair is left out whole rather than split.
QString shownText(const QString& text) {
    if (text.size() <= ShownCharacters)
        return text;
    // Never half a character outside the basic plane.
    return text.left(text.at(ShownCharacters - 1).isHighSurrogate() ? ShownCharacters - 1
                                                                     : ShownCharacters);
}
} // namespace

// ---- RowListModel

RowListModel::RowListModel(int shownColumns, QObject* parent)
    : QAbstractTableModel(parent), shown(shownColumns) {}

int RowListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int RowListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shown;
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return shownText(cell(index.row(), index.column()));
    case Qt::TextAlignmentRole:
        // Columns without a set alignment draw left-aligned and vertically centred.
        return alignments.contains(index.column())
                   ? QVariant(int(alignments.value(index.column())))
                   : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::BackgroundRole: {
        const QColor colour = stripe(index.row());
        // With no stripes set both colours are invalid, so no background is given and the style's
        // own shows.
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    default:
        return {};
    }
}

QVariant RowListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headings.value(section);
    return {};
}

Qt::ItemFlags RowListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void RowListModel::setHeadings(const QStringList& texts) {
    headings = texts;
    // Announces every shown column, whatever the number of headings; a missing heading reads as an
    // empty string.
    emit headerDataChanged(Qt::Horizontal, 0, shown - 1);
}

void RowListModel::setColumnAlignment(int column, Qt::Alignment alignment) {
    alignments.insert(column, alignment);
}

void RowListModel::setStripes(const QColor& even, const QColor& odd) {
    evenColour = even;
    oddColour = odd;
}

QColor RowListModel::stripe(int row) const {
    return row % 2 == 0 ? evenColour : oddColour;
}

void RowListModel::clear() {
    beginResetModel();
    // nextId is not reset, so ids are never reused and an id kept from before the clear finds no
    // row.
    rows.clear();
    inIdOrder = true;
    endResetModel();
}

int RowListModel::append(const QStringList& cells) {
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    rows.append(Row{nextId++, 0, cells});
    endInsertRows();
    return row;
}

void RowListModel::append(const QList<QStringList>& cellRows, int firstColumn) {
    if (cellRows.isEmpty())
        return;
    // The range is announced before the rows exist: 3 rows added to a list of 10 announce rows 10
    // to 12.
    beginInsertRows(QModelIndex(), count(), count() + int(cellRows.size()) - 1);
    rows.reserve(rows.size() + cellRows.size());
    for (const QStringList& cells : cellRows)
        rows.append(Row{nextId++, firstColumn, cells});
    endInsertRows();
}

void RowListModel::remove(int row) {
    if (row < 0 || row >= count())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    rows.removeAt(row);
    endRemoveRows();
}

QList<QStringList> RowListModel::allCells() const {
    QList<QStringList> all;
    all.reserve(rows.size());
    for (const Row& r : rows) {
        // A row stored from column 0 is handed out as it is; QStringList is implicitly shared, so
        // no text is copied.
        if (r.first == 0) {
            all << r.cells;
            continue;
        }
        // Otherwise `first` empty strings go in front: first 2 and cells {a, b} give {"", "", a,
        // b}.
        QStringList padded(r.first);
        padded << r.cells;
        all << padded;
    }
    return all;
}

QString RowListModel::cell(int row, int column) const {
    if (row < 0 || row >= count())
        return QString();
    return rows.at(row).cell(column);
}

void RowListModel::setCell(int row, int column, const QString& text) {
    if (row < 0 || row >= count() || column < 0)
        return;
    Row& r = rows[row];
    // Empty cells before the first stored one and past the last are not stored.
    if (column < r.first) {
        // An empty text before or after the stored cells changes nothing, as those cells already
        // read as empty.
        if (text.isEmpty())
            return;
        // Example: first 3 and cells {x}, writing column 1, gives cells {"", "", x} from first 1,
        // and then cells[0] takes the text.
        r.cells = QStringList(r.first - column) + r.cells;
        r.first = column;
    }
    const int at = column - r.first;
    if (at >= r.cells.size()) {
        if (text.isEmpty())
            return;
        // Resizing pads with empty strings: first 0 and cells {a}, writing column 3, give {a, "",
        // "", text}.
        r.cells.resize(at + 1);
    }
    r.cells[at] = text;
    // A hidden cell may be what a shown column draws, so the whole row is redrawn.
    emit dataChanged(index(row, 0), index(row, shown - 1));
}

RowListModel::RowId RowListModel::id(int row) const {
    // Id 0 is never handed out, since nextId starts at 1, so it means no row.
    return row >= 0 && row < count() ? rows.at(row).id : 0;
}

int RowListModel::rowOf(RowId wanted) const {
    // Unsorted, ids ascend with the index and the row is found by binary search; after sortBy
    // every row is scanned.
    if (inIdOrder) {
        const auto at = std::lower_bound(rows.cbegin(), rows.cend(), wanted,
                                         [](const Row& r, RowId id) { return r.id < id; });
        return at != rows.cend() && at->id == wanted ? int(at - rows.cbegin()) : -1;
    }
    for (int i = 0; i < count(); ++i) {
        if (rows.at(i).id == wanted)
            return i;
    }
    return -1;
}

int RowListModel::firstRowAfter(RowId wanted) const {
    if (inIdOrder) {
        const auto at = std::upper_bound(rows.cbegin(), rows.cend(), wanted,
                                         [](RowId id, const Row& r) { return id < r.id; });
        return at != rows.cend() ? int(at - rows.cbegin()) : -1;
    }
    // After a sort, the row with the smallest id above `wanted` is searched for wherever it now
    // stands.
    int best = -1;
    for (int i = 0; i < count(); ++i) {
        if (rows.at(i).id > wanted && (best < 0 || rows.at(i).id < rows.at(best).id))
            best = i;
    }
    return best;
}

void RowListModel::sortBy(int column) {
    emit layoutAboutToBeChanged();
    // Texts compare with QString's operator<, case-sensitive and not locale-aware; a missing cell
    // reads as empty and sorts first, and equal texts keep their order.
    std::stable_sort(rows.begin(), rows.end(), [column](const Row& a, const Row& b) {
        return a.cell(column) < b.cell(column);
    });
    // Only clear() sets this back; appends after a sort do not restore id order, so lookups keep
    // scanning.
    inIdOrder = false;
    emit layoutChanged();
}

// ---- ListBox

ListBox::ListBox(int columnCount, QWidget* parent)
    : QTreeView(parent), model_(new RowListModel(columnCount, this)) {
    setModel(model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    header()->setSectionsMovable(false);
    // Change fires on every selection change, including the clearing done by RemoveRow and
    // setListIndex(-1).
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &ListBox::Change);
}

void ListBox::DeleteAllRows() {
    model_->clear();
    // So LastIndex reports -1 until a row is added again.
    lastId = 0;
}

void ListBox::AddRow(const QString& firstCell) {
    // The view never sorts by itself (Sort() does, on request), so a new row is the last.
    const int row = model_->append(firstCell.isEmpty() ? QStringList() : QStringList{firstCell});
    lastId = model_->id(row);
}

void ListBox::AddRows(const QList<QStringList>& cellRows, int firstColumn) {
    model_->append(cellRows, firstColumn);
    if (!cellRows.isEmpty())
        lastId = model_->id(ListCount() - 1);
}

void ListBox::RemoveRow(int row) {
    // Taken before the removal, while the row index still names the removed row.
    const bool wasSelected = row == ListIndex();
    model_->remove(row);
    // The view would select a neighbour in its place; a removed selection is no selection.
    if (wasSelected)
        setListIndex(-1);
}

int ListBox::LastIndex() const {
    // Looked up by id, so the index follows the row when earlier rows are removed or the list is
    // sorted.
    return lastId ? model_->rowOf(lastId) : -1;
}

QList<QStringList> ListBox::AllCells() const {
    return model_->allCells();
}

QString ListBox::Cell(int row, int column) const {
    return model_->cell(row, column);
}

void ListBox::setCell(int row, int column, const QString& text) {
    model_->setCell(row, column, text);
}

int ListBox::ListIndex() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ListBox::setListIndex(int row) {
    if (row < 0 || row >= ListCount()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = model_->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    scrollTo(index);
}

void ListBox::setHeadings(const QStringList& headings) {
    model_->setHeadings(headings);
}

void ListBox::setColumnWidths(const QList<int>& widths) {
    header()->setStretchLastSection(true);
    // The last shown column is never fixed, so it stretches; widths beyond the other columns are
    // ignored.
    for (int i = 0; i < widths.size() && i < model_->columnCount() - 1; ++i) {
        header()->setSectionResizeMode(i, QHeaderView::Fixed);
        header()->resizeSection(i, widths.at(i));
    }
}

void ListBox::Sort() {
    if (sortedColumn >= 0)
        model_->sortBy(sortedColumn);
}

void ListBox::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    // Below the last row the stripes go on to the bottom of the list, row by row at the rows'
    // height, as if rows were there; an empty list shows none.
    const int count = ListCount();
    // Without stripes stripe(0) is invalid, and nothing is painted beyond the rows.
    if (count == 0 || !model_->stripe(0).isValid())
        return;
    const QRect last = visualRect(model_->index(count - 1, 0));
    if (!last.isValid() || last.height() <= 0)
        return;
    QPainter painter(viewport());
    const int width = viewport()->width();
    // The row number counts on past the end so the parity continues: after 5 rows the first band
    // below takes stripe(5), the odd colour, each band as high as the last row.
    for (int row = count, top = last.bottom() + 1; top < viewport()->height();
         ++row, top += last.height())
        painter.fillRect(QRect(0, top, width, last.height()), model_->stripe(row));
}

ListBox* makeStagingList(QWidget* parent, const QString& name, const QRect& geometry) {
    // One column, no header, scroll bars or focus: the list only holds rows, though its geometry
    // is still set.
    auto* list = new ListBox(1, parent);
    list->setObjectName(name);
    list->setHeaderHidden(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFocusPolicy(Qt::NoFocus);
    list->setGeometry(geometry);
    list->hide();
    return list;
}

bool FillListFromRecords(ListBox* list, RecordSource* records) {
    // Emptied before the null check, so a missing record set still leaves an empty list.
    list->DeleteAllRows();
    if (!records)
        return false;
    // Gathered first and added in one step: the view takes them in at once.
    list->AddRows(records->takeRemaining());
    if (list->SortedColumn() >= 0)
        list->Sort();
    return true;
}
