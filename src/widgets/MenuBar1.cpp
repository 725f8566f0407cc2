/*
 * Builds a menu bar from static item tables, keeps every title and item reachable by name, and
 * decides each item's enabled state on demand. updateMenus is the one place states are set: it
 * computes defaults from the focused text field and the bound handlers, then lets the window's
 * EnableMenuItems override them, then lets each disabled title disable its whole menu. A chosen
 * item goes through dispatch, which tries the window's handler, then the application context, then
 * a built-in action. EditTarget wraps whichever text widget has the focus, and one
 * application-wide filter refreshes the active window's bar before a shortcut key is matched.
 */
#include "widgets/MenuBar1.h"

#include "widgets/AppContext.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

// name is the key in the bar's lookup tables and also the objectName. When autoEnable is set and
// the item has no rule of its own, its default state is enabled whenever something can handle it.
struct MenuBar1::ItemRow {
    const char* name;
    const char* text; // "-" makes a separator
    const char* shortcut;
    bool autoEnable;
};

namespace {

// The one definition of the menus, in bar and menu order. Shortcuts use Ctrl, the command
// key of this desktop.
const MenuBar1::ItemRow fileTitle{"FileMenu", "&File", "", false};
// FileSave is not automatic, so it stays disabled unless the window's EnableMenuItems enables it.
const MenuBar1::ItemRow fileItems[] = {
    {"FileNew", "New", "Ctrl+N", true},
    {"FileOpen", "Open...", "Ctrl+O", true},
    {"UntitledSeparator0", "-", "", true},
    {"FileSave", "Save", "Ctrl+S", false},
    {"FileSaveAs", "Save As...", "Ctrl+Shift+S", true},
    {"UntitledSeparator", "-", "", true},
    {"FileQuit", "Quit", "Ctrl+Q", true},
};
const MenuBar1::ItemRow addressTitle{"AddressMenu", "Address", "", true};
const MenuBar1::ItemRow addressItems[] = {
    {"AddressInsert", "New Address", "Ctrl+Shift+N", true},
    {"AddressEdit", "Edit Address", "Ctrl+Shift+E", true},
    {"AddressDelete", "Delete Address", "Ctrl+Shift+D", true},
    {"UntitledSeparator1", "-", "", true},
    {"AddressVerify", "Verify Address", "Ctrl+R", true},
};
const MenuBar1::ItemRow editTitle{"EditMenu", "&Edit", "", false};
// The Edit items take their default state from the focused text field, not from their autoEnable
// flag.
const MenuBar1::ItemRow editItems[] = {
    {"EditUndo", "Undo", "Ctrl+Z", false}, {"EditRedo", "Redo", "Ctrl+Shift+Z", false},
    {"UntitledMenu0", "-", "", false},     {"EditCut", "Cut", "Ctrl+X", false},
    {"EditCopy", "Copy", "Ctrl+C", false}, {"EditPaste", "Paste", "Ctrl+V", false},
    {"EditClear", "Clear", "", false},     {"EditSelectAll", "Select All", "Ctrl+A", true},
};
const MenuBar1::ItemRow helpTitle{"HelpMenu", "Help", "", true};
const MenuBar1::ItemRow helpItems[] = {
    {"HelpAbout", "About Pellwick", "", true},
    {"Separator1", "-", "", true},
    {"HelpPrefs", "Preferences...", "Ctrl+,", true},
    {"HelpWeb", "Pellwick's Website", "", true},
    {"HelpGuide", "User's Guide", "", true},
    {"HelpHistory", "Version History", "", true},
    {"HelpSupport", "Support", "", true},
};

// The text field an Edit command acts on: a line edit or a plain or rich text area.
class EditTarget {
public:
    // Walks up from the focus widget and stops at the first line edit, plain text area or rich
    // text area. For example, a text area's viewport has the focus and its parent is the area
    // itself. A null widget finds nothing.
    explicit EditTarget(QWidget* widget) {
        // A text area's viewport may hold the focus for its area.
        for (QWidget* w = widget; w && !line && !plain && !rich; w = w->parentWidget()) {
            line = qobject_cast<QLineEdit*>(w);
            plain = qobject_cast<QPlainTextEdit*>(w);
            rich = qobject_cast<QTextEdit*>(w);
            // Stops at the window boundary, so a text field in an enclosing window is never
            // picked.
            if (w->isWindow())
                break;
        }
    }

