// The Home window's live validation, panes, buttons, window switching and menu commands,
// with the Preferences window holding the live settings as at a real start.
#include "app/App.h"
#include "home/Window1.h"
#include "preferences/WindowP.h"
#include "support/AddressRules.h"
#include "support/AppTestMain.h"
#include "support/HomeWindowTest.h"
#include "widgets/Canvas.h"
#include "widgets/MainWindows.h"
#include "widgets/Marks.h"
#include "widgets/MenuBar1.h"
#include "widgets/Module1.h"
#include "widgets/SegmentedControl.h"
#include "widgets/Toolbar1.h"
#include "widgets/WebAddresses.h"

#include "fixtures/HttpFixture.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Registers Mark with the meta-type system so values of it can be held in a QVariant.
Q_DECLARE_METATYPE(Mark)

// Catches every web page the application opens, instead of a browser.
class PageCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to open, in order; init empties it so each test sees only its own pages.
    QList<QUrl> pages;
public slots:
    // Called by name through QDesktopServices::setUrlHandler for each http or https address the
    // application opens.
    void open(const QUrl& url) { pages << url; }
};

class TestHomeWindow : public QObject {
    Q_OBJECT

private:
    Window1* window = nullptr;
    WindowP* prefs = nullptr;
    // Held by value so it lives as long as the test object that installs it as a URL handler.
    PageCatcher catcher;

    // Runs the three timer actions at once instead of waiting for the timers: Timer1 validates the
    // address, Timer2 the URL, Timer3 sets the Clear buttons.
    void tick() {
        window->Timer1_Action();
        window->Timer2_Action();
        window->Timer3_Action();
    }

    // Segment 0 shows the e-mail pane and segment 1 the URL pane.
    void showPane(int segment) {
        QTest::mouseClick(window->SegmentedControl1->segment(segment), Qt::LeftButton);
    }

private slots:
    void initTestCase() {
        QVERIFY(openHomeWindow(window));
        prefs = WindowP::instance();
        // From here on, opening any http or https page lands in catcher.pages instead of starting
        // a browser.
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    }

