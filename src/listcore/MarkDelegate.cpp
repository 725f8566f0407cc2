/*
 * Draws list marks on top of the base delegate's painting. For a cell in a mark column, the row's
 * hidden code cell is looked up among that column's styles, and a match draws its character
 * centred in its colour. Row height is fixed while the width comes from the standard delegate.
 */
#include "listcore/MarkDelegate.h"

#include "checks/TextFunctions.h"
#include "widgets/ListBox.h"

#include <QPainter>

MarkDelegate::MarkDelegate(const QList<MarkColumn>& marks, QObject* parent)
    : FittedTextDelegate(parent), marks(marks) {}

std::optional<MarkStyle> MarkDelegate::markFor(const MarkColumn& column, const QString& code) {
    const QString trimmed = Text::Trim(code);
    for (const MarkStyle& style : column.styles) {
        // Comparison is case-insensitive and on the trimmed code, so a stored " X " matches the
        // style "x"; the first matching style in the list wins.
        if (trimmed.compare(style.code, Qt::CaseInsensitive) == 0)
            return style;
    }
    return std::nullopt;
}

QFont MarkDelegate::markFont() {
    // The check mark, ballot X, disc and negative circled digits are all in DejaVu Sans,
    // which the set-up installs; the system font often lacks some of them.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    return font;
}

void MarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    // The cell's own text is painted first so the mark lies over it; a model that is not a
    // RowListModel gets only that text.
    FittedTextDelegate::paint(painter, option, index);
    const auto* rows = qobject_cast<const RowListModel*>(index.model());
    if (!rows)
        return;
    for (const MarkColumn& column : marks) {
        if (column.column != index.column())
            continue;
        const auto mark = markFor(column, rows->cell(index.row(), column.codeCell));
        // Only the first mark column matching this index is drawn; with no match for its code the
        // cell keeps just its text.
        if (!mark)
            return;
        painter->save();
        painter->setFont(markFont());
        painter->setPen(mark->colour);
        painter->drawText(option.rect, Qt::AlignCenter | Qt::TextSingleLine,
                          QString::fromUcs4(&mark->character, 1));
        painter->restore();
        return;
    }
}

QSize MarkDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 19);
}
