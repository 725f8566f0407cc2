/*
 * Runs the Edit menu modally at the click, then declines the event.
 */
#include "home/PopUpEditMenu.h"

#include <QMenu>

bool PopUpEditMenu(QMenu* editMenu, const QPoint& globalPosition) {
    if (editMenu)
        editMenu->exec(globalPosition);
    return false;
}
