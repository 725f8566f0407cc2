#pragma once

#include <QMainWindow>

class Canvas;
class LinkLabel;
class MenuBar1;
class QGroupBox;
class QLabel;
class QPushButton;

// The About window: the product, its version, the firm it is developed with and a link to
// the developer's site. It stands over the Home window, which is hidden while it is open;
// closing it, by its Close button or by the window manager, shows the Home window again.
// While it is in front the File and Help menus, Preferences, New and Quit are disabled.
class AboutWindow : public QMainWindow {
    Q_OBJECT

public:
    // The open About window, or a new one placed over `home` (the Home window by default).
    static AboutWindow* instance(QWidget* home = nullptr);

    QGroupBox* GroupBox1 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    Canvas* Canvas1 = nullptr;
    QLabel* StaticText0 = nullptr;
    LinkLabel* StaticText3 = nullptr;
    QPushButton* CloseAbout = nullptr;

public slots:
    void CloseAbout_Action();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit AboutWindow(QWidget* home);
    void Event_Open();
    void Event_EnableMenuItems();

    QWidget* home;
    MenuBar1* bar = nullptr;
    bool homeShown = false;
};
