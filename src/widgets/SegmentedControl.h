#pragma once

#include <QButtonGroup>
#include <QList>
#include <QToolButton>
#include <QWidget>

// A row of joined toggle segments of which at most one is selected. It starts with none
// selected; a click selects the clicked segment and raises Action with its index.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    // Appends a segment of the given width in pixels.
    void addSegment(const QString& caption, int width);
    int segmentCount() const { return int(segments.size()); }
    QToolButton* segment(int index) const { return segments.at(index); }
    // Whether the segment at the index is the selected one.
    bool isSelected(int index) const;
    // Selects the segment in code; raises no Action.
    void setSelected(int index);
    // Resizes the control to the total width of its segments, keeping its height.
    void sizeToFit();

signals:
    void Action(int index);

private:
    QButtonGroup group;
    QList<QToolButton*> segments;
};
