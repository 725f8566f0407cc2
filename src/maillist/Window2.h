#pragma once

#include "listcore/ListWindow.h"

class EntryDialog;
class ProgressWindow;

// The Pellmail window: a list of e-mail addresses with two marks per row, the domain's
// registration (cell 4) and its mail server (cell 5); the address is in column 2.
class Window2 : public ListWindow {
    Q_OBJECT

public:
    // The global accessor: builds the one window on first reference and runs its Open event.
    static Window2* instance();
    // What tells this window apart from the Pellweb window.
    static ListWindowData windowData();

    // The window's members by the names the rest of the application uses.
    ListBox*& ListboxA1 = list;
    ListBox*& ListboxA0 = staging;
    QString& FItemA1 = documentFile;
    QWidget*& CanvasX = canvas;
    QPushButton*& NewButtonA1 = newButton;
    QPushButton*& GoButtonA1 = goButton;
    QPushButton*& EditButtonA1 = editButton;
    QPushButton*& DeleteButtonA1 = deleteButton;
    QPushButton*& SaveButtonA1 = saveButton;
    QPushButton*& SaveButtonAsA1 = saveAsButton;
    QLabel*& LabelA0 = label;
    QString& ReadyField1a = readyField;
    QTimer*& TimerA1 = verifyTimer;
    QTimer*& TimerA2 = progressTimer;

    void NewButtonA1_Action() { newAction(); }
    void GoButtonA1_Action() { verifyAction(); }
    void EditButtonA1_Action() { editAction(); }
    void DeleteButtonA1_Action() { deleteAction(); }
    void SaveButtonA1_Action() { saveAction(); }
    void SaveButtonAsA1_Action() { saveAsAction(); }
    void ListboxA1_Change() { listChange(); }
    void TimerA1_Action() { verifyTimerAction(); }
    void TimerA2_Action() { progressTimerAction(); }
    void Event_Resized() { contentResized(); }
    void Event_Resizing() { contentResized(); }

private:
    friend Window2* OneListWindow<Window2>();
    Window2();
};

// The new-address and edit-address dialogs and the progress window of the Pellmail window.
EntryDialog* Window2a();
EntryDialog* Window2b();
ProgressWindow* ProgressBar2a();
