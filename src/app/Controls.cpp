/*
 * Helpers that give controls a uniform look: plain text at a fixed pixel size, and buttons that
 * are named, have a tooltip, are never the default and never take focus.
 */
#include "app/Controls.h"

#include <QFont>
#include <QPushButton>

namespace Controls {

// Bold, italic and underline are cleared, so only the pixel size carries over from a control's own
// font.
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
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace Controls
