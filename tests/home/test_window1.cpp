/*
 * Qt Test suite for the home window: initTestCase takes the window from Window1::instance() and
 * opens it, then each test reads or drives that same window. The tests cover its fixed size and
 * title, which controls start visible and enabled, the segmented control's clicks, Tab and key
 * handling in the entries, moving the two group boxes in and out of view, right clicks on the menu
 * bar and toolbar, and how PopulateListBox fills a ListBox from a RecordList. Tests that change
 * shared state, such as the selected segment or a list's sorted column, set it back before they
 * end.
 */
#include "support/AppTestMain.h"

#include "home/Window1.h"
#include "widgets/Canvas.h"
#include "widgets/ListBox.h"
#include "widgets/MenuBar1.h"
#include "widgets/RecordSource.h"
#include "widgets/SegmentedControl.h"
#include "widgets/Toolbar1.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Maps the control's top-left corner into the coordinates of w->content, through any group box in
// between, so positions are compared within the content area below the menu bar and toolbar.
QPoint at(Window1* w, QWidget* control) {
    return control->mapTo(w->content, QPoint(0, 0));
}

// Collects cells 0 to columns-1 of one row in column order, so a whole row can be checked with a
// single QCOMPARE.
QStringList rowCells(ListBox* list, int row, int columns) {
    QStringList cells;
    for (int c = 0; c < columns; ++c)
        cells << list->Cell(row, c);
    return cells;
}

} // namespace

