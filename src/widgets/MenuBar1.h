#pragma once

#include <QHash>
#include <QMenuBar>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QKeyEvent;
class QMenu;

// The menu bar: File, Address, Edit and Help, built from one table for every window that
// shows it (a Qt menu bar belongs to one window, so each window builds its own) and once
// more, never shown, for the application (whose Edit menu the dialogs pop up).
//
// Every menu title and item is found by its name, which is also its objectName: "FileMenu",
// "FileQuit", "EditCopy", ... A command goes first to the handler the window bound to the
// item's name, then, when that returns false or none is bound, to App::handleMenuCommand,
// then to the item's standard action: FileQuit quits, the Edit items act on the focused text
// field, the others have none.
//
// Enabled states are recomputed before a menu opens, before an item's shortcut is acted on,
// when the focus, the focused field's text or selection, the clipboard or the active window
// change, and every 500 ms while the window is active (for what the menu shows). Each update
// first gives every item its default state, then runs the window's EnableMenuItems, whose
// settings win; a disabled menu title disables all the items of its menu.
class MenuBar1 : public QMenuBar {
    Q_OBJECT

public:
    using Handler = std::function<bool()>;
    // One row of the menu table.
    struct ItemRow;

    // Builds the bar of `window` (nullptr for the application's bar). The window still has
    // to show it (QMainWindow::setMenuBar or a layout's setMenuBar).
    explicit MenuBar1(QWidget* window = nullptr);

    // The menu title or item of that name, nullptr for a name no item bears. A title's
    // action enables or disables its whole menu.
    QAction* item(const QString& name) const;
    // The menu of a title name ("FileMenu", "AddressMenu", "EditMenu", "HelpMenu").
    QMenu* menu(const QString& name) const;

    // Binds the window's handler for an item name; it returns true when it handled the
    // command, which ends the dispatch.
    void addMenuHandler(const QString& name, Handler handler);
    // The window's EnableMenuItems event: sets states through item(name)->setEnabled().
    void setEnableMenuItems(std::function<void()> event);
    // Recomputes every item's state now.
    void updateMenus();
    // Runs the command of an item as if it had been chosen.
    void dispatch(const QString& name);

    // Gives each named item the state given for it, as a window's EnableMenuItems does;
    // names no item bears are skipped.
    void setItemStates(const QHash<QString, bool>& states);

    // The state the About and Preferences windows set while in front: the Help and File
    // menus, Preferences, New and Quit disabled.
    void disableApplicationCommands();

    // Brings the states up to date before a key that is one of the items' shortcuts acts in
    // this bar's window.
    void prepareShortcut(const QKeyEvent* key);

    // The bar of a window, nullptr when the window shows none.
    static MenuBar1* of(QWidget* window);
    // The application's bar, built on first use and kept to the end of the run.
    static MenuBar1* application();
    // The Edit menu of the application's bar.
    static QMenu* EditMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu(const ItemRow* title, const ItemRow* items, int count);
    void applyDefaultStates();
    void applyTitleStates();
    bool runStandardAction(const QString& name);
    bool isItemShortcut(const QKeyEvent* key) const;
    QWidget* focusedField() const;
    void followFocus(QWidget* field);

    QPointer<QWidget> window;
    QHash<QString, QAction*> items;
    QHash<QString, QMenu*> menus;
    QHash<QString, bool> autoEnable;
    QHash<QString, Handler> handlers;
    std::function<void()> enableMenuItems;
    QPointer<QWidget> followedField;
    QList<QMetaObject::Connection> fieldConnections;
    QTimer refresh;
};

// Disables in a menu bar whose menus and items bear the names above what the About and
// Preferences windows disable while in front: the Help and File menus, Preferences, New and
// Quit. Names the bar lacks are skipped.
void DisableApplicationCommands(QMenuBar* bar);

// Makes a right-click in a text field (line edit or text area) pop up the Edit menu of the
// field's window, or of the application's bar when that window has none. The chosen
// command acts on the field, which has the focus after the click.
void PopUpEditMenu(QWidget* field);
