/*
 * Helpers that create parented Qt controls, each passed through named with its name, with a
 * uniform look. Text is plain at a fixed pixel size, and buttons never take focus or act as the
 * default.
 */
#include "widgets/Controls.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace Controls {

void setTextSize(QWidget* control, int pixels) {
    QFont f = control->font();
    f.setPixelSize(pixels);
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    control->setFont(f);
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption,
                        const QString& helpTag) {
    auto* button = named(new QPushButton(caption, parent), name);
    setTextSize(button, 12);
    button->setToolTip(helpTag);
    // With neither auto-default nor default set, pressing Enter in the surrounding window does not
    // press this button.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QTimer* makeTimer(QObject* owner, const QString& name, int intervalMs) {
    auto* timer = named(new QTimer(owner), name);
    timer->setInterval(intervalMs);
    return timer;
}

QLabel* makeWarning(QWidget* parent, const QString& name, const QString& text) {
    auto* label = named(new QLabel(text, parent), name);
    setTextSize(label, 10);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The colour is set through the palette's WindowText role, which a label uses for its text.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0xCC, 0x00, 0x00));
    label->setPalette(p);
    return label;
}

} // namespace Controls
