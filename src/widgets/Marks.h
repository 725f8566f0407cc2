#pragma once

class Canvas;

// The result and validity marks a canvas shows as its backdrop.
enum class Mark { None, Okay, Okay2, NotOkay };

// Shows the mark's picture in the canvas and remembers which mark it is.
void showMark(Canvas* canvas, Mark mark);
// The mark the canvas shows; None before any was set.
Mark shownMark(const Canvas* canvas);
