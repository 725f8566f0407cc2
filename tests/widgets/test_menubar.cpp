/*
 * Exercises MenuBar1 inside a real window: which menus and items it holds, their shortcuts, and
 * how each command is routed and enabled. A triggered command goes first to the handler on the
 * window's bar, then to the one on App::instance(), and the standard action runs on the focused
 * field only when both return false. Item states follow the handlers present, the field in focus
 * and a per-window hook set with setEnableMenuItems, and the state at the moment of a key press
 * decides whether a shortcut fires. Handlers on the application outlive a test, so cleanup resets
 * them for three names.
 */
#include "support/AppTestMain.h"

#include "widgets/MenuBar1.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A window showing the menu bar, with a line edit and a text area to edit in.
struct Host {
    QMainWindow window;
    // Declared after window, so the window is built first and then owns the bar as its Qt parent.
    MenuBar1* bar = new MenuBar1(&window);
    // Both are made in the constructor as children of the central widget, so the window deletes
    // them too.
    QLineEdit* line = nullptr;
    QPlainTextEdit* area = nullptr;

    Host() {
        window.setMenuBar(bar);
        auto* central = new QWidget(&window);
        auto* layout = new QVBoxLayout(central);
        line = new QLineEdit(central);
        area = new QPlainTextEdit(central);
        layout->addWidget(line);
        layout->addWidget(area);
        window.setCentralWidget(central);
    }
    // Key presses and focus need an active window; this returns false if the window is not active
    // within the default wait.
    bool showActive() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    // bar->item gives nullptr for a name the bar doesn't hold (holdsFourMenusInOrder checks this),
    // so name must be one of its items or menus.
    bool enabled(const char* name) { return bar->item(QString::fromLatin1(name))->isEnabled(); }
};

// Object names of the actions in order; separators carry names too, such as UntitledSeparator0, so
// they show in the list.
QStringList names(const QList<QAction*>& actions) {
    QStringList result;
    for (QAction* a : actions)
        result << a->objectName();
    return result;
}

} // namespace

class TestMenuBar : public QObject {
    Q_OBJECT

private slots:
    // Handlers on App::instance() stay after a test ends, and the EditSelectAll one captures the
    // test's locals by reference; handlers returning false for these names keep a later trigger
    // from reaching a finished test's locals.
    void cleanup() {
        for (const char* name : {"EditSelectAll", "AddressInsert", "FileNew"})
            App::instance()->addMenuHandler(QString::fromLatin1(name), [] { return false; });
    }

    // A bar made without a window: its own actions are the four menus, and each menu's actions
    // include its separators, which is why File lists two of them.
    void holdsFourMenusInOrder() {
        MenuBar1 bar;
        QCOMPARE(names(bar.actions()),
                 (QStringList{"FileMenu", "AddressMenu", "EditMenu", "HelpMenu"}));
        QCOMPARE(names(bar.menu("FileMenu")->actions()),
                 (QStringList{"FileNew", "FileOpen", "UntitledSeparator0", "FileSave", "FileSaveAs",
                              "UntitledSeparator", "FileQuit"}));
        QCOMPARE(bar.menu("AddressMenu")->actions().size(), 5);
        QCOMPARE(bar.menu("EditMenu")->actions().size(), 8);
        QCOMPARE(names(bar.menu("HelpMenu")->actions()),
                 (QStringList{"HelpAbout", "Separator1", "HelpPrefs", "HelpWeb", "HelpGuide",
                              "HelpHistory", "HelpSupport"}));
        QCOMPARE(bar.item("NoSuchItem"), nullptr);
    }