    void cleanupTestCase() {
        // The handlers are removed before the catcher they point at goes away with the test
        // object.
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    // Each test starts from both address rules off, since "0" disables a rule, with the e-mail
    // pane in front and the window shown again after tests that hide it.
    void init() {
        catcher.pages.clear();
        setAddressRules(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"));
        showPane(0);
        window->show();
    }

    void openingFillsTheWindow() {
        prefs->DefaultFieldB1->setText(QStringLiteral("  me@home.test  "));
        prefs->DefaultFieldB2->setPlainText(QStringLiteral(" http://site.test/ \n"));
        window->move(123, 45);
        window->SegmentedControl1->setSelected(1);
        // Opening trims the default address and URL, moves the pane back to 0 and records the
        // window position in both Module1 and the window fields.
        window->Event_Open();
        QCOMPARE(window->windowTitle(), QStringLiteral("Pellwick"));
        QVERIFY(window->Toolbar1->isVisible());
        QCOMPARE(QPoint(Module1::WindowLeft, Module1::WindowTop), window->pos());
        QCOMPARE(QPoint(window->LeftField1, window->TopField1), window->pos());
        QVERIFY(window->SegmentedControl1->isSelected(0));
        QCOMPARE(window->aAddressField1->text(), QStringLiteral("me@home.test"));
        QCOMPARE(window->aAddressField2->toPlainText(), QStringLiteral("http://site.test/"));
    }

    void addressValidation_data() {
        QTest::addColumn<QString>("minimumFlag");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("blankFlag");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("minimumWarning");
        QTest::addColumn<bool>("blankWarning");
        // The rules themselves are tested with IsValidAddress; these rows show that the
        // window reads them from the Preferences window and wires mark, button and warnings.
        QTest::newRow("valid") << "1"
                               << "5"
                               << "0"
                               << "abcde@x.test" << true << false << false;
        QTest::newRow("too short") << "1"
                                   << "5"
                                   << "0"
                                   << "abcd@x.test" << false << true << false;
        // "a b" is 3 characters, short of 5, and has a blank before the @, so both warnings show
        // and the address is invalid.
        QTest::newRow("too short, blank before @") << "1"
                                                   << "5"
                                                   << "1"
                                                   << "a b@x.test" << false << true << true;
    }

    void addressValidation() {
        QFETCH(QString, minimumFlag);
        QFETCH(QString, minimum);
        QFETCH(QString, blankFlag);
        QFETCH(QString, address);
        QFETCH(bool, valid);
        setAddressRules(minimumFlag, minimum, blankFlag);
        window->aAddressField1->clear();
        QTest::keyClicks(window->aAddressField1, address);
        // The URL pane in view changes nothing of the e-mail warnings.
        showPane(1);
        window->Timer1_Action();

        QCOMPARE(shownMark(window->ValidateCanvasA1), valid ? Mark::Okay : Mark::NotOkay);
        QCOMPARE(window->GoButtonA1->isEnabled(), valid);
        QCOMPARE(window->CheckBoxA1->isEnabled(), valid);
        QCOMPARE(window->ReadyField1a, valid);
        QTEST(!window->Label2->isHidden(), "minimumWarning");
        QTEST(!window->Label3->isHidden(), "blankWarning");
        // Unlike the URL mark, the address mark never carries a tooltip, valid or not.
        QCOMPARE(window->ValidateCanvasA1->toolTip(), QString());
    }

    void urlValidation_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << "http://a.bcd" << true;
        // Eleven characters, under the length IsValidURL needs.
        QTest::newRow("invalid") << "http://a.bc" << false;
    }

    void urlValidation() {
        QFETCH(QString, url);
        QFETCH(bool, valid);
        window->aAddressField2->setPlainText(url);
        window->Timer2_Action();
        QCOMPARE(shownMark(window->ValidateCanvasB1), valid ? Mark::Okay : Mark::NotOkay);
        QCOMPARE(window->ValidateCanvasB1->toolTip(),
                 valid ? QString() : QStringLiteral("The specified URL is invalid"));
        QCOMPARE(window->GoButtonB1->isEnabled(), valid);
        QCOMPARE(window->ReadyField1b, valid);
    }

    void clearButtonsFollowTheirEntries() {
        // A single blank still counts as content: Clear for the address is enabled, while the
        // emptied URL field disables its own.
        window->aAddressField1->setText(QStringLiteral(" "));
        window->aAddressField2->clear();
        window->Timer3_Action();
        QVERIFY(window->ClearButtonA1->isEnabled());
        QVERIFY(!window->ClearButtonB1->isEnabled());
    }

    void whoisBoxShowsAndParksTheText() {
        window->aAddressField1->setText(QStringLiteral("a@x.test"));
        tick();
        QTest::mouseClick(window->CheckBoxA1, Qt::LeftButton);
        QVERIFY(window->CheckBoxA1->isChecked());
        QVERIFY(window->ResultAreaA1->isVisible());
        // 235 is where the shown result area sits; 520 below is where it is parked when hidden.
        QCOMPARE(window->ResultAreaA1->y(), 235);

        // The URL pane parks the text and unticks the box; coming back does not tick it.
        showPane(1);
        // Switching panes swaps the group boxes between x 20, in view, and x 620, out of view.
        QCOMPARE(window->GroupBoxB1->x(), 20);
        QCOMPARE(window->GroupBoxA1->x(), 620);
        QVERIFY(!window->CheckBoxA1->isChecked());
        QVERIFY(window->ResultAreaA1->isHidden());
        QCOMPARE(window->ResultAreaA1->y(), 520);
        showPane(0);
        QCOMPARE(window->GroupBoxA1->x(), 20);
        QCOMPARE(window->GroupBoxB1->x(), 620);
        QVERIFY(!window->CheckBoxA1->isChecked());
        QVERIFY(window->ResultAreaA1->isHidden());
    }

    void anInvalidAddressUnticksTheBox() {
        window->aAddressField1->setText(QStringLiteral("a@x.test"));
        tick();
        QTest::mouseClick(window->CheckBoxA1, Qt::LeftButton);
        QVERIFY(window->ResultAreaA1->isVisible());
        setAddressRules(QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("0"));
        tick();
        QVERIFY(!window->CheckBoxA1->isChecked());
        QVERIFY(!window->CheckBoxA1->isEnabled());
        QVERIFY(window->ResultAreaA1->isHidden());
        QCOMPARE(window->ResultAreaA1->y(), 520);
    }

    void clearEmptiesTheEntryOnly() {
        window->aAddressField1->setText(QStringLiteral("a@x.test"));
        window->LabelA2->setText(QStringLiteral("verdict"));
        tick();
        QTest::mouseClick(window->ClearButtonA1, Qt::LeftButton);
        QCOMPARE(window->aAddressField1->text(), QString());
        // Clear empties the entry but leaves an earlier verdict in its label.
        QCOMPARE(window->LabelA2->text(), QStringLiteral("verdict"));
        showPane(1);
        window->aAddressField2->setPlainText(QStringLiteral("http://x.test"));
        tick();
        QTest::mouseClick(window->ClearButtonB1, Qt::LeftButton);
        QCOMPARE(window->aAddressField2->toPlainText(), QString());
    }

    void defaultTakesThePreferencesValueTrimmed() {
        prefs->DefaultFieldB1->setText(QStringLiteral("  who@where.test "));
        QTest::mouseClick(window->DefaultButtonA1, Qt::LeftButton);
        QCOMPARE(window->aAddressField1->text(), QStringLiteral("who@where.test"));
        prefs->DefaultFieldB1->clear();
        QTest::mouseClick(window->DefaultButtonA1, Qt::LeftButton);
        // An empty default empties the entry too.
        QCOMPARE(window->aAddressField1->text(), QString());
        showPane(1);
        prefs->DefaultFieldB2->setPlainText(QStringLiteral("\n http://default.test \n"));
        QTest::mouseClick(window->DefaultButtonB1, Qt::LeftButton);
        QCOMPARE(window->aAddressField2->toPlainText(), QStringLiteral("http://default.test"));
    }

    void contextClickPopsUpTheEditMenu() {
        for (QWidget* field :
             {static_cast<QWidget*>(window->aAddressField1), window->aAddressField2->viewport()}) {
            QString popped;
            // Armed before the event is sent: this timer finds the popup and closes it, so popped
            // holds its name only if the popup was open while events ran.
            QTimer::singleShot(50, this, [&popped] {
                if (QWidget* popup = QApplication::activePopupWidget()) {
                    popped = popup->objectName();
                    popup->close();
                }
            });
            QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    field->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(field, &click);
            QCOMPARE(popped, QStringLiteral("EditMenu"));
            QVERIFY(click.isAccepted());
        }
    }

    void webPages_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("page");
        QTest::newRow("guide") << "HelpGuide" << WebAddresses::guide;
        QTest::newRow("support") << "HelpSupport" << WebAddresses::support;
        QTest::newRow("web") << "HelpWeb" << WebAddresses::product;
        QTest::newRow("history") << "HelpHistory" << WebAddresses::history;
    }

