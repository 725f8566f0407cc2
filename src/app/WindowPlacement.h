#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where the main window stands at start-up.
namespace WindowPlacement {

// The window centred in the screen's available area. Each difference of sizes is halved
// in real arithmetic and the sum rounded down to whole pixels. When the window had
// already been placed (placedAt) left of or above the available area, 480, 360 instead.
// A window that was never placed has no position of its own yet, so the exception does
// not apply to it.
QPoint centred(const QRect& available, const QSize& window, const std::optional<QPoint>& placedAt);

// The saved position (left0, top0), or the centred one when either is 0. A saved position
// is used as it stands, even off every screen.
QPoint start(int left0, int top0, const QRect& available, const QSize& window,
             const std::optional<QPoint>& placedAt);

} // namespace WindowPlacement
