/*
 * Lays out joined toggle buttons side by side inside the control, all in one exclusive
 * QButtonGroup whose ids are the segment indexes, so the group's idClicked becomes Action with
 * that index. Adding a segment restyles every segment, since being first or last decides its
 * corners and left border. Selection lives only in the buttons' checked state.
 */
#include "widgets/SegmentedControl.h"

namespace {
// Joined segments: shared borders, rounded outer corners, the selected one highlighted.
const char* segmentStyle(bool first, bool last) {
    if (first && last)
        return "QToolButton{border:1px solid palette(mid);border-radius:5px;}";
    if (first)
        return "QToolButton{border:1px solid palette(mid);border-top-left-radius:5px;"
               "border-bottom-left-radius:5px;}";
    if (last)
        return "QToolButton{border:1px solid palette(mid);border-left:none;"
               "border-top-right-radius:5px;border-bottom-right-radius:5px;}";
    return "QToolButton{border:1px solid palette(mid);border-left:none;}";
}

const char* commonStyle = "QToolButton{background:palette(button);padding:0;}"
                          "QToolButton:checked{background:palette(highlight);"
                          "color:palette(highlighted-text);}";
} // namespace

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent) {
    group.setExclusive(true);
    // idClicked carries the id given in addSegment, which is the clicked segment's index.
    connect(&group, &QButtonGroup::idClicked, this, &SegmentedControl::Action);
}

void SegmentedControl::addSegment(const QString& caption, int width) {
    auto* button = new QToolButton(this);
    button->setText(caption);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The id equals the segment's position in segments, because segments is appended to only here,
    // right after.
    group.addButton(button, int(segments.size()));
    segments.append(button);

    // Only the new segment takes the given width; earlier ones keep their current width. With
    // widths 60 then 80, the second starts at left 60. Every segment is restyled because the
    // former last one is no longer last.
    int left = 0;
    for (int i = 0; i < segments.size(); ++i) {
        QToolButton* b = segments.at(i);
        const int w = (i == segments.size() - 1) ? width : b->width();
        b->setGeometry(left, 0, w, height());
        b->setStyleSheet(QString::fromLatin1(commonStyle) +
                         QString::fromLatin1(segmentStyle(i == 0, i == segments.size() - 1)));
        left += w;
    }
}

bool SegmentedControl::isSelected(int index) const {
    return index >= 0 && index < segments.size() && segments.at(index)->isChecked();
}

void SegmentedControl::setSelected(int index) {
    if (index >= 0 && index < segments.size())
        segments.at(index)->setChecked(true);
}

void SegmentedControl::sizeToFit() {
    int width = 0;
    for (QToolButton* b : std::as_const(segments)) {
        // Buttons take the control's current height, which may differ from the height they had
        // when added.
        b->resize(b->width(), height());
        width += b->width();
    }
    resize(width, height());
}
