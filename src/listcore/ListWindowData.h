#pragma once

#include "store/ListDocument.h"
#include "widgets/MainWindows.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class ToolRunner;

// A mark a list draws in a column from a code kept in a hidden cell of the row.
struct MarkStyle {
    QString code;
    char32_t character;
    QColor colour;
};

struct MarkColumn {
    int column;
    int codeCell;
    QList<MarkStyle> styles;
};

// What the live validation of a dialog's entry says.
struct EntryValidation {
    bool valid = true;
    bool minimumWarning = false;
    bool spaceWarning = false;
};

// The new-entry and edit-entry dialogs of one list window.
struct EntryDialogData {
    QString newName;  // "Window2a"
    QString editName; // "Window2b"
    int height;
    int buttonTop;
    QString fieldName;
    QString labelText;
    int labelWidth;
    QRect fieldGeometry;
    int newPeriodMs;
    int editPeriodMs;
    int indexFieldTop;
    // The two red warning labels of the e-mail dialogs.
    bool warnings;
    std::function<EntryValidation(const QString& text)> validate;
    // The text a fresh dialog opens with.
    std::function<QString()> defaultText;
};

// Cells to write into a row, each (cell, text), in order.
using CellWrites = QList<QPair<int, QString>>;
// Checks one row's entry (its cell as it stands) with the tools and reports the cells to
// write, once, later from the event loop.
using RowCheck = std::function<void(ToolRunner& runner, const QString& entry,
                                    std::function<void(const CellWrites&)> done)>;

// Everything that tells the Pellmail and Pellweb windows apart: their names, texts, list
// columns, marks, layout, document table, dialogs and per-row check.
struct ListWindowData {
    MainWindows::Kind kind;
    QString titleSuffix;
    // Control names.
    QString windowName, canvasName, listName, stagingName, newName, editName, deleteName, goName,
        labelName, saveName, saveAsName, verifyTimerName, progressTimerName, progressName;
    QString labelText;
    QString newTip, editTip, deleteTip, goTip;
    QStringList headings;
    QList<int> columnWidths;
    int entryColumn;
    QList<int> centredColumns;
    QList<MarkColumn> marks;
    // Layout: list at (20, listTop), height H - listHeightMargin; New, Edit and Delete at
    // buttonTop, moving to H - buttonMargin on a resize.
    int listTop;
    int listHeightMargin;
    int buttonTop;
    int buttonMargin;
    QRect stagingGeometry;
    // The picture above the list (win2a), when the window has one.
    bool picture;
    ListDocument::Table table;
    QString noDataMessage;
    EntryDialogData dialog;
    RowCheck check;
};
