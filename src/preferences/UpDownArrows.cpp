/*
 * Places an up and a down arrow button in one focusless widget, forwards their clicks as its own
 * upClicked and downClicked signals, and splits its height between them on each resize.
 */
#include "preferences/UpDownArrows.h"

#include <QToolButton>

namespace {
QToolButton* arrowButton(QWidget* parent, Qt::ArrowType arrow, const QString& name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setArrowType(arrow);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    return button;
}
} // namespace

UpDownArrows::UpDownArrows(QWidget* parent)
    : QWidget(parent), up(arrowButton(this, Qt::UpArrow, QStringLiteral("up"))),
      down(arrowButton(this, Qt::DownArrow, QStringLiteral("down"))) {
    setFocusPolicy(Qt::NoFocus);
    connect(up, &QToolButton::clicked, this, &UpDownArrows::upClicked);
    connect(down, &QToolButton::clicked, this, &UpDownArrows::downClicked);
}

void UpDownArrows::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // An odd height gives the extra pixel to the lower button: at 23, up is 11 high and down
    // starts at 11 and is 12 high.
    const int half = height() / 2;
    up->setGeometry(0, 0, width(), half);
    down->setGeometry(0, half, width(), height() - half);
}