    void webPages() {
        QFETCH(QString, item);
        QFETCH(QString, page);
        MenuBar1::of(window)->dispatch(item);
        // Exactly one page, the one mapped to the item, since init emptied the list.
        QCOMPARE(catcher.pages, QList<QUrl>{QUrl(page)});
    }

    void linkLabelOpensTheDevelopersSite() {
        QTest::mouseClick(window->StaticText1, Qt::LeftButton);
        QCOMPARE(catcher.pages, QList<QUrl>{QUrl(QString::fromLatin1(WebAddresses::developer))});
    }

    void menuItemStates_data() {
        QTest::addColumn<int>("pane");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("verify");
        QTest::newRow("e-mail pane, valid") << 0 << "a@x.test"
                                            << "" << true;
        QTest::newRow("e-mail pane, invalid") << 0 << "a"
                                              << "http://x.test.test" << false;
        QTest::newRow("URL pane, valid") << 1 << "a"
                                         << "http://x.test.test" << true;
        QTest::newRow("URL pane, invalid") << 1 << "a@x.test"
                                           << "" << false;
    }

    void menuItemStates() {
        QFETCH(int, pane);
        setAddressRules(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"));
        QFETCH(QString, address);
        window->aAddressField1->setText(address);
        QFETCH(QString, url);
        window->aAddressField2->setPlainText(url);
        tick();
        showPane(pane);
        const QHash<QString, bool> states = window->menuItemStates();
        QTEST(states.value(QStringLiteral("AddressVerify")), "verify");
        for (const char* on : {"HelpAbout", "HelpGuide", "HelpPrefs", "HelpSupport", "HelpWeb",
                               "HelpHistory", "FileOpen", "FileQuit"})
            QVERIFY2(states.value(QString::fromLatin1(on)), on);
        for (const char* off : {"FileNew", "FileSave", "FileSaveAs"})
            QVERIFY2(!states.value(QString::fromLatin1(off), true), off);
        // 1 + 8 + 3 = 12, so no item beyond those checked is reported.
        QCOMPARE(states.size(), 12);
        // The bar takes these states at its next update.
        MenuBar1* bar = MenuBar1::of(window);
        // The bar reads the states only when updated, so the loop below compares its items after
        // this call.
        bar->updateMenus();
        for (auto it = states.cbegin(); it != states.cend(); ++it)
            QVERIFY2(bar->item(it.key())->isEnabled() == it.value(), qPrintable(it.key()));
    }

    void verifyAddressPushesThePaneInView() {
        HttpFixture http;
        QVERIFY(http.isRunning());
        // Proxy settings are cleared so the check goes to the closed port itself, which is
        // reported as no connection.
        http.clearProxy();
        const QString url =
            QStringLiteral("http://127.0.0.1:%1/page.html").arg(HttpFixture::closedPort());
        window->aAddressField1->setText(QStringLiteral("a@x.test"));
        window->aAddressField2->setPlainText(url);
        window->LabelA2->setText(QStringLiteral("untouched"));
        window->LabelB2->clear();
        tick();
        showPane(1);
        // With the URL pane in view the menu command runs the URL check and leaves the e-mail
        // label alone.
        MenuBar1::of(window)->dispatch(QStringLiteral("AddressVerify"));
        QVERIFY(checkEnds(window));
        QCOMPARE(window->LabelB2->text(), QStringLiteral("There is no Internet connection"));
        QCOMPARE(window->LabelA2->text(), QStringLiteral("untouched"));

        // The e-mail pane with an invalid address: nothing runs.
        setAddressRules(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"));
        window->aAddressField1->setText(QStringLiteral("invalid"));
        tick();
        showPane(0);
        MenuBar1::of(window)->dispatch(QStringLiteral("AddressVerify"));
        QVERIFY(!window->checkInProgress());
        QCOMPARE(window->LabelA2->text(), QStringLiteral("untouched"));
        // Neither Verify sent anything to the fixture: the first went to the closed port, the
        // second never started.
        QCOMPARE(http.requests(), QStringList());
    }

    void preferencesOpenWhereTheHomeWindowOpened() {
        window->move(200, 150);
        window->Event_Open();
        window->move(260, 170);
        MenuBar1::of(window)->dispatch(QStringLiteral("HelpPrefs"));
        QVERIFY(window->isHidden());
        QVERIFY(prefs->isVisible());
        // The Preferences window takes the position recorded at opening, 200,150, not the later
        // move to 260,170.
        QCOMPARE(prefs->pos(), QPoint(200, 150));
        prefs->hide();
        window->show();

        window->Toolbar1->ToolItemPreferences->trigger();
        QVERIFY(window->isHidden());
        QVERIFY(prefs->isVisible());
        prefs->hide();
        window->show();
    }

    void aboutHidesTheHomeWindow() {
        MenuBar1::of(window)->dispatch(QStringLiteral("HelpAbout"));
        QVERIFY(window->isHidden());
        // The first top-level widget is a fallback, so a missing About window fails the comparison
        // below instead of leaving a null pointer.
        auto* about = QApplication::topLevelWidgets().value(0);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("AboutWindow"))
                about = w;
        }
        QCOMPARE(about->objectName(), QStringLiteral("AboutWindow"));
        QVERIFY(about->isVisible());
        about->close();
        // Closing About brings the Home window back.
        QVERIFY(window->isVisible());
    }

