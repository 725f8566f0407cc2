/*
 * Paints a stored pixmap at the widget's origin. Setting a new one schedules a repaint, and a null
 * pixmap paints nothing.
 */
#include "widgets/Canvas.h"

#include <QPainter>

Canvas::Canvas(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::setBackdrop(const QPixmap& picture) {
    backdrop = picture;
    update();
}

void Canvas::paintEvent(QPaintEvent*) {
    if (backdrop.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, backdrop);
}
