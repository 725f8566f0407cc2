#pragma once

#include "listcore/ListWindow.h"

class EntryDialog;
class ProgressWindow;

// The Pellweb window: a list of URLs with one status mark per row drawn from cell 4; the
// URL is in column 1.
class Window3 : public ListWindow {
    Q_OBJECT

public:
    // The global accessor: builds the one window on first reference and runs its Open event.
    static Window3* instance();
    // What tells this window apart from the Pellmail window.
    static ListWindowData windowData();

    // The window's members by the names the rest of the application uses.
    ListBox*& ListboxB1 = list;
    ListBox*& ListboxB0 = staging;
    QString& FItemB1 = documentFile;
    QWidget*& CanvasY = canvas;
    QPushButton*& NewButtonB1 = newButton;
    QPushButton*& GoButtonB1 = goButton;
    QPushButton*& EditButtonB1 = editButton;
    QPushButton*& DeleteButtonB1 = deleteButton;
    QPushButton*& SaveButtonB1 = saveButton;
    QPushButton*& SaveButtonAsB1 = saveAsButton;
    QLabel*& LabelB0 = label;
    QString& ReadyField1b = readyField;
    QTimer*& TimerB1 = verifyTimer;
    QTimer*& TimerB2 = progressTimer;

    void NewButtonB1_Action() { newAction(); }
    void GoButtonB1_Action() { verifyAction(); }
    void EditButtonB1_Action() { editAction(); }
    void DeleteButtonB1_Action() { deleteAction(); }
    void SaveButtonB1_Action() { saveAction(); }
    void SaveButtonAsB1_Action() { saveAsAction(); }
    void ListboxB1_Change() { listChange(); }
    void TimerB1_Action() { verifyTimerAction(); }
    void TimerB2_Action() { progressTimerAction(); }
    void Event_Resized() { contentResized(); }
    void Event_Resizing() { contentResized(); }

private:
    friend Window3* OneListWindow<Window3>();
    Window3();
};

// The new-URL and edit-URL dialogs and the progress window of the Pellweb window.
EntryDialog* Window3a();
EntryDialog* Window3b();
ProgressWindow* ProgressBar3a();
