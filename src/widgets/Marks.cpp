/*
 * Shows a mark as the canvas's backdrop picture and stores the mark as an int in a dynamic
 * property, so shownMark reads back what showMark last set.
 */
#include "widgets/Marks.h"

#include "widgets/Canvas.h"
#include "widgets/Pictures.h"

#include <QVariant>

namespace {
const char* const markProperty = "mark";
} // namespace

void showMark(Canvas* canvas, Mark mark) {
    switch (mark) {
    case Mark::None:
        canvas->setBackdrop(QPixmap());
        break;
    case Mark::Okay:
        canvas->setBackdrop(Pictures::Okay());
        break;
    case Mark::Okay2:
        canvas->setBackdrop(Pictures::Okay2());
        break;
    case Mark::NotOkay:
        canvas->setBackdrop(Pictures::NotOkay());
        break;
    }
    canvas->setProperty(markProperty, static_cast<int>(mark));
}

Mark shownMark(const Canvas* canvas) {
    const QVariant value = canvas->property(markProperty);
    // A canvas never marked has no such property, which reads as None.
    return value.isValid() ? static_cast<Mark>(value.toInt()) : Mark::None;
}
