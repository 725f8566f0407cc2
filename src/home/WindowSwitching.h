#pragma once

#include <functional>

class QWidget;

// The Pellmail and Pellweb windows make themselves known here, each with its global
// accessor; the Home window's toolbar and the document hand-over switch to them through it.
namespace MainWindows {
enum class Kind { Pellmail, Pellweb };
// The accessor builds the window on its first call and returns the same window afterwards.
using Accessor = std::function<QWidget*()>;
void registerWindow(Kind kind, Accessor accessor);
// Whether a window of that kind can be reached.
bool isRegistered(Kind kind);
// The window, built on first reference; nullptr when none is registered.
QWidget* window(Kind kind);
} // namespace MainWindows

// Gives the leaving main window's position to the next one, shows the next one and hides the
// leaving one.
void SwitchToWindow(QWidget* leaving, QWidget* next);

// Records the moved main window's position in the Home window's LeftField1 and TopField1.
void RecordWindowPosition(const QWidget* moved);
