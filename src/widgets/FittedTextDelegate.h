#pragma once

#include <QStyledItemDelegate>

// Paints a cell as QStyledItemDelegate does, but hands the style no more of a long text than
// the cell can show. The style lays out and measures a cell's whole text on every paint, in
// time that grows with its length, while a row shows only the beginning that fits.
class FittedTextDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The text the cell of `option` draws exactly as it draws option.text: a beginning
    // already wider than the cell, with some characters more so that nothing cut off touches
    // what shows. Only a text on one line that is left to right throughout, in a cell that
    // elides at the right, is cut: any other draws the same only whole.
    static QString fittedText(const QStyleOptionViewItem& option);
};