    bool exists() const { return line || plain || rich; }
    // With no target this reports read-only, which keeps every editing item disabled.
    bool readOnly() const {
        return line    ? line->isReadOnly()
               : plain ? plain->isReadOnly()
               : rich  ? rich->isReadOnly()
                       : true;
    }
    bool hasSelection() const {
        return line    ? line->hasSelectedText()
               : plain ? plain->textCursor().hasSelection()
               : rich  ? rich->textCursor().hasSelection()
                       : false;
    }
    // With no target, readOnly() is true and short-circuits the test, so the rich branch is never
    // reached with a null pointer. canRedo works the same way.
    bool canUndo() const {
        return !readOnly() && (line    ? line->isUndoAvailable()
                               : plain ? plain->document()->isUndoAvailable()
                                       : rich->document()->isUndoAvailable());
    }
    bool canRedo() const {
        return !readOnly() && (line    ? line->isRedoAvailable()
                               : plain ? plain->document()->isRedoAvailable()
                                       : rich->document()->isRedoAvailable());
    }
    // Any echo mode other than Normal blocks Copy, and through applyDefaultStates also Cut and
    // Clear.
    bool canCopy() const {
        // A password field never gives its text away.
        return hasSelection() && !(line && line->echoMode() != QLineEdit::Normal);
    }
    // Only clipboard text enables Paste. Clipboard data without text, such as an image alone, does
    // not.
    bool canPaste() const {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return exists() && !readOnly() && data && data->hasText();
    }

    // The caller must first check exists(), because each branch assumes one of the three pointers
    // is set. Names not listed here do nothing.
    void run(const QString& command) {
        if (command == QLatin1String("EditUndo"))
            line ? line->undo() : plain ? plain->undo() : rich->undo();
        else if (command == QLatin1String("EditRedo"))
            line ? line->redo() : plain ? plain->redo() : rich->redo();
        else if (command == QLatin1String("EditCut"))
            line ? line->cut() : plain ? plain->cut() : rich->cut();
        else if (command == QLatin1String("EditCopy"))
            line ? line->copy() : plain ? plain->copy() : rich->copy();
        else if (command == QLatin1String("EditPaste"))
            line ? line->paste() : plain ? plain->paste() : rich->paste();
        else if (command == QLatin1String("EditClear"))
            clearSelection();
        else if (command == QLatin1String("EditSelectAll"))
            line ? line->selectAll() : plain ? plain->selectAll() : rich->selectAll();
    }

private:
    // A line edit's del() removes the character after the cursor when nothing is selected, so it
    // is only called when there is a selection. For text areas, removing with no selection changes
    // nothing.
    void clearSelection() {
        if (line) {
            if (line->hasSelectedText())
                line->del();
            return;
        }
        QTextCursor cursor = plain ? plain->textCursor() : rich->textCursor();
        cursor.removeSelectedText();
        // textCursor() returns a copy, so the edited cursor is put back to place the visible caret
        // where the text was removed.
        plain ? plain->setTextCursor(cursor) : rich->setTextCursor(cursor);
    }

    QLineEdit* line = nullptr;
    QPlainTextEdit* plain = nullptr;
    QTextEdit* rich = nullptr;
};

// Every item name starting with "Edit" counts as an Edit command, except the Edit title itself.
// For example, "EditCopy" is true and "EditMenu" is false.
bool isEditCommand(const QString& name) {
    return name.startsWith(QLatin1String("Edit")) && name != QLatin1String("EditMenu");
}

// The never-shown bar created by application() and deleted when the application shuts down.
MenuBar1* theApplicationBar = nullptr;

// One filter for every bar: it sees a key before the shortcut map picks the action the key
// triggers, so that the active window's bar decides with its states as they are now, not as
// the last update left them.
class ShortcutStates final : public QObject {
public:
    using QObject::QObject;

protected:
    // ShortcutOverride arrives before the key is matched to a shortcut. The event is never
    // consumed here, so the shortcut still fires, now against fresh states. Nothing happens when
    // the active window shows no such bar.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            if (MenuBar1* bar = MenuBar1::of(QApplication::activeWindow()))
                bar->prepareShortcut(static_cast<QKeyEvent*>(event));
        }
        return QObject::eventFilter(watched, event);
    }
};

