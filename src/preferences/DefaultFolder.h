#pragma once

#include <QString>

// The folder the document dialogs start in: the default folder Preferences holds at this
// moment, or the Desktop when that names no existing item.
QString DefaultFolder();
