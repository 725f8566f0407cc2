/*
 * Shows a named application picture centred in a label that never takes focus; the name is kept
 * even when the picture fails to load and the label is cleared.
 */
#include "preferences/PictureCanvas.h"

#include "app/Pictures.h"

PictureCanvas::PictureCanvas(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::NoFocus);
}

void PictureCanvas::setBackdrop(const QString& name) {
    pictureName = name;
    const QPixmap picture = Pictures::named(name);
    if (picture.isNull())
        clear();
    else
        setPixmap(picture);
}