void installShortcutStates() {
    // Each window's bar calls this, but only the first call installs the filter. The filter is a
    // child of the application, so the QPointer turns null if the application object goes away.
    static QPointer<ShortcutStates> filter;
    if (!filter && qApp) {
        filter = new ShortcutStates(qApp);
        qApp->installEventFilter(filter);
    }
}

} // namespace

// With no window, this is the application's bar: it gets no filters, signals or timer, and its
// states are computed only here and when one of its menus is about to show.
MenuBar1::MenuBar1(QWidget* owner) : QMenuBar(owner), window(owner) {
    setObjectName(QStringLiteral("MenuBar1"));
    setNativeMenuBar(false);
    // A right-click on the bar would reach the main window, whose own menu offers to hide
    // the toolbar: the one way between the main windows.
    setContextMenuPolicy(Qt::PreventContextMenu);
    buildMenu(&fileTitle, fileItems, int(std::size(fileItems)));
    buildMenu(&addressTitle, addressItems, int(std::size(addressItems)));
    buildMenu(&editTitle, editItems, int(std::size(editItems)));
    buildMenu(&helpTitle, helpItems, int(std::size(helpItems)));

    if (window) {
        window->installEventFilter(this);
        installShortcutStates();
        // Focus changes in other windows are ignored. followFocus runs before updateMenus so that
        // the new field's text and selection signals are already connected.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now && now->window() == window) {
                followFocus(now);
                updateMenus();
            }
        });
        // The clipboard decides Paste's state, so a change made by another window or program
        // updates the bar.
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                &MenuBar1::updateMenus);
        refresh.setInterval(500);
        connect(&refresh, &QTimer::timeout, this, [this] {
            if (window && window->isActiveWindow())
                updateMenus();
        });
        refresh.start();
    }
    updateMenus();
}

// The title's action goes into items and its menu into menus. Being listed in menus is how later
// passes tell titles apart from items. A name used twice keeps only its last entry, and separators
// are registered under their names too.
void MenuBar1::buildMenu(const ItemRow* title, const ItemRow* rows, int count) {
    auto* m = addMenu(QString::fromLatin1(title->text));
    const QString titleName = QString::fromLatin1(title->name);
    m->setObjectName(titleName);
    m->menuAction()->setObjectName(titleName);
    items.insert(titleName, m->menuAction());
    menus.insert(titleName, m);
    autoEnable.insert(titleName, title->autoEnable);
    connect(m, &QMenu::aboutToShow, this, &MenuBar1::updateMenus);

    for (int i = 0; i < count; ++i) {
        const ItemRow& row = rows[i];
        const QString name = QString::fromLatin1(row.name);
        QAction* action = nullptr;
        if (qstrcmp(row.text, "-") == 0) {
            action = m->addSeparator();
        } else {
            action = m->addAction(QString::fromLatin1(row.text));
            // An empty shortcut string gives an empty key sequence, so the item has no shortcut.
            action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
            // NoRole stops Qt from moving items such as Quit, About or Preferences into a platform
            // application menu because of their text.
            action->setMenuRole(QAction::NoRole);
            connect(action, &QAction::triggered, this, [this, name] { dispatch(name); });
        }
        action->setObjectName(name);
        items.insert(name, action);
        autoEnable.insert(name, row.autoEnable);
    }
}

QAction* MenuBar1::item(const QString& name) const {
    return items.value(name);
}

QMenu* MenuBar1::menu(const QString& name) const {
    return menus.value(name);
}

// Binding a second handler to the same name replaces the first.
void MenuBar1::addMenuHandler(const QString& name, Handler handler) {
    handlers.insert(name, std::move(handler));
}

