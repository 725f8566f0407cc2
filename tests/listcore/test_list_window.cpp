// The list-window core as the Pellmail window: marks, selection, Verify enabling, resizing,
// switching between the three main windows, menus, the dialogs, documents and the progress
// window; a behaviour both windows show with their own data is one table over the two. What
// else the Pellweb window does differently is tested beside it.
#include "support/AddressRules.h"
#include "support/AppTestMain.h"
#include "support/Documents.h"
#include "support/Files.h"
#include "support/ForeignWal.h"
#include "support/LibraryHooks.h"
#include "support/ListWindowTest.h"
#include "support/SeamFakes.h"

#include "home/Window1.h"
#include "listcore/EntryDialog.h"
#include "listcore/MarkDelegate.h"
#include "listcore/ProgressWindow.h"
#include "maillist/Window2.h"
#include "preferences/WindowP.h"
#include "store/BuiltInKeys.h"
#include "store/ListDocument.h"
#include "store/SettingsFiles.h"
#include "urllist/Window3.h"
#include "widgets/DocumentMessages.h"
#include "widgets/ListBox.h"
#include "widgets/MenuBar1.h"
#include "widgets/Toolbar1.h"

#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

namespace {
// Reads column 2, where every slot here puts the addresses, from row 0 to the last row, so a whole
// list can be compared with one QCOMPARE and any wrong order or extra row shows in the failure.
QStringList addressesOf(const ListBox* list) {
    QStringList texts;
    for (int i = 0; i < list->ListCount(); ++i)
        texts << list->Cell(i, 2);
    return texts;
}
} // namespace

// All slots drive the one Window2 shown in initTestCase, and init puts it back to an empty,
// unsaved list before each slot. The slots read messages.texts as the messages shown. They set
// dialogs.nextAnswer as the file the next file dialog returns; an empty answer acts as a cancelled
// dialog.
class TestListWindow : public QObject {
    Q_OBJECT

private:
    // Set once by showListWindow and never replaced, so a slot that leaves rows, codes or a
    // document behind relies on init to clear them.
    Window2* window = nullptr;
    // The Preferences window the list window reads its address rules, default address and default
    // folder from; slots that change a field there put it back or leave it to init.
    WindowP* prefs = nullptr;
    RecordingMessages messages;
    ScriptedFileDialogs dialogs;
    // Counts the paths handed out and is never reset, so every slot gets a file name no earlier
    // slot used.
    int files = 0;

    // The key a document of a broken-files table is written with.
    static QByteArray keyOf(const QString& kind) {
        // Only the "wrong key" kind gets a key other than the built-in one, so that document
        // cannot be opened with the key the window uses; every other kind uses
        // BuiltInKeys::documentKey().
        return kind == QLatin1String("wrong key") ? QByteArray("other key")
                                                  : BuiltInKeys::documentKey();
    }

    // The pre-increment makes the first call list1.pwk, the second list2.pwk, and so on across the
    // whole run.
    QString newPath() { return TestHome::filePath(QStringLiteral("list%1.pwk").arg(++files)); }

    // _FileNew_Action empties the list before the fill, so an empty argument just clears it. It
    // leaves FItemA1 as it was (see documentsSaveOpenAndNew), which is why init clears that field
    // on its own.
    void setRows(const QStringList& addresses) {
        window->_FileNew_Action();
        fillList(window->ListboxA1, 2, addresses);
    }

    // Shows the given window and hides the other two main windows, so each slot starts with only
    // the list window visible whatever the slot before it switched to.
    void showOnly(QWidget* shown) {
        for (QWidget* w : {static_cast<QWidget*>(Window1::instance()),
                           static_cast<QWidget*>(Window2::instance()),
                           static_cast<QWidget*>(Window3::instance())})
            w->setVisible(w == shown);
    }

private slots:
    // Runs once before all slots; if the window cannot be shown, QVERIFY stops here rather than
    // letting every later slot dereference a null window.
    void initTestCase() {
        QVERIFY(showListWindow(window));
        prefs = WindowP::instance();
    }

