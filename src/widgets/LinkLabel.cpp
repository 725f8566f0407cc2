/*
 * A label that works as a link: the mouse entering or leaving switches its look through
 * setHovered, and a press opens the stored URL through the desktop seam.
 */
#include "widgets/LinkLabel.h"

#include "widgets/Seams.h"

#include <QMouseEvent>

LinkLabel::LinkLabel(const QString& text, const QUrl& target, QWidget* parent)
    : QLabel(text, parent), url(target) {
    // With no text interaction the label selects no text, so a press reaches mousePressEvent.
    setTextInteractionFlags(Qt::NoTextInteraction);
    setHovered(false);
}

void LinkLabel::setHovered(bool on) {
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, on ? QColor(0, 0, 255) : QColor(0, 0, 0));
    setPalette(p);
    if (on)
        setCursor(Qt::PointingHandCursor);
    else
        setCursor(Qt::ArrowCursor);
}

void LinkLabel::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
    setHovered(false);
    QLabel::leaveEvent(event);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    // The click is handled here and its look stays until the mouse leaves.
    Desktop::instance().openUrl(url);
    event->accept();
}
