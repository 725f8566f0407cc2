/*
 * Builds the toolbar's six items in a fixed order in the constructor and keeps them in public
 * members. addButton creates each clickable action, parented to the toolbar, and relays its
 * triggered signal as Action carrying the action itself. Item looks items up by position in
 * actions(), which counts the gap and the separator as items too.
 */
#include "widgets/Toolbar1.h"

#include "widgets/Pictures.h"

Toolbar1::Toolbar1(QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("Toolbar1"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
    setContextMenuPolicy(Qt::PreventContextMenu);

    ToolItemPreferences =
        addButton(QStringLiteral("ToolItemPreferences"), QStringLiteral("Preferences"),
                  QStringLiteral("Click to open Preferences"), Pictures::prefs());

    // The expanding gap takes all spare width, pushing every later item to the right end of the
    // bar.
    auto* gap = new QWidget(this);
    gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // addWidget returns the action that stands for the gap, so it can be named and found by Item
    // like the buttons.
    ToolItem1 = addWidget(gap);
    ToolItem1->setObjectName(QStringLiteral("ToolItem1"));
    ToolItem1->setText(QStringLiteral("Untitled"));

    ToolItemQuick = addButton(QStringLiteral("ToolItemQuick"), QStringLiteral("Home"),
                              QStringLiteral("Click to quickly verify individual e-mail "
                                             "addresses/URLs"),
                              Pictures::ToolHome());

    ToolItem2 = addSeparator();
    ToolItem2->setObjectName(QStringLiteral("ToolItem2"));
    ToolItem2->setText(QStringLiteral("Untitled"));

    ToolItemPellmail = addButton(QStringLiteral("ToolItemPellmail"), QStringLiteral("Pellmail"),
                                 QStringLiteral("Click to verify multiple e-mail domains"),
                                 Pictures::Toolbar_Pellmail());
    ToolItemPellweb =
        addButton(QStringLiteral("ToolItemPellweb"), QStringLiteral("Pellweb"),
                  QStringLiteral("Click to verify multiple URLs"), Pictures::Toolbar_Pellweb());
}

QAction* Toolbar1::addButton(const QString& name, const QString& caption, const QString& helpTag,
                             const QPixmap& icon) {
    auto* item = new QAction(this);
    item->setObjectName(name);
    item->setEnabled(true);
    item->setText(caption);
    item->setToolTip(helpTag);
    // A null pixmap leaves the action with no icon.
    if (!icon.isNull())
        item->setIcon(QIcon(icon));
    addAction(item);
    // Capturing item lets one slot shape serve every button; listeners tell the buttons apart by
    // objectName.
    connect(item, &QAction::triggered, this, [this, item] { emit Action(item); });
    return item;
}

QAction* Toolbar1::Item(int index) const {
    // Positions follow actions(): 1 is the gap and 3 the separator, so 4 is Pellmail. Negative
    // indexes also give nullptr.
    const QList<QAction*> items = actions();
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}