    // Runs before each slot. The rules "0","1","0" leave the minimum off (minimum 1) and the blank
    // rule off. Clearing nextAnswer makes any file dialog a slot does not script act as cancelled.
    void init() {
        showOnly(window);
        window->FItemA1.clear();
        setRows({});
        setAddressRules(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"));
        messages.texts.clear();
        dialogs.nextAnswer.clear();
    }

    // The state of a fresh, empty window with no document.
    void aNewWindow() {
        QCOMPARE(window->windowTitle(), QStringLiteral("Pellwick: Pellmail"));
        QCOMPARE(window->CanvasX->size(), QSize(580, 420));
        QCOMPARE(window->ListboxA1->model()->headerData(2, Qt::Horizontal).toString(),
                 QStringLiteral("E-mail addresses"));
        QVERIFY(!window->Toolbar1->ToolItemPreferences->isEnabled());
        QVERIFY(window->SaveButtonA1->isHidden() && window->SaveButtonAsA1->isHidden());
        QVERIFY(window->ListboxA0->isHidden());
        QVERIFY(!window->TimerA2->isActive());
        // Calls the polling handler directly instead of waiting 500 ms; with no rows it sets
        // ReadyField1a to "0".
        window->TimerA1_Action();
        QCOMPARE(window->ReadyField1a, QStringLiteral("0"));
        // With no rows, selection or document, the first group must be disabled and only New, Open
        // and Quit enabled; QVERIFY2 passes the item name as the failure message.
        const QHash<QString, bool> states = window->menuItemStates();
        for (const char* item : {"FileSave", "FileSaveAs", "AddressEdit", "AddressDelete",
                                 "AddressVerify", "HelpMenu", "HelpPrefs"})
            QVERIFY2(!states.value(QLatin1String(item)), item);
        for (const char* item : {"FileNew", "FileOpen", "FileQuit"})
            QVERIFY2(states.value(QLatin1String(item)), item);
    }

    // A code finds its mark trimmed and ignoring case; any other code, or none, draws nothing.
    void aCodeFindsItsMark_data() {
        // The code is looked up in a column that has two styles, "1" and "X".
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("mark"); // the code of the style found, empty for none
        QTest::newRow("as it stands") << "1"
                                      << "1";
        // " 1 " is trimmed to "1" before the match.
        QTest::newRow("blanks around") << " 1 "
                                       << "1";
        // "x" matches the style coded "X", so the comparison ignores case.
        QTest::newRow("small letter") << "x"
                                      << "X";
        QTest::newRow("empty") << ""
                               << "";
        // "2" is no style's code, so markFor returns nothing and the expected mark is empty.
        QTest::newRow("unknown") << "2"
                                 << "";
    }

    void aCodeFindsItsMark() {
        QFETCH(QString, code);
        QFETCH(QString, mark);
        // Only the codes of the styles are compared by the lookup; the characters and colours are
        // there because MarkStyle needs them.
        const MarkColumn column{0,
                                4,
                                {{QStringLiteral("1"), U'a', QColor(Qt::green)},
                                 {QStringLiteral("X"), U'b', QColor(Qt::gray)}}};
        const std::optional<MarkStyle> found = MarkDelegate::markFor(column, code);
        // An empty optional becomes an empty QString, so found and not-found rows compare in the
        // one column.
        QCOMPARE(found ? found->code : QString(), mark);
    }

    // Every mark character either window can draw must have a glyph in the delegate's font.
    void theMarkFontHoldsEveryMark() {
        const QFontMetrics metrics(MarkDelegate::markFont());
        // The family must be the one asked for; a substituted family would make the glyph checks
        // below test the wrong font.
        QCOMPARE(QFontInfo(MarkDelegate::markFont()).family(), QStringLiteral("DejaVu Sans"));
        // Walks every style of every mark column of both Window2 and Window3; the style code is
        // the failure message.
        for (const ListWindowData& listData : {Window2::windowData(), Window3::windowData()}) {
            for (const MarkColumn& column : listData.marks) {
                for (const MarkStyle& style : column.styles)
                    QVERIFY2(metrics.inFontUcs4(style.character), qPrintable(style.code));
            }
        }
    }

    // The codes sit in hidden cells 4 and 5, and the marks must appear in the visible columns 0
    // and 1.
    void marksArePaintedFromTheHiddenCells() {
        setRows({QStringLiteral("a@b.test"), QStringLiteral("c@d.test")});
        // Row 0 gets code "1" in cell 4 and "0" in cell 5; row 1 gets no codes.
        window->ListboxA1->setCell(0, 4, QStringLiteral("1"));
        window->ListboxA1->setCell(0, 5, QStringLiteral("0"));
        // Grabs the viewport as painted, so the check sees what the delegate drew rather than the
        // model data.
        const QImage image = window->ListboxA1->viewport()->grab().toImage();
        // Scans every pixel of the rectangle, both edges included, and stops at the first pixel of
        // the given colour.
        auto holds = [&image](const QRect& area, const QColor& colour) {
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    if (QColor(image.pixel(x, y)) == colour)
                        return true;
                }
            }
            return false;
        };
        // The cell of column 0, row 0; each row is expected to be 19 pixels high.
        const QRect reg = window->ListboxA1->visualRect(window->ListboxA1->model()->index(0, 0));
        QCOMPARE(reg.height(), 19);
        const QRect mail = window->ListboxA1->visualRect(window->ListboxA1->model()->index(0, 1));
        const QRect empty = window->ListboxA1->visualRect(window->ListboxA1->model()->index(1, 0));
        // Code "1" from cell 4 draws green 0x009900 in column 0, code "0" from cell 5 draws red
        // 0xCC0000 in column 1, and row 1, which has no codes, shows neither colour.
        QVERIFY(holds(reg, QColor(0x009900)));
        QVERIFY(holds(mail, QColor(0xCC0000)));
        QVERIFY(!holds(empty, QColor(0x009900)) && !holds(empty, QColor(0xCC0000)));
        // The row stripes.
        QCOMPARE(window->ListboxA1->model()->index(0, 2).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(0xF1F5FA));
        // Row 0 has the 0xF1F5FA stripe and row 1 is white, so even indices get the stripe.
        QCOMPARE(window->ListboxA1->model()->index(1, 2).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(0xFFFFFF));
    }

    // One even and one odd row count, so the band under the last row starts on each of the two
    // colours once.
    void stripesGoOnBelowTheLastRow_data() {
        QTest::addColumn<int>("rows");
        QTest::newRow("two rows") << 2;
        QTest::newRow("three rows") << 3;
    }

    void stripesGoOnBelowTheLastRow() {
        QFETCH(int, rows);
        const QColor even(0xF1F5FA);
        const QColor odd(0xFFFFFF);
        ListBox* list = window->ListboxA1;
        setRows({});
        // The stripes are sampled down one vertical line at the middle of the viewport's width.
        const int x = list->viewport()->width() / 2;
        // An empty list draws no stripe.
        QCOMPARE(QColor(list->viewport()->grab().toImage().pixel(x, 9)), odd);
        setRows(QStringList(rows, QStringLiteral("a@b.test")));
        const QRect last = list->visualRect(list->model()->index(rows - 1, 2));
        QCOMPARE(last.height(), 19);
        // Three more 19-pixel bands must fit under the last row, or the samples below would fall
        // outside the viewport.
        QVERIFY(last.bottom() + 3 * 19 < list->viewport()->height());
        const QImage image = list->viewport()->grab().toImage();
        // The first band below the last row has the next row index's stripe, the one below it
        // the other.
        const int below = last.bottom() + 1 + 9;
        const QColor first = rows % 2 == 0 ? even : odd;
        const QColor second = rows % 2 == 0 ? odd : even;
        QCOMPARE(QColor(image.pixel(x, below)), first);
        QCOMPARE(QColor(image.pixel(x, below + 19)), second);
        QCOMPARE(QColor(image.pixel(x, below + 2 * 19)), first);
    }

    // Edit and Delete follow the selection.
    void selectionEnablesEditAndDelete() {
        setRows({QStringLiteral("a@b.test"), QStringLiteral("c@d.test")});
        QVERIFY(!window->EditButtonA1->isEnabled());
        // With nothing selected, neither the click nor a direct call of the handler removes a row;
        // both rows stay.
        QTest::mouseClick(window->DeleteButtonA1, Qt::LeftButton);
        window->DeleteButtonA1_Action();
        QCOMPARE(window->ListboxA1->ListCount(), 2);
        const QRect row1 = window->ListboxA1->visualRect(window->ListboxA1->model()->index(1, 2));
        // Clicks the middle of row 1's address cell to select it.
        QTest::mouseClick(window->ListboxA1->viewport(), Qt::LeftButton, {}, row1.center());
        QCOMPARE(window->ListboxA1->ListIndex(), 1);
        QVERIFY(window->EditButtonA1->isEnabled() && window->DeleteButtonA1->isEnabled());
        QTest::mouseClick(window->DeleteButtonA1, Qt::LeftButton);
        QCOMPARE(addressesOf(window->ListboxA1), QStringList{QStringLiteral("a@b.test")});
        QCOMPARE(window->ListboxA1->ListIndex(), -1);
        QVERIFY(!window->EditButtonA1->isEnabled() && !window->DeleteButtonA1->isEnabled());
    }

    // Verify is enabled by a polling timer, not at the moment the rows change.
    void verifyFollowsTheRowCount() {
        QVERIFY(window->TimerA1->isActive());
        QCOMPARE(window->TimerA1->interval(), 500);
        setRows({QStringLiteral("a@b.test")});
        // TimerA1 fires every 500 ms, so the state is polled for up to 5 s instead of being
        // checked at once.
        QTRY_VERIFY_WITH_TIMEOUT(window->GoButtonA1->isEnabled(), 5000);
        QCOMPARE(window->ReadyField1a, QStringLiteral("1"));
        QVERIFY(window->menuItemStates().value(QStringLiteral("AddressVerify")));
        // Emptying the list turns Verify off again and sets ReadyField1a back to "0".
        setRows({});
        QTRY_VERIFY_WITH_TIMEOUT(!window->GoButtonA1->isEnabled(), 5000);
        QCOMPARE(window->ReadyField1a, QStringLiteral("0"));
    }

    void resizing_data() {
        addResizingColumns();
        // In every row the list rectangle is (20, 60, width - 40, height - 120): for 800 x 600
        // that is 760 x 480. The integer is height - 50, and the point's y is height - 40.
        QTest::newRow("800 x 600") << QSize(800, 600) << QSize(800, 600) << QRect(20, 60, 760, 480)
                                   << 550 << QPoint(362, 560);
        // A request of 1700 x 1700 is held at 1500 x 1500, so the list is 1460 x 1380 and the
        // other values follow from 1500.
        QTest::newRow("past the largest") << QSize(1700, 1700) << QSize(1500, 1500)
                                          << QRect(20, 60, 1460, 1380) << 1450 << QPoint(712, 1460);
        QTest::newRow("design size") << QSize(580, 420) << QSize(580, 420)
                                     << QRect(20, 60, 540, 300) << 370 << QPoint(252, 380);
    }

    void resizing() {
        compareResizing(window);
        // When the common checks have failed, the checks below are skipped rather than stacked on
        // the same fault.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(window->LabelA0->pos(), QPoint(20, 10));
        // The handler lays the controls out again for the content as it stands.
        QFETCH(QRect, list);
        // Misplaces the list and the New button, then calls the handler directly. It must place
        // them again from the window's current size, not from where they were.
        window->ListboxA1->setGeometry(0, 0, 10, 10);
        window->NewButtonA1->move(20, 0);
        window->Event_Resized();
        QCOMPARE(window->ListboxA1->geometry(), list);
        QCOMPARE(window->NewButtonA1->y(), window->EditButtonA1->y());
    }

    // The three main windows hand the screen position and visibility to one another.
    void toolbarSwitchesAmongTheThreeWindows() {
        Window1* home = Window1::instance();
        Window3* web = Window3::instance();
        window->move(200, 120);
        // Window1 records the position in LeftField1 and TopField1; move events arrive later, so
        // the check waits for them.
        QTRY_COMPARE(QPoint(home->LeftField1, home->TopField1), QPoint(200, 120));
        // A document path, a row and a code are set so the slot can see which of them survive each
        // switch.
        window->FItemA1 = newPath();
        setRows({QStringLiteral("kept@b.test")});
        window->ListboxA1->setCell(0, 4, QStringLiteral("1"));

        // Triggering the button of the window already shown keeps it shown and keeps its document.
        window->Toolbar1->ToolItemPellmail->trigger();
        QVERIFY(window->isVisible() && !window->FItemA1.isEmpty());

        // Switching to Window3: this window hides and Window3 opens at (200, 120). The document
        // path is dropped and both timers stop. The rows stay, so Save is off but Save As is on.
        window->Toolbar1->ToolItemPellweb->trigger();
        QVERIFY(window->isHidden() && web->isVisible());
        QCOMPARE(web->pos(), QPoint(200, 120));
        QVERIFY(window->FItemA1.isEmpty());
        QVERIFY(!window->TimerA1->isActive() && !window->TimerA2->isActive());
        QVERIFY(!window->menuItemStates().value(QStringLiteral("FileSave")));
        QVERIFY(window->menuItemStates().value(QStringLiteral("FileSaveAs")));

        web->Toolbar1->ToolItemQuick->trigger();
        QVERIFY(web->isHidden() && home->isVisible());
        QCOMPARE(home->pos(), QPoint(200, 120));

        // Coming back through Window1: the rows and the code in cell 4 are still there and the
        // polling timer runs again.
        home->Toolbar1->ToolItemPellmail->trigger();
        QVERIFY(home->isHidden() && window->isVisible());
        // The rows and their codes stay; Verify follows the list again.
        QCOMPARE(window->ListboxA1->Cell(0, 4), QStringLiteral("1"));
        QVERIFY(window->TimerA1->isActive());

        // The other route, through Window1 to Window3 and back straight from Window3; Window3's
        // own timer stops when it is hidden.
        window->Toolbar1->ToolItemQuick->trigger();
        home->Toolbar1->ToolItemPellweb->trigger();
        QVERIFY(web->isVisible() && home->isHidden());
        web->Toolbar1->ToolItemPellmail->trigger();
        QVERIFY(window->isVisible() && web->isHidden());
        QVERIFY(web->TimerB1->isActive() == false);
    }

    // Menu states come from three things: rows, a selection and a document path.
    void menuStatesFollowRowsSelectionAndDocument() {
        setRows({QStringLiteral("a@b.test")});
        // Rows but no document: Save As only. No selection: no Edit.
        QVERIFY(!window->menuItemStates().value(QStringLiteral("FileSave")));
        QVERIFY(window->menuItemStates().value(QStringLiteral("FileSaveAs")));
        QVERIFY(!window->menuItemStates().value(QStringLiteral("AddressEdit")));
        // A document path and a selected row turn on Save, Edit and Delete together.
        window->FItemA1 = newPath();
        window->ListboxA1->setListIndex(0);
        QVERIFY(window->menuItemStates().value(QStringLiteral("FileSave")));
        QVERIFY(window->menuItemStates().value(QStringLiteral("AddressEdit")));
        QVERIFY(window->menuItemStates().value(QStringLiteral("AddressDelete")));
        // The menu bar applies them.
        MenuBar1* bar = MenuBar1::of(window);
        bar->updateMenus();
        QVERIFY(bar->item(QStringLiteral("FileSave"))->isEnabled());
        QVERIFY(!bar->item(QStringLiteral("HelpPrefs"))->isEnabled());
    }

    void newAddressDialog_data() {
        // Each rules string is split at commas into the three fields given to setAddressRules.
        QTest::addColumn<QString>("rules"); // minimum flag, minimum, blank flag
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("minimumWarning");
        QTest::addColumn<bool>("spaceWarning");
        QTest::addColumn<bool>("accepted");
        // The rules themselves are tested with IsValidAddress; these rows show that the
        // dialog reads them from the Preferences window and wires Okay and both warnings.
        QTest::newRow("minimum not met") << "1,3,0"
                                         << "ab@x.test" << true << false << false;
        // The blank rule is on and the typed text has a blank before @.
        QTest::newRow("blank before @") << "0,1,1"
                                        << "a b@x.test" << false << true << false;
        QTest::newRow("accepted") << "1,3,1"
                                  << "abc@x.test" << false << false << true;
    }

    void newAddressDialog() {
        QFETCH(QString, rules);
        QFETCH(QString, typed);
        QFETCH(bool, minimumWarning);
        QFETCH(bool, spaceWarning);
        QFETCH(bool, accepted);
        const QStringList r = rules.split(QLatin1Char(','));
        setAddressRules(r.at(0), r.at(1), r.at(2));
        setRows({QStringLiteral("first@b.test")});
        // The default has a leading blank; the dialog shows it exactly as it is, blank included.
        prefs->DefaultFieldB1->setText(QStringLiteral(" default@x.test"));
        // With the window at (300, 200) the dialog must open at (380, 200): 80 to the right, same
        // top.
        window->move(300, 200);

        QTest::mouseClick(window->NewButtonA1, Qt::LeftButton);
        QPointer<EntryDialog> dialog = Window2a();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->objectName(), QStringLiteral("Window2a"));
        QCOMPARE(dialog->entryField->objectName(), QStringLiteral("AddressFieldA1"));
        QCOMPARE(dialog->entryField->text(), QStringLiteral(" default@x.test"));
        QCOMPARE(dialog->pos(), QPoint(380, 200));
        QCOMPARE(dialog->Timer1->interval(), 500);

        // The default is cleared so only the typed text is judged.
        dialog->entryField->clear();
        QTest::keyClicks(dialog->entryField, typed);
        // Calls the dialog's 500 ms check directly, so the warnings and Okay reflect the typed
        // text now.
        dialog->Timer1_Action();
        QCOMPARE(dialog->Label2->isVisibleTo(dialog), minimumWarning);
        QCOMPARE(dialog->Label3->isVisibleTo(dialog), spaceWarning);
        QCOMPARE(dialog->OkayButton1->isEnabled(), accepted);

        // Return adds the row only when Okay is enabled; a refused text never reaches the list.
        QTest::keyClick(dialog->entryField, Qt::Key_Return);
        if (accepted) {
            QTRY_VERIFY(!dialog);
            QCOMPARE(addressesOf(window->ListboxA1),
                     (QStringList{QStringLiteral("first@b.test"), typed}));
            // A newly added row has no code in cell 4.
            QCOMPARE(window->ListboxA1->Cell(1, 4), QString());
        } else {
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(window->ListboxA1->ListCount(), 1);
            QTest::keyClick(dialog->entryField, Qt::Key_Escape);
            QTRY_VERIFY(!dialog);
            QCOMPARE(window->ListboxA1->ListCount(), 1);
        }
    }

    // The text is judged once as the dialog opens, so Return at once cannot add or write a
    // text the rules refuse.
    void returnAtOnce_data() {
        // The rows use the handlers directly, and the dialog timer never gets to run before the
        // checks.
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("rules"); // minimum flag, minimum, blank flag
        QTest::addColumn<QString>("text");  // the default, or the text of the row edited
        QTest::addColumn<bool>("minimumWarning");
        QTest::addColumn<bool>("spaceWarning");
        QTest::addColumn<bool>("accepted");
        // Leading blank with the blank rule on: space warning, refused.
        QTest::newRow("new, blank refused") << false << "0,1,1"
                                            << " def@x.org" << false << true << false;
        QTest::newRow("new, too short") << false << "1,5,0"
                                        << "abc@x.org" << true << false << false;
        // "def" breaks neither the minimum nor the blank rule, yet Okay stays off.
        QTest::newRow("new, not an address") << false << "1,1,0"
                                             << "def" << false << false << false;
        // With both rules off the default is accepted with its leading blank.
        QTest::newRow("new, rules off") << false << "0,1,0"
                                        << " def@x.org" << false << false << true;
        // Edit rows judge the row's own text; the same leading blank is refused here as in a new
        // entry.
        QTest::newRow("edit, blank refused") << true << "0,1,1"
                                             << " row@x.org" << false << true << false;
        QTest::newRow("edit, accepted") << true << "0,1,1"
                                        << "row@x.org" << false << false << true;
    }

    void returnAtOnce() {
        QFETCH(bool, edit);
        QFETCH(QString, rules);
        QFETCH(QString, text);
        QFETCH(bool, minimumWarning);
        QFETCH(bool, spaceWarning);
        QFETCH(bool, accepted);
        const QStringList r = rules.split(QLatin1Char(','));
        setAddressRules(r.at(0), r.at(1), r.at(2));
        // The default breaks every rule in the edit rows, so only the row's text is judged.
        prefs->DefaultFieldB1->setText(edit ? QStringLiteral(" d") : text);
        setRows({edit ? text : QStringLiteral("first@b.test")});
        if (edit) {
            window->ListboxA1->setListIndex(0);
            // The handlers are called, not clicked, and nothing waits afterwards, so the warnings
            // checked below come from the judgment made while the dialog opened.
            window->EditButtonA1_Action();
        } else {
            window->NewButtonA1_Action();
        }
        // Window2b() is used after Edit and Window2a() after New, matching the object names
        // checked in the slots above.
        QPointer<EntryDialog> dialog = edit ? Window2b() : Window2a();
        QCOMPARE(dialog->Label2->isVisibleTo(dialog), minimumWarning);
        QCOMPARE(dialog->Label3->isVisibleTo(dialog), spaceWarning);
        QCOMPARE(dialog->OkayButton1->isEnabled(), accepted);
        QTest::keyClick(dialog->entryField, Qt::Key_Return);
        if (accepted) {
            QTRY_VERIFY(!dialog);
        } else {
            QVERIFY(dialog && dialog->isVisible());
            // A refused dialog does not close on Return, so it is cancelled to close it.
            dialog->CancelButton1_Action();
            QTRY_VERIFY(!dialog);
        }
        const QStringList expected = edit       ? QStringList{text}
                                     : accepted ? QStringList{QStringLiteral("first@b.test"), text}
                                                : QStringList{QStringLiteral("first@b.test")};
        QCOMPARE(addressesOf(window->ListboxA1), expected);
    }

    void aLongEntryIsKeptWhole() {
        // 39993 letters plus the 7 of "@x.test" make exactly 40000 characters.
        const QString address = QString(40000 - 7, QLatin1Char('a')) + QStringLiteral("@x.test");
        setRows({});
        window->NewButtonA1_Action();
        QPointer<EntryDialog> dialog = Window2a();
        dialog->entryField->clear();
        // QLineEdit::insert cuts text to maxLength, 32767 by default, so a full 40000 here shows
        // the field accepts more than the default.
        dialog->entryField->insert(address); // as a paste does
        QCOMPARE(dialog->entryField->text().size(), 40000);
        dialog->OkayButton1_Action();
        QTRY_VERIFY(!dialog);
        QCOMPARE(window->ListboxA1->Cell(0, 2), address);

        // Saves to a fresh file and reads it back: the only record's first field must be the whole
        // 40000-character address.
        const QString path = newPath();
        dialogs.nextAnswer = path;
        window->_FileSaveAs_Action();
        QCOMPARE(window->FItemA1, path);
        const ListDocument::ReadResult read = ListDocument::read(path, ListDocument::emailTable());
        QCOMPARE(read.records.size(), 1);
        QCOMPARE(read.records.first().first(), address);

        // The edit dialog takes it whole too.
        window->ListboxA1->setListIndex(0);
        window->EditButtonA1_Action();
        dialog = Window2b();
        QCOMPARE(dialog->entryField->text(), address);
        dialog->CancelButton1_Action();
        QTRY_VERIFY(!dialog);
    }

    // The edit dialog keeps track of the row it opened on, not just the index it had then.
    void editDialogWritesTheRowItOpened() {
        setRows(
            {QStringLiteral("a@b.test"), QStringLiteral("c@d.test"), QStringLiteral("e@f.test")});
        // Row 2 gets a code so the slot can see the code travel with the row.
        window->ListboxA1->setCell(2, 4, QStringLiteral("1"));
        window->ListboxA1->setListIndex(2);
        QTest::mouseClick(window->EditButtonA1, Qt::LeftButton);
        QPointer<EntryDialog> dialog = Window2b();
        QCOMPARE(dialog->objectName(), QStringLiteral("Window2b"));
        QCOMPARE(dialog->entryField->text(), QStringLiteral("e@f.test"));
        // The dialog holds the index at opening, "2"; its timer is 1000 ms against 500 ms in the
        // new-entry dialog.
        QCOMPARE(dialog->LIndexField1->text(), QStringLiteral("2"));
        QCOMPARE(dialog->Timer1->interval(), 1000);
        // A row before it goes meanwhile: the edit still lands on its own row.
        window->ListboxA1->RemoveRow(0);
        dialog->entryField->setText(QStringLiteral("edited@f.test"));
        QTest::mouseClick(dialog->OkayButton1, Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        QCOMPARE(addressesOf(window->ListboxA1),
                 (QStringList{QStringLiteral("c@d.test"), QStringLiteral("edited@f.test")}));
        QCOMPARE(window->ListboxA1->Cell(1, 4), QStringLiteral("1"));

        // The row itself goes: Okay writes nowhere.
        window->ListboxA1->setListIndex(0);
        window->EditButtonA1->click();
        dialog = Window2b();
        window->ListboxA1->RemoveRow(0);
        dialog->entryField->setText(QStringLiteral("lost@x.test"));
        dialog->OkayButton1->click();
        QTRY_VERIFY(!dialog);
        QCOMPARE(addressesOf(window->ListboxA1), QStringList{QStringLiteral("edited@f.test")});
    }

    void documentsSaveOpenAndNew() {
        // A leading blank, both quote characters and non-ASCII letters must come back from the
        // document unchanged.
        const QStringList rows = {QStringLiteral("  lead@b.test"), QStringLiteral("o'q\"@x.test"),
                                  QStringLiteral("jürgen@müller.test")};
        setRows(rows);
        window->ListboxA1->setCell(0, 4, QStringLiteral("1"));

        // Cancelled: nothing.
        window->_FileSaveAs_Action();
        QVERIFY(window->FItemA1.isEmpty());
        QCOMPARE(dialogs.startFolders.last(), QDir(prefs->DefaultFieldA1->text()).path());

        const QString path = newPath();
        dialogs.nextAnswer = path;
        // With no document, Save asks like Save As and takes the chosen path.
        window->_FileSave_Action(); // without a document: Save As
        QCOMPARE(window->FItemA1, path);
        QVERIFY(messages.texts.isEmpty());

        // Removing the middle row and saving over the same path leaves rows 0 and 2 in the file.
        window->ListboxA1->RemoveRow(1);
        window->_FileSave_Action();
        // New empties the list but keeps the document path.
        window->_FileNew_Action();
        QCOMPARE(window->ListboxA1->ListCount(), 0);
        QCOMPARE(window->FItemA1, path);

        dialogs.nextAnswer = path;
        window->_FileOpen_Action();
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(addressesOf(window->ListboxA1), (QStringList{rows.at(0), rows.at(2)}));
        QCOMPARE(window->ListboxA1->Cell(0, 4), QString()); // codes are never stored
        // ListboxA0, which stays hidden, gets a row for each of the two records as well.
        QCOMPARE(window->ListboxA0->ListCount(), 2);
        QCOMPARE(window->myDB2.filePath(), path);
    }

    void documentDialogsStartInTheDefaultFolder() {
        const QString saved = prefs->DefaultFieldA1->text();
        // Only the dialogs asked from here on are compared.
        const int asked = int(dialogs.startFolders.size());
        // An empty list: nothing to save, no dialog.
        window->_FileSaveAs_Action();
        window->_FileSave_Action();
        QCOMPARE(int(dialogs.startFolders.size()), asked);

        setRows({QStringLiteral("a@b.test")});
        // An existing folder is used as it is, by Save As and Open alike. A folder that does not
        // exist falls back to SettingsFiles::desktopFolder().
        prefs->DefaultFieldA1->setText(TestHome::path());
        window->_FileSaveAs_Action();
        window->_FileOpen_Action();
        prefs->DefaultFieldA1->setText(TestHome::filePath(QStringLiteral("gone")));
        window->_FileSaveAs_Action();
        // The preference is put back so later slots start from the same folder.
        prefs->DefaultFieldA1->setText(saved);
        QCOMPARE(dialogs.startFolders.mid(asked),
                 (QStringList{TestHome::path(), TestHome::path(), SettingsFiles::desktopFolder()}));
        // Every dialog here got an empty answer, so no document was taken.
        QVERIFY(window->FItemA1.isEmpty());
    }

    void aFailedSaveAsKeepsTheDocument() {
        const QString path = newPath();
        setRows({QStringLiteral("a@b.test")});
        dialogs.nextAnswer = path;
        window->_FileSaveAs_Action();
        QCOMPARE(window->FItemA1, path);

        // A path inside folders that do not exist cannot be written. The window shows the writing
        // message and keeps the previous document both in FItemA1 and in myDB2.
        dialogs.nextAnswer = TestHome::filePath(QStringLiteral("no/such/folder/x.pwk"));
        window->_FileSaveAs_Action();
        QCOMPARE(messages.texts,
                 QStringList{QStringLiteral("An error has occured in writing data.")});
        QCOMPARE(window->FItemA1, path);
        QCOMPARE(window->myDB2.filePath(), path);
    }

    void aSaveFailingMidwayKeepsTheOldRows() {
        const QString path = newPath();
        setRows({QStringLiteral("old@b.test")});
        dialogs.nextAnswer = path;
        // The first save writes the one old row, so the file has something to keep.
        window->_FileSaveAs_Action();
        // An entry longer than a document takes fails its insert, after the first one.
        setRows({QStringLiteral("new@b.test"), QString(17 * 1024 * 1024, QLatin1Char('a'))});
        window->_FileSave_Action();
        QCOMPARE(messages.texts,
                 QStringList{QStringLiteral("An error has occured in writing data.")});
        const ListDocument::ReadResult read = ListDocument::read(path, ListDocument::emailTable());
        QCOMPARE(read.records.size(), 1);
        QCOMPARE(read.records.first().first(), QStringLiteral("old@b.test"));
    }

    // A row shows the beginning of a long entry; the list keeps the whole, and saves it.
    void aLongEntryIsShownByItsBeginning() {
        // 1048576 letters plus "@b.test", 1048583 characters in all.
        const QString entry = QString(1 << 20, QLatin1Char('a')) + QStringLiteral("@b.test");
        setRows({entry});
        // The display role gives only a beginning of the entry, between 2000 and 10000 characters,
        // while Cell returns the whole of it.
        const QString shown = window->ListboxA1->model()->index(0, 2).data().toString();
        QVERIFY(entry.startsWith(shown));
        QVERIFY(shown.size() >= 2000 && shown.size() <= 10000);
        QCOMPARE(window->ListboxA1->Cell(0, 2), entry);
        const QString path = newPath();
        dialogs.nextAnswer = path;
        window->_FileSaveAs_Action();
        QCOMPARE(ListDocument::read(path, ListDocument::emailTable()).records,
                 QList<QStringList>{QStringList{entry}});
    }

    void saveMessages_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        const QString unreadable = QStringLiteral("An error has occured in reading data.");
        // Each kind below is set up in saveMessages; the messages differ in whether reading,
        // writing or deleting is named.
        QTest::newRow("not a document") << "wrong key" << unreadable;
        QTest::newRow("a trigger in the document") << "trigger" << unreadable;
        QTest::newRow("another database's -wal came while it was open") << "wal" << unreadable;
        QTest::newRow("a journal header alone came after the save's checks")
            << "journal" << QStringLiteral("An error has occured in writing data.");
        QTest::newRow("the old rows cannot go")
            << "damaged rows" << QStringLiteral("An error has occured in deleting data.");
    }

    void saveMessages() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString path = newPath();
        QStringList statements;
        // A trigger that aborts any delete from Email; this kind expects the reading message and,
        // further down, an unchanged file.
        if (kind == QLatin1String("trigger"))
            statements << QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON Email "
                                         "BEGIN SELECT RAISE(ABORT, 'kept'); END");
        // The URL list of the document is no business of this window's: its save never reports
        // success where that list was lost.
        const QStringList urls(200, QStringLiteral("http://old.test/"));
        QVERIFY(craftDocument(path, QStringList(200, QStringLiteral("old@b.test")),
                              kind == QLatin1String("journal") ? std::optional(urls) : std::nullopt,
                              statements, keyOf(kind)));
        // Inverts each byte of a 100-byte stretch that ends 500 bytes before the end of the file.
        if (kind == QLatin1String("damaged rows")) {
            // The last page holds rows of Email; the schema on the first page stays readable.
            QByteArray bytes = bytesOf(path);
            for (qsizetype i = bytes.size() - 600; i < bytes.size() - 500; ++i)
                bytes[i] = char(~bytes.at(i));
            QVERIFY(writeFile(path, bytes));
        }
        // A snapshot of the document as it stood, for the check that a failed save left it byte
        // for byte.
        const QByteArray before = bytesOf(path);
        // The file beside the document: its name with "-wal" for the wal kind, "-journal"
        // otherwise.
        const QString beside = path + (kind == QLatin1String("wal") ? QStringLiteral("-wal")
                                                                    : QStringLiteral("-journal"));
        QByteArray besideBytes;
        // These two kinds open the document and add a row, so the save writes into a document the
        // window has open.
        if (kind == QLatin1String("wal") || kind == QLatin1String("journal")) {
            dialogs.nextAnswer = path;
            window->_FileOpen_Action();
            QVERIFY(messages.texts.isEmpty());
            addEntry(window->ListboxA1, 2, QStringLiteral("new@b.test"));
        }
        if (kind == QLatin1String("wal")) {
            // Open in the window, as a copy or a sync tool brings the other file's "-wal".
            QVERIFY(writeForeignWal(beside, BuiltInKeys::documentKey()));
            besideBytes = bytesOf(beside);
        } else if (kind == QLatin1String("journal")) {
            // Between the checks of the save's open and its first read: a journal header alone,
            // which played back cuts the document to nothing, as a writer of the document could.
            afterNextKey = [&] {
                besideBytes = QByteArray::fromHex("d9d505f920a163d700000000123456780000000000000200"
                                                  "00000400");
                // The header is padded with zeros to 512 bytes before it is written beside the
                // document.
                besideBytes.resize(512, '\0');
                writeFile(beside, besideBytes);
            };
        } else {
            // The other kinds never open the file: the rows are set and FItemA1 is pointed at it,
            // so the save meets the file as it lies.
            setRows({QStringLiteral("new@b.test")});
            window->FItemA1 = path;
        }
        window->_FileSave_Action();
        // The hook, when set, must have been taken, which shows the save got past its opening
        // checks.
        QVERIFY(!afterNextKey);
        QCOMPARE(messages.texts, QStringList{message});
        // For the journal kind the document ends at zero bytes and the journal is gone. A second
        // save then writes a document that reads back whole.
        if (kind == QLatin1String("journal")) {
            // The library played it, and the save wrote nothing over what it left: no list is
            // reported saved beside a table the rollback took. The next save writes.
            QCOMPARE(QFileInfo(path).size(), 0);
            QVERIFY(!QFile::exists(beside));
            messages.texts.clear();
            window->_FileSave_Action();
            QCOMPARE(messages.texts, QStringList());
            QCOMPARE(ListDocument::read(path, ListDocument::emailTable()).status,
                     ListDocument::ReadStatus::Read);
            return;
        }
        // For every other kind the failed save leaves the document byte for byte.
        QCOMPARE(bytesOf(path), before);
        // Only the wal kind gets here with bytes beside the document. The foreign file must be
        // untouched, and once it is removed the 200 old rows open again.
        if (!besideBytes.isEmpty()) {
            QCOMPARE(bytesOf(beside), besideBytes);
            // Once it is gone, the document opens with its old rows, whole, and its URLs.
            QVERIFY(QFile::remove(beside));
            messages.texts.clear();
            dialogs.nextAnswer = path;
            window->_FileOpen_Action();
            QVERIFY(messages.texts.isEmpty());
            QCOMPARE(addressesOf(window->ListboxA1),
                     QStringList(200, QStringLiteral("old@b.test")));
        }
    }

    // A document that did not hold after the rollback of a save that was cut off: File > Open
    // shows what can be read and names the copies kept from before, and so does a save that
    // meets such a rollback, which writes nothing.
    void aDocumentThatDidNotHoldNamesItsCopies() {
        // damagedAndCutOff leaves a document that did not hold after its rollback.
        const QString path = newPath();
        const QStringList old(200, QStringLiteral("old@b.test"));
        QVERIFY(damagedAndCutOff(path, old));
        dialogs.nextAnswer = path;
        window->_FileOpen_Action();
        // Open names both copies kept from before, the document's and its journal's, each with
        // ".before-recovery" added, and still shows the 200 old rows.
        QCOMPARE(messages.texts, QStringList{DocumentMessages::keptCopiesMessage(
                                     {path + QStringLiteral(".before-recovery"),
                                      path + QStringLiteral("-journal.before-recovery")})});
        QCOMPARE(addressesOf(window->ListboxA1), old);

        messages.texts.clear();
        // After killMidSave, Save gives two messages. The first begins with the kept-copies text
        // and the document path plus ".before-recovery-"; the rest of that name is not compared.
        // The second is the writing message.
        QVERIFY(killMidSave(path, QStringLiteral("document")));
        window->_FileSave_Action();
        QCOMPARE(messages.texts.size(), 2);
        QVERIFY2(messages.texts.first().startsWith(DocumentMessages::keptCopiesMessage({}) + path +
                                                   QStringLiteral(".before-recovery-")),
                 qPrintable(messages.texts.first()));
        QCOMPARE(messages.texts.last(), QStringLiteral("An error has occured in writing data."));
    }

    void openingWhatIsNoListChangesNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // Open's reading message is a different text from the one Save shows.
        const QString unreadable = QStringLiteral("An error has occurred in reading the data file");
        QTest::newRow("missing") << "missing" << unreadable;
        QTest::newRow("wrong key") << "wrong key" << unreadable;
        QTest::newRow("random bytes") << "random" << unreadable;
        QTest::newRow("a trigger in the document") << "trigger" << unreadable;
        QTest::newRow("no Email table")
            << "no table" << QStringLiteral("An error occured\n\nThe file could not be found.");
    }

    void openingWhatIsNoListChangesNothing() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString kept = newPath();
        // An unsaved row and a document path that a failed open must leave alone.
        setRows({QStringLiteral("unsaved@b.test")});
        window->FItemA1 = kept;
        const QString path = newPath();
        if (kind == QLatin1String("random")) {
            // 4096 bytes, all one value, that make no document.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, '\x5a'));
        } else if (kind == QLatin1String("trigger")) {
            // A document with one address and a trigger that would empty the URL table after an
            // insert into Email.
            QVERIFY(craftDocument(path, QStringList{QStringLiteral("a@b.test")}, QStringList(),
                                  {QStringLiteral("CREATE TRIGGER t AFTER INSERT ON Email "
                                                  "BEGIN DELETE FROM URLs; END")},
                                  keyOf(kind)));
        } else if (kind != QLatin1String("missing")) {
            // The remaining kinds get a document without an Email table; "wrong key" also gets the
            // other key.
            QVERIFY(craftDocument(path, std::nullopt, QStringList(), {}, keyOf(kind)));
        }
        const QByteArray before = bytesOf(path);
        dialogs.nextAnswer = path;
        window->_FileOpen_Action();
        QCOMPARE(messages.texts, QStringList{message});
        // A failed open keeps the unsaved row and the old path and writes nothing to the file; a
        // missing file is not created.
        QCOMPARE(addressesOf(window->ListboxA1), QStringList{QStringLiteral("unsaved@b.test")});
        QCOMPARE(window->FItemA1, kept);
        QCOMPARE(bytesOf(path), before);
        QCOMPARE(QFile::exists(path), kind != QLatin1String("missing"));
    }

    void aDocumentWithOnlyTheOtherTable_data() {
        QTest::addColumn<bool>("pellweb");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("Pellmail, URLs only")
            << false << "No Pellmail data found..."
            << QStringList{QStringLiteral(" new@b.test"), QStringLiteral("c@d.test")};
        QTest::newRow("Pellweb, addresses only")
            << true << "No Pellweb data found..."
            << QStringList{QStringLiteral(" http://one.test"), QStringLiteral("http://two.test")};
    }

    // Opening a document that holds only the other window's table: a message, an empty list
    // and the file kept, so that the next save puts the rows beside the other table's.
    void aDocumentWithOnlyTheOtherTable() {
        QFETCH(bool, pellweb);
        QFETCH(QString, message);
        QFETCH(QStringList, entries);
        // Window3 keeps its URLs in column 1, Window2 its addresses in column 2; the other table
        // is the one this window does not read.
        ListWindow* list = pellweb ? static_cast<ListWindow*>(Window3::instance()) : window;
        const int column = pellweb ? 1 : 2;
        const ListDocument::Table other =
            pellweb ? ListDocument::emailTable() : ListDocument::urlTable();
        const QString path = newPath();
        SqlDatabase connection;
        // The document holds one "kept" record, only in the other window's table.
        QCOMPARE(ListDocument::save(path, other, {QStringLiteral("kept")}, connection),
                 ListDocument::SaveStatus::Saved);
        // Runs when the slot ends, passing or failing, so neither window keeps this document or
        // its rows for later slots.
        auto forget = qScopeGuard([list] {
            list->_FileNew_Action();
            list->documentFile.clear();
        });

        list->_FileNew_Action();
        fillList(list->list, column, {QStringLiteral("unsaved")});
        dialogs.nextAnswer = path;
        // The open shows the message, empties the list and still takes the path as its document.
        list->_FileOpen_Action();
        QCOMPARE(messages.texts, QStringList{message});
        QCOMPARE(list->list->ListCount(), 0);
        QCOMPARE(list->documentFile, path);

        fillList(list->list, column, entries);
        // The save puts the entries beside the "kept" record; the reopen uses the same scripted
        // answer.
        list->_FileSave_Action();
        list->_FileNew_Action();
        list->_FileOpen_Action();
        // messages is not cleared, so the single message shows the second open, which found rows,
        // added none.
        QCOMPARE(messages.texts, QStringList{message});
        QStringList shown;
        for (int i = 0; i < list->list->ListCount(); ++i)
            shown << list->list->Cell(i, column);
        QCOMPARE(shown, entries);
        // The other table still has its one "kept" record after the save.
        const ListDocument::ReadResult kept = ListDocument::read(path, other);
        QCOMPARE(kept.records.size(), 1);
        QCOMPARE(kept.records.first().first(), QStringLiteral("kept"));
    }

    void openingTakesOnlyTheFirstField() {
        const QString path = newPath();
        // One Email record with six fields: the address, three more texts and "1" and "0".
        QVERIFY(craftDocument(path, QStringList(), std::nullopt,
                              {QStringLiteral("INSERT INTO Email VALUES ('a@b.test', 'r1', "
                                              "'r2', 'r3', '1', '0')")}));
        dialogs.nextAnswer = path;
        window->_FileOpen_Action();
        // Only the first field reaches the address column; cells 4 and 5 of the shown list stay
        // empty, while the hidden ListboxA0 gets "1" in its cell 4.
        QCOMPARE(addressesOf(window->ListboxA1), QStringList{QStringLiteral("a@b.test")});
        QCOMPARE(window->ListboxA1->Cell(0, 4), QString());
        QCOMPARE(window->ListboxA1->Cell(0, 5), QString());
        QCOMPARE(window->ListboxA0->Cell(0, 4), QStringLiteral("1"));
    }

    void progressWindow() {
        // With the window at (300, 200) the 418 x 64 progress window must open at (381, 140): 81
        // to the right and 60 higher.
        window->move(300, 200);
        QPointer<ProgressWindow> progress = ProgressBar2a();
        QCOMPARE(progress->objectName(), QStringLiteral("ProgressBar2a"));
        QCOMPARE(progress->size(), QSize(418, 64));
        QCOMPARE(progress->pos(), QPoint(381, 140));
        QCOMPARE(progress->StaticText1->text(), QStringLiteral("Please wait..."));
        QCOMPARE(progress->Timer1->interval(), 250);
        QVERIFY(!progress->isModal());
        // The maximum is 4, and itr1 = 2 stands for the progress so far.
        progress->MaxField1->setText(QStringLiteral("4"));
        window->itr1 = 2;
        window->TimerA2->start();
        // The window's handler runs before the progress window's, and after one round the bar
        // shows 2 of 4 and TimerA2 keeps running.
        window->TimerA2_Action();
        progress->Timer1_Action();
        QCOMPARE(progress->ProgressBar1->value(), 2);
        QCOMPARE(progress->ProgressBar1->maximum(), 4);
        QVERIFY(window->TimerA2->isActive());
        // At itr1 = 4, equal to the maximum, TimerA2 stops and the progress window closes itself;
        // the QPointer becomes null once it is deleted.
        window->itr1 = 4;
        window->TimerA2_Action();
        progress->Timer1_Action();
        QVERIFY(!window->TimerA2->isActive());
        QTRY_VERIFY(!progress);
    }
};

PELLWICK_STARTUP_TEST_MAIN(TestListWindow)

#include "test_list_window.moc"