// Updates at once, so the new rules take effect before the next trigger.
void MenuBar1::setEnableMenuItems(std::function<void()> event) {
    enableMenuItems = std::move(event);
    updateMenus();
}

// The order matters. The window's event must run after the defaults, or they would overwrite it.
// The title pass must run last, so that a title the event disabled also disables its items.
void MenuBar1::updateMenus() {
    applyDefaultStates();
    if (enableMenuItems)
        enableMenuItems();
    applyTitleStates();
}

// Uses the window's own focus widget even while the window is inactive. The application's bar
// falls back to the application's focus widget.
QWidget* MenuBar1::focusedField() const {
    if (window)
        return window->focusWidget();
    return QApplication::focusWidget();
}

// Keeps signals connected for one field only. Returning early for the same field prevents
// duplicate connections. A line edit has no undo signals, so its text changes stand in for them.
// Other widget types get no connections.
void MenuBar1::followFocus(QWidget* field) {
    if (followedField == field)
        return;
    for (const auto& c : std::as_const(fieldConnections))
        disconnect(c);
    fieldConnections.clear();
    followedField = field;
    auto update = [this] { updateMenus(); };
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        fieldConnections << connect(line, &QLineEdit::textChanged, this, update)
                         << connect(line, &QLineEdit::selectionChanged, this, update);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        fieldConnections << connect(plain, &QPlainTextEdit::textChanged, this, update)
                         << connect(plain, &QPlainTextEdit::selectionChanged, this, update)
                         << connect(plain, &QPlainTextEdit::undoAvailable, this, update)
                         << connect(plain, &QPlainTextEdit::redoAvailable, this, update);
    } else if (auto* rich = qobject_cast<QTextEdit*>(field)) {
        fieldConnections << connect(rich, &QTextEdit::textChanged, this, update)
                         << connect(rich, &QTextEdit::selectionChanged, this, update)
                         << connect(rich, &QTextEdit::undoAvailable, this, update)
                         << connect(rich, &QTextEdit::redoAvailable, this, update);
    }
}

// Titles and separators are always enabled, and Edit items follow the focused field. Automatic
// items are enabled only if they have a handler or are FileQuit. Every other item starts disabled.
// For example, FileSave is false here, and AddressVerify is true only once something handles it.
void MenuBar1::applyDefaultStates() {
    const EditTarget target(focusedField());
    const AppContext* app = AppContext::instance();
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const QString& name = it.key();
        QAction* action = it.value();
        if (menus.contains(name) || action->isSeparator()) {
            // Titles stay usable whenever one of their items may be.
            action->setEnabled(true);
            continue;
        }
        bool enabled = false;
        if (name == QLatin1String("EditUndo"))
            enabled = target.exists() && target.canUndo();
        else if (name == QLatin1String("EditRedo"))
            enabled = target.exists() && target.canRedo();
        else if (name == QLatin1String("EditCut") || name == QLatin1String("EditClear"))
            enabled = target.canCopy() && !target.readOnly();
        else if (name == QLatin1String("EditCopy"))
            enabled = target.canCopy();
        else if (name == QLatin1String("EditPaste"))
            enabled = target.canPaste();
        else if (name == QLatin1String("EditSelectAll"))
            enabled = target.exists();
        else if (autoEnable.value(name))
            // Automatic items are usable when something acts on them.
            enabled = handlers.contains(name) || (app && app->hasMenuHandler(name)) ||
                      name == QLatin1String("FileQuit");
        action->setEnabled(enabled);
    }
}

// A disabled title disables every action of its menu, separators included. The next update resets
// this, because titles start out enabled again.
void MenuBar1::applyTitleStates() {
    for (auto it = menus.cbegin(); it != menus.cend(); ++it) {
        if (items.value(it.key())->isEnabled())
            continue;
        for (QAction* action : it.value()->actions())
            action->setEnabled(false);
    }
}

// A handler that returns false passes the command on. The result of the built-in action is not
// used here.
void MenuBar1::dispatch(const QString& name) {
    const auto handler = handlers.constFind(name);
    if (handler != handlers.constEnd() && (*handler)())
        return;
    if (AppContext* app = AppContext::instance(); app && app->handleMenuCommand(name))
        return;
    runStandardAction(name);
}

