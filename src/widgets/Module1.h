#pragma once

// Where the Preferences window opens: the Home window's position at start-up, and again
// when the Home window opens. Not updated when a window moves. Positions everywhere are
// frame positions (QWidget::pos/move), read and written the same way.
namespace Module1 {
inline int WindowLeft = 0;
inline int WindowTop = 0;
} // namespace Module1
