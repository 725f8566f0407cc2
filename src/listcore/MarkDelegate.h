#pragma once

#include "listcore/ListWindowData.h"
#include "widgets/FittedTextDelegate.h"

#include <optional>

// Paints a list's marks and gives its rows their height: in each mark column the character of the
// row's code (its hidden cell, trimmed) in its colour at 18 pixels; an unknown or empty code draws
// nothing.
class MarkDelegate : public FittedTextDelegate {
    Q_OBJECT

public:
    MarkDelegate(const QList<MarkColumn>& marks, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // Rows are 19 pixels high.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The mark a code gives in a column; nothing for a column without marks or a code
    // that matches none.
    static std::optional<MarkStyle> markFor(const MarkColumn& column, const QString& code);
    // The font the marks are drawn in: one that holds every mark character.
    static QFont markFont();

private:
    QList<MarkColumn> marks;
};