// Edit commands with no focused text field do nothing and return false. After an edit runs, the
// states are recomputed, because cutting or pasting changes the selection, the undo stack or the
// clipboard.
bool MenuBar1::runStandardAction(const QString& name) {
    if (name == QLatin1String("FileQuit")) {
        QCoreApplication::quit();
        return true;
    }
    if (isEditCommand(name)) {
        EditTarget target(focusedField());
        if (!target.exists())
            return false;
        target.run(name);
        updateMenus();
        return true;
    }
    return false;
}

// These states last only until the next update resets the defaults, unless the window's
// EnableMenuItems applies them again.
void MenuBar1::setItemStates(const QHash<QString, bool>& states) {
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        if (QAction* action = item(it.key()))
            action->setEnabled(it.value());
    }
}

void MenuBar1::disableApplicationCommands() {
    DisableApplicationCommands(this);
}

// The keypad modifier is dropped so that, for example, Ctrl with the keypad comma still matches a
// Ctrl+, shortcut. Titles and separators have empty shortcuts and never match.
bool MenuBar1::isItemShortcut(const QKeyEvent* key) const {
    const QKeySequence pressed(
        QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    for (const QAction* action : items) {
        if (!action->shortcut().isEmpty() && action->shortcut() == pressed)
            return true;
    }
    return false;
}

// Returns the base class result, so window activation still goes on.
bool MenuBar1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window && event->type() == QEvent::WindowActivate)
        updateMenus();
    return QMenuBar::eventFilter(watched, event);
}

// Inactive windows are skipped, so only the bar of the window receiving the key is updated.
void MenuBar1::prepareShortcut(const QKeyEvent* key) {
    if (window && window->isActiveWindow() && isItemShortcut(key))
        updateMenus();
}

// If a main window's menu widget is not one of these bars, the result is nullptr with no further
// search. Any other window is searched for a bar among its direct children only.
MenuBar1* MenuBar1::of(QWidget* window) {
    auto* main = qobject_cast<QMainWindow*>(window);
    if (main && main->menuWidget())
        return qobject_cast<MenuBar1*>(main->menuWidget());
    return window ? window->findChild<MenuBar1*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

MenuBar1* MenuBar1::application() {
    if (!theApplicationBar) {
        theApplicationBar = new MenuBar1(nullptr);
        // Widgets must go before the application object does.
        qAddPostRoutine([] {
            delete theApplicationBar;
            theApplicationBar = nullptr;
        });
    }
    return theApplicationBar;
}

QMenu* MenuBar1::EditMenu() {
    return application()->menu(QStringLiteral("EditMenu"));
}

// The names are looked up recursively by objectName under the bar. Menus are found as QMenu
// objects and items as actions inside the menus. In a MenuBar1, the next updateMenus re-enables
// them unless the window's EnableMenuItems calls this again.
void DisableApplicationCommands(QMenuBar* bar) {
    for (const char* name : {"HelpMenu", "FileMenu"}) {
        if (auto* menu = bar->findChild<QMenu*>(QLatin1String(name)))
            menu->menuAction()->setEnabled(false);
    }
    for (const char* name : {"HelpPrefs", "FileNew", "FileQuit"}) {
        if (auto* item = bar->findChild<QAction*>(QLatin1String(name)))
            item->setEnabled(false);
    }
}

void PopUpEditMenu(QWidget* field) {
    // A custom context menu replaces the field's built-in context menu.
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(field, &QWidget::customContextMenuRequested, field, [field](const QPoint&) {
        MenuBar1* bar = MenuBar1::of(field->window());
        QMenu* editMenu = bar ? bar->menu(QStringLiteral("EditMenu")) : MenuBar1::EditMenu();
        // The focus is set before exec so that the state update triggered as the menu is about to
        // show, and the command chosen, both act on this field.
        field->setFocus(Qt::MouseFocusReason);
        editMenu->exec(QCursor::pos());
    });
}
