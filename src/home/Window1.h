#pragma once

#include <QMainWindow>
#include <QString>

class Canvas;
class Database;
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

    // Fills a list from a record set; see FillListFromRecords. False without a record set.
    bool PopulateListBox(ListBox* list, RecordSource* records);

    // The document being opened and the connection it is read through; set and closed by
    // the document hand-over. The connection type belongs to the store.
    QString FItem0;
    Database* myDB2 = nullptr;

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

private:
    void Layout();
    void CreateControls();
    void createEmailPane();
    void createUrlPane();
};
