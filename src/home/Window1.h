#pragma once

#include "checks/ToolRunner.h"
#include "store/SettingsFiles.h"

#include <QHash>
#include <QMainWindow>
#include <QString>

#include <chrono>
#include <functional>

class Canvas;
class ListBox;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class RecordSource;
struct RegistrationResult;
enum class MailServerVerdict;
class SegmentedControl;
class Toolbar1;

// The Home window: checks one typed e-mail address or one URL. Its content area is 580 by
// 420 pixels below the menu bar and the toolbar; control positions are content-area
// coordinates, also for the controls inside the two panes. A pane is in view when its group
// box stands at left 20 and parked (out of sight) at left 620.
class Window1 : public QMainWindow {
    Q_OBJECT

public:
    // The global accessor: builds the one Home window on first reference.
    static Window1* instance();

    void Event_Open();
    void Event_EnableMenuItems();
    // Saves the main-window position and quits; false, without quitting, when the Location
    // row cannot be selected.
    bool Event_Close();
    // For a restart: writes the position now, as the Close event would when the run ends,
    // and not again when it does. False when the position was not stored.
    bool closeForRelaunch();
    // The restart did not happen: the run goes on, and its Close event runs when it ends.
    void reopenAfterRelaunch() { closed = false; }
    void Event_Moved();

    // The enabled state Event_EnableMenuItems gives each menu item it sets, by item name.
    QHash<QString, bool> menuItemStates() const;

    // Menu commands, bound by item name; each returns false so that the command goes on to
    // the application's handler and the item's standard action.
    void AddMenuHandlers();
    bool _FileQuit_Action();
    bool _HelpAbout_Action();
    bool _HelpGuide_Action();
    bool _HelpSupport_Action();
    bool _HelpPrefs_Action();
    bool _HelpWeb_Action();
    bool _HelpHistory_Action();
    bool _FileOpen_Action();
    bool _AddressVerify_Action();

    // The bound on every tool run of one check, and on the whole check (all its runs, every
    // word of a URL text): a hung server ends as no answer, and no Verify waits longer.
    std::chrono::milliseconds checkTimeLimit = ToolRunner::DefaultTimeLimit;
    std::chrono::milliseconds checkBound = std::chrono::seconds(30);
    // True from a Verify until its last result is shown; further presses are ignored then.
    bool checkInProgress() const { return checkRunner != nullptr; }

    // Fills a list from a record set; see FillListFromRecords. False without a record set.
    bool PopulateListBox(ListBox* list, RecordSource* records);

    // The document being opened and the connection it is read through; set and closed by
    // the document hand-over.
    QString FItem0;
    SqlDatabase myDB2;

    // Hidden state. The validity flags of the typed address and URL, and the position of
    // the main window as last recorded (left and top of whichever main window moved last).
    bool ReadyField1a = false;
    bool ReadyField1b = false;
    int LeftField1 = 0;
    int TopField1 = 0;

    // The content area, parent of the window-level controls.
    QWidget* content = nullptr;

    // Controls, in creation order (also their stacking order).
    QPushButton* PrefButton1 = nullptr;
    ::Toolbar1* Toolbar1 = nullptr;
    QLabel* StaticText1 = nullptr;
    SegmentedControl* SegmentedControl1 = nullptr;
    QGroupBox* GroupBoxA1 = nullptr;
    QLabel* LabelA1 = nullptr;
    QLineEdit* aAddressField1 = nullptr;
    Canvas* ValidateCanvasA1 = nullptr;
    QPushButton* GoButtonA1 = nullptr;
    QTimer* Timer1 = nullptr;
    Canvas* ResultCanvasA1 = nullptr;
    Canvas* ResultCanvasA2 = nullptr;
    QCheckBox* CheckBoxA1 = nullptr;
    QLabel* LabelA2 = nullptr;
    QLabel* LabelA3 = nullptr;
    QPushButton* ClearButtonA1 = nullptr;
    QPushButton* DefaultButtonA1 = nullptr;
    QGroupBox* GroupBoxB1 = nullptr;
    QLabel* LabelB1 = nullptr;
    QPlainTextEdit* aAddressField2 = nullptr;
    QPushButton* GoButtonB1 = nullptr;
    Canvas* ResultCanvasB1 = nullptr;
    QLabel* LabelB2 = nullptr;
    QTimer* Timer2 = nullptr;
    Canvas* ValidateCanvasB1 = nullptr;
    QPushButton* ClearButtonB1 = nullptr;
    QPushButton* DefaultButtonB1 = nullptr;
    Canvas* Canvas1 = nullptr;
    QPlainTextEdit* ResultAreaA1 = nullptr;
    ListBox* Listbox4 = nullptr;
    QTimer* Timer3 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label2 = nullptr;

    Window1();
    ~Window1() override;

public slots:
    // Control event handlers. Their behaviour belongs to the checks, the live validation and
    // the pane and window switching built on this window.
    void PrefButton1_Action();
    void Toolbar1_Action(QAction* item);
    void SegmentedControl1_Action(int index);
    void GoButtonA1_Action();
    void Timer1_Action();
    void CheckBoxA1_Action();
    void ClearButtonA1_Action();
    void DefaultButtonA1_Action();
    void GoButtonB1_Action();
    void Timer2_Action();
    void ClearButtonB1_Action();
    void DefaultButtonB1_Action();
    void Timer3_Action();

protected:
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Writes LeftField1 and TopField1 into the Location row.
    SettingsFiles::RowWrite savePosition();
    // Runs the Close event for a run that ends while the window is still open, hidden or not.
    void applicationQuitting();
    void installBehaviour();
    bool closed = false;

    // Starts a check on a fresh runner; false while another check is in progress.
    bool startCheck();
    void endCheck();
    // Stops the running check: its tool is killed and its results are dropped.
    void stopCheck();
    void showRegistration(const RegistrationResult& result);
    void showMailServer(MailServerVerdict verdict);
    ToolRunner* checkRunner = nullptr;

    void Layout();
    void CreateControls();
    void createEmailPane();
    void createUrlPane();
};
