#pragma once

#include "checks/ToolRunner.h"
#include "listcore/ListWindowData.h"
#include "store/SqlDatabase.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>

class BatchRun;
class Canvas;
class EntryDialog;
class ListBox;
class ProgressWindow;
class QAction;
class QLabel;
class QPushButton;
class QTimer;
class RecordSource;
class Toolbar1;

// One list window: a list of entries with their marks, New, Edit, Delete and Verify, the
// batch run over the list with its progress window, and the list's documents. The Pellmail
// and Pellweb windows are this window with their own data (ListWindowData); their classes
// give its members the names each window uses.
//
// The content area (the canvas) is at least 580 by 420 and at most 1500 by 1500 pixels
// below the menu bar and the toolbar; control positions are content-area coordinates. The
// window itself carries the upper limit, so that it never grows past its content.
class ListWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit ListWindow(ListWindowData data);
    ~ListWindow() override;

    const ListWindowData& windowData() const { return data; }

    // Runs once, right after the window is built.
    void Event_Open();
    void Event_EnableMenuItems();
    // The enabled state Event_EnableMenuItems gives each item it sets, by item name.
    QHash<QString, bool> menuItemStates() const;

    // Menu commands, bound by item name; each returns false.
    bool _FileSave_Action();
    bool _FileNew_Action();
    bool _FileSaveAs_Action();
    bool _FileOpen_Action();
    bool _AddressInsert_Action();
    bool _AddressDelete_Action();
    bool _AddressEdit_Action();
    bool _AddressVerify_Action();

    // Empties `list` and fills it with the records; false without a record set.
    bool PopulateListBox(ListBox* list, RecordSource* records);

    // Lays the controls out for the content area's current size (the resize rules).
    void contentResized();

    // Stops a batch run in progress: its tool is killed, results still to come are dropped,
    // the progress window closes. Rows already checked keep their codes.
    void stopRun();
    bool isRunning() const;

    // The open dialogs and progress window, built on first reference.
    EntryDialog* newEntryDialog();
    EntryDialog* editEntryDialog();
    ProgressWindow* progressWindow();
    // The progress window if one is open, without building one.
    ProgressWindow* openProgressWindow() const;

    // The bound on every tool run of a batch run; a hung server ends as no answer.
    std::chrono::milliseconds toolTimeLimit = ToolRunner::DefaultTimeLimit;

    // The list's document file (empty for none) and the connection to it.
    QString documentFile;
    SqlDatabase myDB2;
    // The number of rows finished in the current batch run.
    int itr1 = 0;
    // "1" while the list has a row, else "0"; empty until the first Verify-enabling tick.
    QString readyField;

    // Controls.
    ::Toolbar1* Toolbar1 = nullptr;
    QWidget* canvas = nullptr;
    ListBox* list = nullptr;
    QPushButton* newButton = nullptr;
    QPushButton* goButton = nullptr;
    QPushButton* editButton = nullptr;
    QPushButton* deleteButton = nullptr;
    ListBox* staging = nullptr;
    QLabel* label = nullptr;
    // The picture above the list, nullptr when the window has none.
    Canvas* Canvas1 = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* saveAsButton = nullptr;
    QTimer* verifyTimer = nullptr;
    QTimer* progressTimer = nullptr;

public slots:
    void Toolbar1_Action(QAction* item);
    void listChange();
    void newAction();
    void editAction();
    void deleteAction();
    // Starts a batch run; ignored while one is in progress.
    void verifyAction();
    void saveAction();
    void saveAsAction();
    // Verify enabling, every 500 ms.
    void verifyTimerAction();
    // Progress feed of a batch run, every 500 ms.
    void progressTimerAction();

protected:
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Layout();
    void CreateControls();
    void AddMenuHandlers();
    // Lays the controls out for a content area of W by H.
    void relayout(int width, int height);
    // The window's largest size: the content area's largest plus the bars above it.
    void limitWindowSize();
    // Stops the timers and the run, forgets the document and switches to `target`.
    void leaveFor(QWidget* target);
    QStringList entries() const;
    void runFinished();

    ListWindowData data;
    // The content size the controls were last laid out for: showing the window resizes
    // it without changing its size, which lays nothing out again.
    QSize laidOutFor{580, 420};
    QPointer<EntryDialog> newDialog;
    QPointer<EntryDialog> editDialog;
    QPointer<ProgressWindow> progress;
    std::unique_ptr<BatchRun> run;
};

// The global accessor of a list window class: builds its one window on first reference and
// runs its Open event. The classes keep their constructors private and befriend this.
template <typename Window> Window* OneListWindow() {
    static QPointer<Window> window;
    if (!window) {
        window = new Window();
        window->Event_Open();
    }
    return window;
}