class TestWindow1 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        window = Window1::instance();
        // Built with no segment selected; opening selects "Email".
        QVERIFY(!window->SegmentedControl1->isSelected(0));
        QVERIFY(!window->SegmentedControl1->isSelected(1));
        // Event_Open has to come first, because qWaitForWindowExposed fails if the window is not
        // shown within its timeout.
        window->Event_Open();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void theContentAreaIsFixedBelowMenuAndToolbar() {
        QCOMPARE(window->content->size(), QSize(580, 420));
        // Equal minimum and maximum sizes mean the window cannot be resized, and its 580 width
        // matches the content area.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(window->width(), 580);
        QVERIFY(window->content->y() > 0);
        QCOMPARE(window->windowTitle(), QStringLiteral("Pellwick"));
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    }

    void initialStatesAreAsBuilt() {
        QVERIFY(!window->ResultAreaA1->isVisible());
        QVERIFY(!window->PrefButton1->isVisible());
        QVERIFY(!window->Listbox4->isVisible());
        QVERIFY(window->Label2->isVisible());
        QVERIFY(window->Label3->isVisible());
        QVERIFY(!window->ClearButtonA1->isEnabled());
        QVERIFY(!window->ClearButtonB1->isEnabled());
        QVERIFY(!window->CheckBoxA1->isEnabled());
        QVERIFY(window->GoButtonA1->isEnabled() && window->GoButtonB1->isEnabled());
        for (QTimer* timer : {window->Timer1, window->Timer2, window->Timer3}) {
            QVERIFY(timer->isActive());
            QCOMPARE(timer->interval(), 500);
        }
        QVERIFY(window->SegmentedControl1->isSelected(0));
        QCOMPARE(window->Label2->palette().color(QPalette::WindowText), QColor(0xCC, 0, 0));
    }

    void segmentedControlFitsItsSegments() {
        QCOMPARE(window->SegmentedControl1->segmentCount(), 2);
        QCOMPARE(window->SegmentedControl1->segment(0)->text(), QStringLiteral("Email"));
        QCOMPARE(window->SegmentedControl1->size(), QSize(120, 24));
        QSignalSpy spy(window->SegmentedControl1, &SegmentedControl::Action);
        QTest::mouseClick(window->SegmentedControl1->segment(1), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 1);
        QVERIFY(window->SegmentedControl1->isSelected(1));
        QVERIFY(!window->SegmentedControl1->isSelected(0));
        // Puts segment 0 back, so the tests after this one see the window as it was opened.
        window->SegmentedControl1->setSelected(0);
    }

    void onlyTheEntriesTakeTab() {
        // QApplication::focusWidget only follows focus inside the active window, so the window is
        // activated and awaited before any key is sent.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->aAddressField1->setFocus();
        QTest::keyClick(window->aAddressField1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->aAddressField2);
        QTest::keyClick(window->aAddressField2, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->aAddressField1);
        // The second entry is a plain-text edit, so an empty text shows that Tab moved the focus
        // on rather than being typed into the entry.
        QCOMPARE(window->aAddressField2->toPlainText(), QString());
    }

    void returnAndEscapePushNoButton() {
        QSignalSpy verify(window->GoButtonA1, &QPushButton::clicked);
        QSignalSpy preset(window->DefaultButtonA1, &QPushButton::clicked);
        window->aAddressField1->setFocus();
        QTest::keyClick(window->aAddressField1, Qt::Key_Return);
        QTest::keyClick(window->aAddressField1, Qt::Key_Escape);
        // The sum is zero only if neither the Verify button nor the default button emitted
        // clicked.
        QCOMPARE(verify.count() + preset.count(), 0);
    }

    void showingAPaneMovesItsControlsAlong() {
        // Pane B at x 20 is in view and pane A at x 620 lies past the 580-wide content. Child
        // controls move with their box: aAddressField2 sits at 60,20 inside B, which gives 80,75.
        window->GroupBoxB1->move(20, 55);
        window->GroupBoxA1->move(620, 55);
        QCOMPARE(at(window, window->aAddressField2), QPoint(80, 75));
        QCOMPARE(at(window, window->GoButtonB1), QPoint(432, 225));
        QCOMPARE(at(window, window->ValidateCanvasB1), QPoint(518, 75));
        // Every descendant of A must lie at x 620 or more, outside the content area; the object
        // name identifies any control that fails.
        for (QWidget* control : window->GroupBoxA1->findChildren<QWidget*>())
            QVERIFY2(at(window, control).x() >= 620, qPrintable(control->objectName()));
        // Swapping back: aAddressField1 is at 130,20 inside A, so it lands at 150,75, while
        // aAddressField2 moves to 620+60 = 680.
        window->GroupBoxA1->move(20, 55);
        window->GroupBoxB1->move(620, 55);
        QCOMPARE(at(window, window->aAddressField1), QPoint(150, 75));
        QCOMPARE(at(window, window->aAddressField2), QPoint(680, 75));
    }

    void rightClicksOfferNoWayToHideTheToolbar_data() {
        QTest::addColumn<bool>("onMenuBar");
        QTest::newRow("menu bar") << true;
        QTest::newRow("toolbar") << false;
    }
    void rightClicksOfferNoWayToHideTheToolbar() {
        QFETCH(bool, onMenuBar);
        // Both sides are cast to QWidget* so the conditional has a single type; the result is
        // checked for null on the next line.
        QWidget* target = onMenuBar ? static_cast<QWidget*>(MenuBar1::of(window))
                                    : static_cast<QWidget*>(window->Toolbar1);
        QVERIFY(target);
        // A menu may pop up while the click is handled or right after it: record and close it.
        QString popped;
        auto closePopup = [&popped] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popped = popup->metaObject()->className();
                popup->close();
            }
        };
        QTimer closer;
        closer.setSingleShot(true);
        connect(&closer, &QTimer::timeout, this, closePopup);
        // If a menu's own event loop blocks sendEvent, this 50 ms timer fires inside that loop and
        // closes the menu; the direct call below catches a menu that appears after sendEvent
        // returns.
        closer.start(50);
        // The point is 5 px in from the right edge and halfway down, in the target's own
        // coordinates, with its global position given for the event.
        const QPoint inside(target->width() - 5, target->height() / 2);
        QContextMenuEvent click(QContextMenuEvent::Mouse, inside, target->mapToGlobal(inside));
        QApplication::sendEvent(target, &click);
        closePopup();
        QCOMPARE(popped, QString());
        QVERIFY(window->Toolbar1->isVisible());
    }

    void populateWithoutRecordSetEmptiesTheList() {
        ListBox list;
        list.AddRow(QStringLiteral("old"));
        // With a null record set, the call returns false and still removes the old row.
        QVERIFY(!window->PopulateListBox(&list, nullptr));
        QCOMPARE(list.ListCount(), 0);
    }

    void populateWithNoRowsLeavesTheListEmpty() {
        ListBox list;
        list.AddRow(QStringLiteral("old"));
        // An empty record list counts as success, yet leaves no rows.
        RecordList none({});
        QVERIFY(window->PopulateListBox(&list, &none));
        QCOMPARE(list.ListCount(), 0);
    }

    void populateFillsEveryField_data() {
        QTest::addColumn<int>("sortColumn");
        QTest::addColumn<QStringList>("firstColumn");
        QTest::newRow("unsorted keeps record order") << -1 << QStringList{"c@x", "a@x", "b@x"};
        QTest::newRow("sorted by the first column") << 0 << QStringList{"a@x", "b@x", "c@x"};
    }
    void populateFillsEveryField() {
        QFETCH(int, sortColumn);
        QFETCH(QStringList, firstColumn);
        ListBox* list = window->Listbox4;
        list->setSortedColumn(sortColumn);
        RecordList rows({{"c@x", "1", "2", "3", "4", "5"},
                         {"a@x", "", "", "", "", "z"},
                         {"b@x", "6", "7", "8", "9", "0"}});
        QVERIFY(window->PopulateListBox(list, &rows));
        QCOMPARE(list->ListCount(), 3);
        QStringList first;
        for (int r = 0; r < 3; ++r)
            first << list->Cell(r, 0);
        QCOMPARE(first, firstColumn);
        // The index of the c@x row is 0 when unsorted and 2 when sorted; all six of its fields
        // must arrive in order.
        const int c = int(firstColumn.indexOf(QStringLiteral("c@x")));
        QCOMPARE(rowCells(list, c, 6), (QStringList{"c@x", "1", "2", "3", "4", "5"}));
        // Turns sorting off again, because Listbox4 belongs to the shared window.
        list->setSortedColumn(-1);
    }

private:
    // Set once in initTestCase and used by every test.
    Window1* window = nullptr;
};

PELLWICK_APP_TEST_MAIN(TestWindow1)
#include "test_window1.moc"
