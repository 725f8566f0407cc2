#pragma once

#include <QMainWindow>
#include <QString>

#include <utility>
#include <vector>

class Canvas;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class UpDownArrows;

// The Preferences window. Its controls are the live settings: other windows read them at
// the moment of use (the flags EditFieldA2/EditFieldA3 hold "1" for on, the minimum is
// EditFieldA2a, the default folder DefaultFieldA1, the default address DefaultFieldB1,
// the default URL DefaultFieldB2). Built hidden, shown and hidden, never closed.
class WindowP : public QMainWindow {
    Q_OBJECT

public:
    // The global accessor: builds the one window, hidden, on first reference. The first
    // reference must come after App::AppTitle and App::dFdr are set.
    static WindowP* instance();

    // Hook for the shared menu bar: installs it and keeps the items this window
    // disables in step with it.
    void installMenuBar(QMenuBar* menuBar);

    // Stores the seven settings in the Prefs row; tells the user and returns false when
    // they were not stored.
    bool RecordSettings();

    // Handlers.
    void Event_Open();
    void Event_EnableMenuItems();
    void CheckBoxA1_Action();
    void CheckBoxA2_Action();
    void CheckBoxA3_Action();
    void CheckBoxB1_Action();
    void CheckBoxB2_Action();
    void UpDownArrowsA1_Up();
    void UpDownArrowsA1_Down();
    void EditFieldA2a_SelChange();
    void Timer1_Action();
    void CloseButton1_Action();
    void SetButtonA1_Action();
    void OpenButtonA1_Action();
    void ShowButtonB1_Action();
    void OpenButtonB1_Action();

    // Controls, in creation order.
    QTabWidget* TabPanel1 = nullptr;
    QPushButton* OpenButtonB1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLineEdit* AddressField1 = nullptr;
    QLabel* Label01 = nullptr;
    QCheckBox* CheckBoxA1 = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QLineEdit* DefaultFieldA1 = nullptr;
    QLabel* StaticText7 = nullptr;
    QPushButton* OpenButtonA1 = nullptr;
    QPushButton* SetButtonA1 = nullptr;
    QPushButton* ShowButtonB1 = nullptr;
    QCheckBox* CheckBoxA2 = nullptr;
    QLineEdit* EditFieldA2a = nullptr;
    UpDownArrows* UpDownArrowsA1 = nullptr;
    QCheckBox* CheckBoxA3 = nullptr;
    QLabel* LabelB1 = nullptr;
    QLineEdit* DefaultFieldB1 = nullptr;
    QPlainTextEdit* DefaultFieldB2 = nullptr;
    QLabel* LabelB2 = nullptr;
    QCheckBox* CheckBoxB1 = nullptr;
    QCheckBox* CheckBoxB2 = nullptr;
    Canvas* ValidateCanvasB1 = nullptr;
    Canvas* ValidateCanvasB2 = nullptr;
    QTimer* Timer1 = nullptr;
    QPushButton* CloseButton1 = nullptr;
    QLineEdit* EditFieldA1 = nullptr;
    QLineEdit* EditFieldA2 = nullptr;
    QLineEdit* EditFieldA3 = nullptr;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    WindowP();
    void CreateControls();
    void CheckBoxA1_Open();
    void CheckBoxA2_Open();
    void CheckBoxA3_Open();
    void ShowMyFolder(const QString& folder);
    // Places a control of a tab at its window position; the tab panel shows the controls
    // of its current tab only.
    void onTab(QWidget* control, int tab);
    void showTab(int tab);

    QWidget* content = nullptr;
    std::vector<std::pair<QWidget*, int>> tabControls;
    // The result of the last default-folder dialog; empty when it was cancelled.
    QString MyFolder;
};
