#pragma once

#include <QPoint>

class QMenu;

// The body of a text field's contextual click: pops up the Edit menu at the mouse and returns
// once it has closed. The chosen item acts on the focused field by itself. Returns false, so
// that the field goes on handling the click as usual. Without a menu nothing pops up.
bool PopUpEditMenu(QMenu* editMenu, const QPoint& globalPosition);
