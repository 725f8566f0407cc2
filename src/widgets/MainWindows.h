#pragma once

#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class HandOverTarget;
class QWidget;

// The three main windows, as the application registers them at start-up: the toolbars switch
// among them through here, and the document hand-over fills the list windows through here.
namespace MainWindows {
enum class Kind { Home, Pellmail, Pellweb };
// The accessor builds the window on its first call and returns the same window afterwards.
using Accessor = std::function<QWidget*()>;
// A list window registers the target the hand-over fills as well (not owned).
void registerWindow(Kind kind, Accessor accessor, HandOverTarget* target = nullptr);
// Whether a window of that kind can be reached.
bool isRegistered(Kind kind);
// The window, built on first reference; nullptr when none is registered.
QWidget* window(Kind kind);
// The window's hand-over target; nullptr when it has none.
HandOverTarget* handOverTarget(Kind kind);
// The main window a toolbar item leads to; none for the other items.
std::optional<Kind> kindOfToolItem(const QString& itemName);
// Where a moved main window's position is kept for the next start.
void setPositionRecorder(std::function<void(QPoint)> recorder);
} // namespace MainWindows

// Gives the leaving main window's position to the next one, shows the next one and hides the
// leaving one.
void SwitchToWindow(QWidget* leaving, QWidget* next);

// Records the moved main window's position through the registered recorder.
void RecordWindowPosition(const QWidget* moved);
