#pragma once

#include "app/App.h"
#include "app/MainWindowRegistration.h"
#include "listcore/ListWindow.h"
#include "widgets/ListBox.h"

#include <QPushButton>
#include <QSize>
#include <QStringList>
#include <QTest>

#include <chrono>

// Adds a row holding `entry` in `column`, its other cells empty.
inline void addEntry(ListBox* list, int column, const QString& entry) {
    list->AddRow(QString());
    list->setCell(list->LastIndex(), column, entry);
}

// Replaces the list's rows with one row per entry.
inline void fillList(ListBox* list, int column, const QStringList& entries) {
    list->DeleteAllRows();
    for (const QString& entry : entries)
        addEntry(list, column, entry);
}

// Starts the application and shows list window W among the registered main windows; false
// when it did not come up.
template <typename W> bool showListWindow(W*& window) {
    if (!App::instance()->Event_Open())
        return false;
    RegisterMainWindows();
    window = W::instance();
    window->show();
    return QTest::qWaitForWindowExposed(window);
}

// Presses Verify as the user does, once the list has had its Verify-enabling tick.
inline void pressVerify(ListWindow* window) {
    window->verifyTimerAction();
    QTest::mouseClick(window->goButton, Qt::LeftButton);
}

// Waits at most `bound` for the batch run to end; true when it has.
inline bool runEnds(ListWindow* window,
                    std::chrono::milliseconds bound = std::chrono::seconds(60)) {
    return QTest::qWaitFor([window] { return !window->isRunning(); }, int(bound.count()));
}

// The columns of a resizing table: the content size asked for, the content size it gets, and
// the list's geometry, the top of New, Edit and Delete and the place of Verify that go with it.
inline void addResizingColumns() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("content");
    QTest::addColumn<QRect>("list");
    QTest::addColumn<int>("buttonTop");
    QTest::addColumn<QPoint>("verify");
}

// Resizes the window for the content size of the current row of a resizing table, then
// compares the content and the controls with the row.
inline void compareResizing(ListWindow* window) {
    QFETCH(QSize, size);
    QFETCH(QSize, content);
    QFETCH(QRect, list);
    QFETCH(int, buttonTop);
    QFETCH(QPoint, verify);
    window->resize(window->size() - window->canvas->size() + size);
    QTRY_COMPARE(window->canvas->size(), content);
    // The content reaches the window's edges: no strip beside or below it is left unpainted.
    QCOMPARE(window->canvas->geometry().bottomRight(), window->rect().bottomRight());
    QCOMPARE(window->list->geometry(), list);
    QCOMPARE(window->newButton->pos(), QPoint(20, buttonTop));
    QCOMPARE(window->editButton->pos(), QPoint(94, buttonTop));
    QCOMPARE(window->deleteButton->pos(), QPoint(168, buttonTop));
    QCOMPARE(window->goButton->pos(), verify);
}
