#pragma once

#include <QAction>
#include <QToolBar>

// The toolbar of the three main windows: Preferences, a flexible gap, Home, a separator,
// Pellmail and Pellweb. A click on a button raises Action with the clicked item, whose
// objectName tells it apart; the gap and the separator raise nothing.
class Toolbar1 : public QToolBar {
    Q_OBJECT

public:
    explicit Toolbar1(QWidget* parent = nullptr);

    // The items in toolbar order; each item's objectName is its member's name.
    QAction* ToolItemPreferences = nullptr;
    QAction* ToolItem1 = nullptr;
    QAction* ToolItemQuick = nullptr;
    QAction* ToolItem2 = nullptr;
    QAction* ToolItemPellmail = nullptr;
    QAction* ToolItemPellweb = nullptr;

    // The item at a 0-based position (0 is ToolItemPreferences), nullptr past the end.
    QAction* Item(int index) const;

signals:
    void Action(QAction* item);

private:
    QAction* addButton(const QString& name, const QString& caption, const QString& helpTag,
                       const QPixmap& icon);
};
