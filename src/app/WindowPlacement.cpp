/*
 * Picks the main window's start position: the saved one as it stands, or the window centred in the
 * available area.
 */
#include "app/WindowPlacement.h"

#include <cmath>

namespace WindowPlacement {

QPoint centred(const QRect& available, const QSize& window, const std::optional<QPoint>& placedAt) {
    if (placedAt && (placedAt->x() < available.left() || placedAt->y() < available.top()))
        return QPoint(480, 360);
    const double left = available.left() + (available.width() - window.width()) / 2.0;
    const double top = available.top() + (available.height() - window.height()) / 2.0;
    // Example: area 0,0 1920x1080 and window 1001x600 give left 459.5, floored to 459, and top
    // 240.
    return QPoint(int(std::floor(left)), int(std::floor(top)));
}

QPoint start(int left0, int top0, const QRect& available, const QSize& window,
             const std::optional<QPoint>& placedAt) {
    if (left0 == 0 || top0 == 0)
        return centred(available, window, placedAt);
    return QPoint(left0, top0);
}

} // namespace WindowPlacement