    // An empty QKeySequence in a row means the item must have no shortcut at all.
    void shortcutsUseCtrl_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("verify") << "AddressVerify" << QKeySequence(Qt::CTRL | Qt::Key_R);
        QTest::newRow("new address") << "AddressInsert" << QKeySequence("Ctrl+Shift+N");
        QTest::newRow("save as") << "FileSaveAs" << QKeySequence("Ctrl+Shift+S");
        QTest::newRow("preferences") << "HelpPrefs" << QKeySequence(Qt::CTRL | Qt::Key_Comma);
        QTest::newRow("clear has none") << "EditClear" << QKeySequence();
    }
    void shortcutsUseCtrl() {
        QFETCH(QString, name);
        QFETCH(QKeySequence, keys);
        MenuBar1 bar;
        QCOMPARE(bar.item(name)->shortcut(), keys);
    }

    // Each row says whether the window's and the application's handlers claim the command, which
    // of them are called and in what order, and whether Select All's standard action then selected
    // the line's text.
    void commandsGoWindowThenApplicationThenStandard_data() {
        QTest::addColumn<bool>("windowHandles");
        QTest::addColumn<bool>("appHandles");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("standardRan");
        QTest::newRow("nobody handles") << false << false << QStringList{"window", "app"} << true;
        QTest::newRow("application handles")
            << false << true << QStringList{"window", "app"} << false;
        // A window handler that returns true stops the chain: the application's handler is never
        // asked.
        QTest::newRow("window handles") << true << false << QStringList{"window"} << false;
    }
    void commandsGoWindowThenApplicationThenStandard() {
        QFETCH(bool, windowHandles);
        QFETCH(bool, appHandles);
        QFETCH(QStringList, calls);
        QFETCH(bool, standardRan);
        Host host;
        QVERIFY(host.showActive());
        host.line->setText("address@example.org");
        host.line->setFocus();
        // With nothing selected beforehand, hasSelectedText afterwards shows only whether the
        // standard action ran.
        host.line->deselect();
        QStringList log;
        host.bar->addMenuHandler("EditSelectAll", [&] {
            log << "window";
            return windowHandles;
        });
        App::instance()->addMenuHandler("EditSelectAll", [&] {
            log << "app";
            return appHandles;
        });
        // Brings the item states up to date with the new handlers and the focused line before the
        // trigger.
        host.bar->updateMenus();
        host.bar->item("EditSelectAll")->trigger();
        QCOMPARE(log, calls);
        QCOMPARE(host.line->hasSelectedText(), standardRan);
    }

    // Without a handler FileSave and the two address items are disabled while FileQuit is not; a
    // handler on either the window's bar or the application enables its item once updateMenus
    // runs.
    void defaultStatesFollowHandlers() {
        Host host;
        QVERIFY(!host.enabled("FileSave"));
        QVERIFY(host.enabled("FileQuit"));
        QVERIFY(!host.enabled("AddressEdit"));
        QVERIFY(!host.enabled("AddressDelete"));
        host.bar->addMenuHandler("AddressEdit", [] { return false; });
        App::instance()->addMenuHandler("AddressDelete", [] { return false; });
        host.bar->updateMenus();
        QVERIFY(host.enabled("AddressEdit"));
        QVERIFY(host.enabled("AddressDelete"));
    }

    void windowSettingsWinAndTitlesDisableTheirMenu() {
        Host host;
        host.bar->addMenuHandler("FileOpen", [] { return false; });
        host.bar->addMenuHandler("AddressVerify", [] { return false; });
        // The hook runs as part of each state update; disabling a whole menu here disables its
        // items too, even FileOpen, which has a handler.
        host.bar->setEnableMenuItems([&] {
            host.bar->item("AddressVerify")->setEnabled(false);
            host.bar->item("FileMenu")->setEnabled(false);
        });
        // Checked with no updateMenus call, so setting the hook applies it at once; AddressMenu
        // stays enabled although one of its items is not.
        QVERIFY(!host.enabled("AddressVerify"));
        QVERIFY(!host.enabled("FileOpen"));
        QVERIFY(!host.enabled("FileQuit"));
        QVERIFY(host.enabled("AddressMenu"));
    }

    void aShortcutFiresOnlyWhileItsItemIsEnabled() {
        Host host;
        int verified = 0;
        bool ready = true;
        host.bar->addMenuHandler("AddressVerify", [&] {
            ++verified;
            return false;
        });
        host.bar->setEnableMenuItems([&] { host.bar->item("AddressVerify")->setEnabled(ready); });
        QVERIFY(host.showActive());
        // Ctrl+R is AddressVerify's shortcut, as shortcutsUseCtrl_data sets out.
        QTest::keyClick(&host.window, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(verified, 1);
        // Once the hook disables the item, the same key does nothing and the count stays at 1.
        ready = false;
        host.bar->updateMenus();
        QTest::keyClick(&host.window, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(verified, 1);
    }

    // The state of the moment decides, not the one the last poll saw.
    void aShortcutActsAtOnceOnAChangedState_data() {
        QTest::addColumn<bool>("readyBefore");
        QTest::addColumn<bool>("readyNow");
        QTest::newRow("enabled just now") << false << true;
        QTest::newRow("disabled just now") << true << false;
    }
    // ready changes after the last updateMenus, so only a check at the key press gives these
    // results: for "enabled just now" the hook sees true, the item turns enabled and the handler
    // runs once.
    void aShortcutActsAtOnceOnAChangedState() {
        QFETCH(bool, readyBefore);
        QFETCH(bool, readyNow);
        Host host;
        int verified = 0;
        bool ready = readyBefore;
        host.bar->addMenuHandler("AddressVerify", [&] {
            ++verified;
            return false;
        });
        host.bar->setEnableMenuItems([&] { host.bar->item("AddressVerify")->setEnabled(ready); });
        QVERIFY(host.showActive());
        host.bar->updateMenus();
        QCOMPARE(host.enabled("AddressVerify"), readyBefore);
        ready = readyNow;
        QTest::keyClick(&host.window, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(verified, readyNow ? 1 : 0);
        QCOMPARE(host.enabled("AddressVerify"), readyNow);
    }

    void dialogWindowsDisableApplicationCommands() {
        Host host;
        int quits = 0;
        host.bar->addMenuHandler("FileQuit", [&] {
            ++quits;
            // Returns true so that, were the handler reached, the command would count as handled
            // and no standard quit would end the run.
            return true;
        });
        // The hook disables the application commands on this window's bar alone.
        host.bar->setEnableMenuItems([&] { host.bar->disableApplicationCommands(); });
        QVERIFY(host.showActive());
        for (const char* name :
             {"HelpMenu", "HelpAbout", "HelpPrefs", "FileMenu", "FileNew", "FileOpen", "FileQuit"})
            QVERIFY2(!host.enabled(name), name);
        QVERIFY(host.enabled("EditMenu"));
        // Ctrl+Q must not reach the FileQuit handler while the hook keeps it disabled.
        QTest::keyClick(&host.window, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quits, 0);

        // Another window's bar keeps its own states.
        Host other;
        // The other window sets no hook, so its items keep their default states.
        QVERIFY(other.enabled("HelpMenu") && other.enabled("FileQuit"));
    }

    void editCommandsActOnTheFocusedField_data() {
        QTest::addColumn<bool>("area");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clipboard");
        for (bool area : {false, true}) {
            const char* kind = area ? "area " : "line ";
            QTest::addRow("%scut", kind) << area << "EditCut"
                                         << "@example.org"
                                         << "name";
            QTest::addRow("%scopy", kind) << area << "EditCopy"
                                          << "name@example.org"
                                          << "name";
            QTest::addRow("%spaste", kind) << area << "EditPaste"
                                           << "pasted@example.org"
                                           << "pasted";
            QTest::addRow("%sclear", kind) << area << "EditClear"
                                           << "@example.org"
                                           << "pasted";
            // Undo's row expects an empty field: the Delete and then all the typing are taken
            // back.
            QTest::addRow("%sundo", kind) << area << "EditUndo"
                                          << ""
                                          << "pasted";
        }
    }
    void editCommandsActOnTheFocusedField() {
        QFETCH(bool, area);
        QFETCH(QString, command);
        QFETCH(QString, text);
        QFETCH(QString, clipboard);
        Host host;
        QVERIFY(host.showActive());
        QGuiApplication::clipboard()->setText("pasted");
        // The cast gives both branches of the conditional one type, QWidget*.
        QWidget* field = area ? static_cast<QWidget*>(host.area) : host.line;
        field->setFocus();
        QTest::keyClicks(field, "name@example.org");
        // Select the user name: the first four characters.
        QTest::keyClick(field, Qt::Key_Home);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(field, Qt::Key_Right, Qt::ShiftModifier);
        if (command == "EditUndo")
            QTest::keyClick(field, Qt::Key_Delete); // something to undo is the typing
        // Updates the states so the command's item reflects the selection and undo history before
        // it is checked as enabled.
        host.bar->updateMenus();
        QVERIFY2(host.enabled(qPrintable(command)), qPrintable(command));
        host.bar->item(command)->trigger();
        if (command == "EditUndo") {
            // Undo takes back the last edit; repeated, it empties the field.
            while (host.enabled("EditUndo"))
                host.bar->item(command)->trigger();
        }
        QCOMPARE(area ? host.area->toPlainText() : host.line->text(), text);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }

    // Cut and Copy need a selection; Paste needs text on the clipboard and Select All text in the
    // field. A read-only field still allows Copy of its selection but neither Cut nor Paste.
    void editItemsFollowTheField() {
        Host host;
        QVERIFY(host.showActive());
        QGuiApplication::clipboard()->setText("pasted");
        host.line->setText("text");
        host.line->setFocus();
        host.line->deselect();
        host.bar->updateMenus();
        QVERIFY(!host.enabled("EditCut") && !host.enabled("EditCopy"));
        QVERIFY(host.enabled("EditPaste") && host.enabled("EditSelectAll"));
        host.line->selectAll(); // followed without an explicit update
        QVERIFY(host.enabled("EditCut") && host.enabled("EditCopy") && host.enabled("EditClear"));
        host.line->setReadOnly(true);
        host.bar->updateMenus();
        QVERIFY(!host.enabled("EditCut") && !host.enabled("EditPaste"));
        QVERIFY(host.enabled("EditCopy"));
    }

    void rightClickPopsUpTheEditMenu() {
        Host host;
        // Set on the line before the window shows; a right-click on it is then expected to show
        // the menu named EditMenu.
        PopUpEditMenu(host.line);
        QVERIFY(host.showActive());
        host.line->setText("name@example.org");
        QString shown;
        // Armed before the click so it fires while the popup is up; it records which menu opened,
        // runs Select All from it and closes it.
        QTimer::singleShot(100, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            shown = menu->objectName();
            host.bar->item("EditSelectAll")->trigger();
            menu->close();
        });
        // Closes any popup still open after 3 seconds, so a menu the first timer missed cannot
        // keep the test waiting.
        QTimer::singleShot(3000, this, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        // A right-click: the press, then the context-menu request the platform makes of it.
        QTest::mousePress(host.line, Qt::RightButton, {}, QPoint(5, 5));
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5),
                                  host.line->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(host.line, &request);
        QTest::mouseRelease(host.line, Qt::RightButton, {}, QPoint(5, 5));
        // The 4000 ms wait outlasts the 3000 ms fallback, so a failure shows as a wrong or empty
        // name rather than a hang.
        QTRY_COMPARE_WITH_TIMEOUT(shown, QStringLiteral("EditMenu"), 4000);
        // Select All triggered while the popup was up acted on the line.
        QCOMPARE(host.line->selectedText(), QStringLiteral("name@example.org"));
    }

    // EditMenu() hands out one menu each time, and the application bar's Edit items are its
    // children, so a dialog reaches the same menu.
    void dialogsReachTheApplicationsEditMenu() {
        QMenu* menu = MenuBar1::EditMenu();
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QStringLiteral("EditMenu"));
        QCOMPARE(MenuBar1::EditMenu(), menu);
        QCOMPARE(MenuBar1::application()->item("EditCopy")->parent(), menu);
    }

    void quitsAsTheStandardAction() {
        Host host;
        // A zero-delay timer fires only once exec below runs the loop, so the quit ends that loop.
        QTimer::singleShot(0, this, [&] { host.bar->item("FileQuit")->trigger(); });
        QTimer failsafe;
        failsafe.setSingleShot(true);
        // Exit code 2 after 5 seconds marks a quit that never came and fails the comparison
        // instead of hanging.
        connect(&failsafe, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
        failsafe.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

PELLWICK_APP_TEST_MAIN(TestMenuBar)
#include "test_menubar.moc"
