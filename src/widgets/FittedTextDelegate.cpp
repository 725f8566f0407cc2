#include "widgets/FittedTextDelegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QStyle>

#include <algorithm>

namespace {

// Characters kept past the width the cell shows: kerning and ligatures join a character to the
// few beside it, so those that decide what shows never meet the cut.
constexpr qsizetype ContextCharacters = 32;

// Whether the text lays out as one left-to-right line whose beginning draws the same whatever
// follows it: no line or paragraph break, and no right-to-left character, Arabic number or
// explicit direction, whose order and mirroring the rest of the text could decide.
bool plainLeftToRight(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (c == QChar::LineSeparator)
            return false;
        if (c == QChar::Tabulation)
            continue;
        switch (QChar::direction(c)) {
        case QChar::DirL:
        case QChar::DirEN:
        case QChar::DirES:
        case QChar::DirET:
        case QChar::DirCS:
        case QChar::DirNSM:
        case QChar::DirBN:
        case QChar::DirWS:
        case QChar::DirON:
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

void FittedTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // As QStyledItemDelegate::paint, with the text fitted.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text = fittedText(cell);
    const QWidget* widget = cell.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
}

QString FittedTextDelegate::fittedText(const QStyleOptionViewItem& option) {
    const QString& text = option.text;
    const int width = option.rect.width();
    // Elided at its end, a text wider than the cell draws its beginning wherever it is aligned.
    if (width <= 0 || option.textElideMode != Qt::ElideRight ||
        option.features.testFlag(QStyleOptionViewItem::WrapText) ||
        option.direction != Qt::LeftToRight || text.size() <= 2 * ContextCharacters ||
        !plainLeftToRight(text))
        return text;
    const QFontMetricsF metrics(option.font);
    // Twice the characters of average width the cell holds, then twice as many until the
    // beginning before the kept context is wider than the whole cell.
    qsizetype keep =
        ContextCharacters + qsizetype(2 * width / std::max(metrics.averageCharWidth(), 1.0));
    for (; keep < text.size(); keep *= 2) {
        // The beginning alone: measuring a length of the whole text would lay all of it out.
        if (metrics.horizontalAdvance(text.left(keep - ContextCharacters)) > width)
            return text.left(keep);
    }
    return text;
}