    void movingRecordsThePosition() {
        window->move(-40, 30);
        // The position reaches the fields through the window's move event, so the comparison is
        // retried until it has arrived.
        QTRY_COMPARE(QPoint(window->LeftField1, window->TopField1), QPoint(-40, 30));
    }

    void toolbarSwitchesToAListWindow() {
        // Without the list window the item does nothing.
        window->Toolbar1->ToolItemPellmail->trigger();
        QVERIFY(window->isVisible());
        // With nothing registered the item neither hides the window nor stops its timers.
        QVERIFY(window->Timer1->isActive() && window->Timer2->isActive());

        QWidget list;
        int built = 0;
        // The factory returns the local widget and counts its calls, so the switch below must
        // build it exactly once.
        MainWindows::registerWindow(MainWindows::Kind::Pellmail, [&list, &built] {
            ++built;
            return &list;
        });
        window->move(150, 90);
        window->aAddressField1->setText(QStringLiteral("a@x.test"));
        setAddressRules(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"));
        tick();
        window->Toolbar1->ToolItemPellmail->trigger();
        QCOMPARE(built, 1);
        QVERIFY(list.isVisible());
        QVERIFY(window->isHidden());
        QCOMPARE(list.pos(), QPoint(150, 90));
        // Switching away stops the address and URL validation timers but leaves Timer3 running for
        // the Clear buttons.
        QVERIFY(!window->Timer1->isActive() && !window->Timer2->isActive());
        QVERIFY(window->Timer3->isActive());

        // The list window moves and gives the screen back.
        list.move(310, 220);
        // While the Home window is hidden, the list window's position is what gets recorded in its
        // fields.
        RecordWindowPosition(&list);
        QCOMPARE(QPoint(window->LeftField1, window->TopField1), QPoint(310, 220));
        SwitchToWindow(&list, window);
        QCOMPARE(window->pos(), QPoint(310, 220));
        QVERIFY(list.isHidden());

        // The validation stays as it was left; Clear still follows the entry.
        QTest::mouseClick(window->ClearButtonA1, Qt::LeftButton);
        // Only the running Timer3 disables Clear, so this waits for its next tick.
        QTRY_VERIFY_WITH_TIMEOUT(!window->ClearButtonA1->isEnabled(), 5000);
        // Go keeps the enabled state from before the switch although the entry is now empty.
        QVERIFY(window->GoButtonA1->isEnabled());
        QVERIFY(window->ReadyField1a);
        // The factory captures local variables by reference, so it is removed before they go out
        // of scope.
        MainWindows::registerWindow(MainWindows::Kind::Pellmail, nullptr);
    }
};

PELLWICK_STARTUP_TEST_MAIN(TestHomeWindow)

#include "test_home_window.moc"
