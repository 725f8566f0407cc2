/*
 * Drives the Preferences window (WindowP) through Qt Test the way a user would: it ticks boxes,
 * clicks arrows and buttons, and then reads back what the window shows and what reaches the
 * settings database. initTestCase opens the app once and shows the singleton window, and every
 * later slot runs against that same window in declaration order. Most slots therefore put their
 * controls back afterwards (unticking boxes, hiding the home window and reshowing w), so the next
 * slot starts from the same state. Recording fakes capture messages, desktop requests and file
 * dialogs instead of acting on them. The final slot drops the Prefs table, so it has to stay last.
 */
#include "app/App.h"
#include "app/MainWindowRegistration.h"
#include "home/Window1.h"
#include "preferences/LiveSettings.h"
#include "preferences/UpDownArrows.h"
#include "preferences/WindowP.h"
#include "store/BuiltInKeys.h"
#include "store/SettingsFiles.h"
#include "support/AppTestMain.h"
#include "support/ReadOnlyFile.h"
#include "support/SeamFakes.h"
#include "widgets/Canvas.h"
#include "widgets/Marks.h"
#include "widgets/Pictures.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <optional>

namespace {

// Reads the single Prefs row through the open settings connection myDB1. When readPrefs yields no
// value, it returns a one-element placeholder list, so a missing row shows up distinctly in a
// comparison instead of looking like an empty list.
QStringList storedPrefs() {
    const auto row = SettingsFiles::readPrefs(App::instance()->myDB1);
    return row ? *row : QStringList{QStringLiteral("no row")};
}

// The five ways closeWhenTheSettingsCannotBeStored makes saving fail. The data column is typed
// int, so each value is stored as int and cast back in both switches.
enum class Failure { Locked, ReadOnly, ProtectedWhileOpen, Full, NoRow };

// What the next run would find at the moment it is started.
class SnapshotDesktop final : public Desktop {
public:
    // Registers itself as the Desktop instance on construction and unregisters on destruction, so
    // it only intercepts calls made while the test that creates it is running.
    SnapshotDesktop() { Desktop::setInstance(this); }
    ~SnapshotDesktop() override { Desktop::setInstance(nullptr); }
    bool openUrl(const QUrl&) override { return true; }
    bool openFolder(const QString&) override { return true; }
    bool revealItem(const QString&) override { return true; }
    // Samples the state the next run would see at the moment a restart is requested. It counts the
    // call, records whether either connection is still open, then opens Preferences2 and
    // Preferences1 afresh in Existing mode and reads the prefs row and the stored location. The
    // location parts are joined with '|', so left -35 and top 77 become "-35|77". If a file cannot
    // be opened or has no row, the matching field stays empty.
    bool restartApplication(const QStringList&) override {
        ++restarts;
        App* app = App::instance();
        connectionsOpen = app->myDB0.isOpen() || app->myDB1.isOpen();
        SqlDatabase db;
        const QByteArray key = BuiltInKeys::settingsKey();
        if (db.open(app->dFdr.filePath(QStringLiteral("Preferences2")), key,
                    SqlDatabase::OpenMode::Existing))
            prefs = SettingsFiles::readPrefs(db).value_or(QStringList());
        if (db.open(app->dFdr.filePath(QStringLiteral("Preferences1")), key,
                    SqlDatabase::OpenMode::Existing))
            location =
                SettingsFiles::readLocation(db).value_or(QStringList()).join(QLatin1Char('|'));
        return true;
    }
    int restarts = 0;
    // Starts true, so the check for closed connections can only pass after a restart has actually
    // sampled them.
    bool connectionsOpen = true;
    QStringList prefs;
    QString location;
};
} // namespace

class TestWindowP : public QObject {
    Q_OBJECT

private:
    // Set once in initTestCase to the window singleton and shared by every slot.
    WindowP* w = nullptr;

    // Clicks only when the state differs, since each click toggles the box. The click lands 8
    // pixels in from the left at mid-height instead of at the widget's centre. The QCOMPARE
    // confirms the toggle happened; when it fails, it returns from this helper only, but the slot
    // is still recorded as failed.
    void setTicked(QCheckBox* box, bool ticked) {
        if (box->isChecked() != ticked)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QCOMPARE(box->isChecked(), ticked);
    }

private slots:
    // RecordingMessages captures anything shown while the app opens, and the test expects nothing.
    // The window starts hidden; waiting until it is exposed makes the later visibility and
    // geometry checks meaningful.
    void initTestCase() {
        RecordingMessages messages;
        RegisterMainWindows();
        QVERIFY(App::instance()->Event_Open());
        QCOMPARE(messages.texts, QStringList());
        w = WindowP::instance();
        QVERIFY(w->isHidden());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }

    // The Tab key moves among none of the window's controls.
    void noControlTakesTab() {
        // Only direct children of the central widget and of GroupBox4 are inspected. Any policy
        // that includes the TabFocus bit fails, which covers StrongFocus as well.
        for (QWidget* parent : {w->centralWidget(), static_cast<QWidget*>(w->GroupBox4)}) {
            for (QWidget* control : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                QVERIFY2(!(control->focusPolicy() & Qt::TabFocus),
                         qPrintable(control->objectName()));
        }
    }

    // Every caption is read in full: none runs past the edge of its control.
    void captionsFit_data() {
        // Each row name doubles as the object name looked up in captionsFit.
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"CheckBoxA1", "CheckBoxA2", "CheckBoxA3", "StaticText7", "StaticText2", "LabelB1",
              "CheckBoxB1", "LabelB2", "CheckBoxB2", "Label01"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void captionsFit() {
        QFETCH(QString, name);
        auto* control = w->findChild<QWidget*>(name);
        QVERIFY(control);
        // Text is measured with the control's own font. Labels are compared against their contents
        // rect after trimming. Check boxes are compared against the text area the style reserves
        // beside the indicator, computed from an option initialised the way the box paints itself.
        const QFontMetrics metrics(control->font());
        if (auto* label = qobject_cast<QLabel*>(control)) {
            QVERIFY2(metrics.horizontalAdvance(label->text().trimmed()) <=
                         label->contentsRect().width(),
                     qPrintable(label->text()));
        } else {
            auto* box = qobject_cast<QCheckBox*>(control);
            QVERIFY(box);
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            const QRect text =
                box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            QVERIFY2(metrics.horizontalAdvance(box->text()) <= text.width(),
                     qPrintable(box->text()));
        }
    }

    // Expects a fixed 680 by 480 central area and no close button, so CloseButton1 is the only way
    // out. It also checks the three tab captions in order and the disabled display fields.
    void windowAndTabs() {
        QCOMPARE(w->windowTitle(), QStringLiteral("Preferences"));
        QCOMPARE(w->centralWidget()->size(), QSize(680, 480));
        QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(w->TabPanel1->count(), 3);
        QCOMPARE(w->TabPanel1->tabText(0), QStringLiteral("Settings"));
        QCOMPARE(w->TabPanel1->tabText(1), QStringLiteral("Default"));
        QCOMPARE(w->TabPanel1->tabText(2), QStringLiteral("System files"));
        QCOMPARE(w->StaticText2->palette().color(QPalette::WindowText), QColor(0x00, 0x80, 0x00));
        QVERIFY(!w->EditFieldA2a->isEnabled());
        QVERIFY(!w->DefaultFieldA1->isEnabled());
        QVERIFY(!w->AddressField1->isEnabled());
        // The validity pictures are refreshed by this timer. The later tests call Timer1_Action
        // directly instead of waiting for a tick.
        QVERIFY(w->Timer1->isActive());
        QCOMPARE(w->Timer1->interval(), 500);
        // The flag fields only hold "1" or "0" text written by the check boxes and are never
        // shown.
        for (QLineEdit* flag : {w->EditFieldA1, w->EditFieldA2, w->EditFieldA3})
            QVERIFY(!flag->isVisible());

        // Visibility follows the current tab: CheckBoxA1 is on tab 0, CheckBoxB1 on tab 1 and
        // AddressField1 on tab 2. The index is reset to 0 because later slots assume the Settings
        // tab.
        QVERIFY(w->CheckBoxA1->isVisible());
        QVERIFY(!w->CheckBoxB1->isVisible());
        w->TabPanel1->setCurrentIndex(1);
        QVERIFY(!w->CheckBoxA1->isVisible());
        QVERIFY(!w->DefaultFieldA1->isVisible());
        QVERIFY(w->CheckBoxB1->isVisible());
        w->TabPanel1->setCurrentIndex(2);
        QVERIFY(w->AddressField1->isVisible());
        w->TabPanel1->setCurrentIndex(0);
    }

    // Each check box must mirror its state into its hidden flag field as "1" when ticked and "0"
    // when not.
    void checkBoxesWriteFlags() {
        const struct {
            QCheckBox* box;
            QLineEdit* flag;
        } pairs[] = {{w->CheckBoxA1, w->EditFieldA1},
                     {w->CheckBoxA2, w->EditFieldA2},
                     {w->CheckBoxA3, w->EditFieldA3}};
        for (const auto& pair : pairs) {
            setTicked(pair.box, true);
            QCOMPARE(pair.flag->text(), QStringLiteral("1"));
            setTicked(pair.box, false);
            QCOMPARE(pair.flag->text(), QStringLiteral("0"));
        }
        // Unticking CheckBoxA2 disables the arrows but must leave the minimum value in
        // EditFieldA2a untouched.
        const QString minimum = w->EditFieldA2a->text();
        setTicked(w->CheckBoxA2, true);
        QVERIFY(w->UpDownArrowsA1->isEnabled());
        setTicked(w->CheckBoxA2, false);
        QVERIFY(!w->UpDownArrowsA1->isEnabled());
        QCOMPARE(w->EditFieldA2a->text(), minimum);
    }

    // The rows imply a range of 1 to 50. Inside it, a step adds or subtracts one but stops at a
    // bound: up at 50 stays 50, down at 1 stays 1. Outside it, a step toward the range moves by
    // one (75 down gives 74, -3 up gives -2), while a step away snaps to the nearest bound (75 up
    // gives 50, -3 down gives 1).
    void arrows_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("expected");
        QTest::newRow("up at 50") << "50" << true << "50";
        QTest::newRow("up at 49") << "49" << true << "50";
        QTest::newRow("up at 7") << "7" << true << "8";
        QTest::newRow("down at 1") << "1" << false << "1";
        QTest::newRow("down at 2") << "2" << false << "1";
        QTest::newRow("down at 12") << "12" << false << "11";
        QTest::newRow("up above the range") << "75" << true << "50";
        QTest::newRow("down above the range") << "75" << false << "74";
        QTest::newRow("up below the range") << "-3" << true << "-2";
        QTest::newRow("down below the range") << "-3" << false << "1";
    }
    void arrows() {
        QFETCH(QString, start);
        QFETCH(bool, up);
        QFETCH(QString, expected);
        // The arrows are only enabled while CheckBoxA2 is ticked, so the box is ticked before the
        // click and unticked afterwards.
        setTicked(w->CheckBoxA2, true);
        w->EditFieldA2a->setText(start);
        QToolButton* arrow = up ? w->UpDownArrowsA1->upButton() : w->UpDownArrowsA1->downButton();
        QTest::mouseClick(arrow, Qt::LeftButton);
        QCOMPARE(w->EditFieldA2a->text(), expected);
        setTicked(w->CheckBoxA2, false);
    }

    // Fields B1 and B2 are editable only while their check boxes are ticked, and unticking must
    // keep any text typed in the meantime. Typing with keyClicks proves that input really reaches
    // the field once it is enabled.
    void editBoxesUnlockFields() {
        w->TabPanel1->setCurrentIndex(1);
        w->DefaultFieldB1->setText(QStringLiteral("kept@example.org"));
        QVERIFY(!w->DefaultFieldB1->isEnabled());
        QVERIFY(!w->DefaultFieldB2->isEnabled());
        setTicked(w->CheckBoxB1, true);
        QVERIFY(w->DefaultFieldB1->isEnabled());
        QTest::keyClicks(w->DefaultFieldB1, QStringLiteral("x"));
        QCOMPARE(w->DefaultFieldB1->text(), QStringLiteral("kept@example.orgx"));
        setTicked(w->CheckBoxB2, true);
        QVERIFY(w->DefaultFieldB2->isEnabled());
        setTicked(w->CheckBoxB1, false);
        setTicked(w->CheckBoxB2, false);
        QVERIFY(!w->DefaultFieldB1->isEnabled());
        QVERIFY(!w->DefaultFieldB2->isEnabled());
        QCOMPARE(w->DefaultFieldB1->text(), QStringLiteral("kept@example.orgx"));
        w->TabPanel1->setCurrentIndex(0);
    }

    void validityPictures_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("minimumRule"); // "" off, else the minimum
        QTest::addColumn<bool>("noSpace");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("addressPicture");
        QTest::addColumn<QString>("urlPicture");
        QTest::newRow("five characters") << "a@b.c"
                                         << "" << false << "http://"
                                         << "Okay"
                                         << "Okay";
        QTest::newRow("four characters") << "a@b."
                                         << "" << false << "http:/"
                                         << "NotOkay"
                                         << "NotOkay";
        QTest::newRow("user name short") << "ab@cd.ef"
                                         << "3" << false << "http://x"
                                         << "NotOkay"
                                         << "Okay";
        QTest::newRow("user name long enough") << "abc@d.ef"
                                               << "3" << false << "http://x"
                                               << "Okay"
                                               << "Okay";
        // A blank fails the address even with every rule off. A blank in the URL fails only while
        // CheckBoxA3 is ticked.
        QTest::newRow("blank in address, rule off") << "a b@c.de"
                                                    << "" << false << "http://a b"
                                                    << "NotOkay"
                                                    << "Okay";
        QTest::newRow("blank in url, rule on") << "a@b.cd"
                                               << "" << true << "http://a b"
                                               << "Okay"
                                               << "NotOkay";
        QTest::newRow("empty") << ""
                               << "" << false << ""
                               << "NotOkay"
                               << "NotOkay";
        // Only the http scheme passes for the URL, and letter case is ignored in both fields.
        QTest::newRow("https only") << "a@b.cd"
                                    << "" << false << "https://x.org"
                                    << "Okay"
                                    << "NotOkay";
        QTest::newRow("case ignored") << "A@B.CD"
                                      << "" << false << "HTTP://X.ORG"
                                      << "Okay"
                                      << "Okay";
    }
    void validityPictures() {
        QFETCH(QString, address);
        QFETCH(QString, minimumRule);
        QFETCH(bool, noSpace);
        QFETCH(QString, url);
        QFETCH(QString, addressPicture);
        QFETCH(QString, urlPicture);
        w->DefaultFieldB1->setText(address);
        w->DefaultFieldB2->setPlainText(url);
        setTicked(w->CheckBoxA2, !minimumRule.isEmpty());
        if (!minimumRule.isEmpty())
            w->EditFieldA2a->setText(minimumRule);
        setTicked(w->CheckBoxA3, noSpace);
        // The timer slot is run directly so the marks are current without waiting 500 ms.
        w->Timer1_Action();
        // Any expected string other than "Okay" maps to NotOkay.
        const auto markOf = [](const QString& picture) {
            return picture == QLatin1String("Okay") ? Mark::Okay : Mark::NotOkay;
        };
        QCOMPARE(shownMark(w->ValidateCanvasB1), markOf(addressPicture));
        QCOMPARE(shownMark(w->ValidateCanvasB2), markOf(urlPicture));
        // Resets both rule boxes so the next row and the next slot start with the rules off.
        setTicked(w->CheckBoxA2, false);
        setTicked(w->CheckBoxA3, false);
    }

    // The canvases show the shipped pictures themselves, not only their names.
    void validityPicturesAreShown() {
        w->DefaultFieldB1->setText(QStringLiteral("a@b.cd"));
        w->DefaultFieldB2->setPlainText(QStringLiteral("https://x.org"));
        w->Timer1_Action();
        // The two pictures are first shown to be loaded and distinct, so matching a canvas
        // backdrop really tells which picture is shown.
        QVERIFY(!Pictures::Okay().isNull());
        QVERIFY(Pictures::Okay().toImage() != Pictures::NotOkay().toImage());
        QCOMPARE(w->ValidateCanvasB1->Backdrop().toImage(), Pictures::Okay().toImage());
        QCOMPARE(w->ValidateCanvasB2->Backdrop().toImage(), Pictures::NotOkay().toImage());
    }

    // Closing with CheckBoxA1 unticked saves the settings without any message or desktop request,
    // hides this window and shows the home window.
    void closeStoresTrimmedSettings() {
        RecordingMessages messages;
        RecordingDesktop desktop;
        setTicked(w->CheckBoxA2, true);
        setTicked(w->CheckBoxA3, true);
        w->EditFieldA2a->setText(QStringLiteral("9"));
        w->DefaultFieldB1->setText(QStringLiteral("  me@example.org "));
        w->DefaultFieldB2->setPlainText(QStringLiteral(" http://example.org\n"));
        const QString folder = w->DefaultFieldA1->text();

        QTest::mouseClick(w->CloseButton1, Qt::LeftButton);
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(desktop.calls, QStringList());
        QVERIFY(w->isHidden());
        QVERIFY(Window1::instance()->isVisible());
        // The stored row has 40 columns: seven values, then 33 empty strings for columns 8 to 40.
        // In order they are the A1 flag "0", the default folder, the A2 flag "1", the minimum "9",
        // the A3 flag "1", and then the address and URL with surrounding spaces and the newline
        // removed.
        QStringList expected{QStringLiteral("0"),
                             folder,
                             QStringLiteral("1"),
                             QStringLiteral("9"),
                             QStringLiteral("1"),
                             QStringLiteral("me@example.org"),
                             QStringLiteral("http://example.org")};
        for (int i = 8; i <= 40; ++i)
            expected << QString();
        QCOMPARE(storedPrefs(), expected);
        // A row count of one shows the close rewrote the existing row instead of adding another.
        SqlStatement count =
            App::instance()->myDB1.prepare(QStringLiteral("SELECT count(*) FROM Prefs"));
        QVERIFY(count.step());
        QCOMPARE(count.columnText(0), QStringLiteral("1"));
        // Only the stored copy is trimmed; the field still shows the text exactly as typed.
        QCOMPARE(w->DefaultFieldB1->text(), QStringLiteral("  me@example.org "));

        // Reopens this window over a hidden home window so later slots start as initTestCase left
        // things.
        Window1::instance()->hide();
        w->show();
        setTicked(w->CheckBoxA2, false);
        setTicked(w->CheckBoxA3, false);
    }

    // The next run must find this run's settings and position on disk and the files free.
    void restartComesAfterEverythingIsStored() {
        RecordingMessages messages;
        // With CheckBoxA1 ticked the close must restart exactly once. At that moment both
        // connections must be closed and both files must already hold the new address (prefs
        // column 5) and the home window position.
        SnapshotDesktop desktop;
        Window1* home = Window1::instance();
        home->LeftField1 = -35;
        home->TopField1 = 77;
        setTicked(w->CheckBoxA1, true);
        w->DefaultFieldB1->setText(QStringLiteral("restart@example.org"));
        QTest::mouseClick(w->CloseButton1, Qt::LeftButton);
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(desktop.restarts, 1);
        QCOMPARE(desktop.connectionsOpen, false);
        QCOMPARE(desktop.prefs.value(0), QStringLiteral("1"));
        QCOMPARE(desktop.prefs.value(5), QStringLiteral("restart@example.org"));
        QCOMPARE(desktop.location, QStringLiteral("-35|77"));

        // As the next run starts.
        QVERIFY(App::instance()->Event_Open());
        QCOMPARE(w->DefaultFieldB1->text(), QStringLiteral("restart@example.org"));
        home->hide();
        w->show();
        setTicked(w->CheckBoxA1, false);
    }

    // Nothing is lost without a sign: the message, no restart, the values still live.
    void closeWhenTheSettingsCannotBeStored_data() {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("address");
        QTest::newRow("write lock held") << int(Failure::Locked) << "locked@example.org";
        QTest::newRow("read-only file") << int(Failure::ReadOnly) << "readonly@example.org";
        QTest::newRow("made read-only while open")
            << int(Failure::ProtectedWhileOpen) << "protected@example.org";
        // The 20000-character address makes the row too large to fit once the page count is capped
        // in the Full case.
        QTest::newRow("disk full")
            << int(Failure::Full) << QString(20000, QLatin1Char('f')) + "@example.org";
        QTest::newRow("no row to change") << int(Failure::NoRow) << "norow@example.org";
    }
    // Each case first sets up its failure, then the close runs and its effects are captured. The
    // second switch undoes the failure before any assertion, so an assertion that returns early
    // cannot leave the file locked, read-only, capped or empty for the slots that follow.
    void closeWhenTheSettingsCannotBeStored() {
        QFETCH(int, failure);
        QFETCH(QString, address);
        SqlDatabase& settings = App::instance()->myDB1;
        const QString path = App::instance()->dFdr.filePath(QStringLiteral("Preferences2"));
        SqlDatabase holder;
        std::optional<ReadOnlyFile> readOnly;
        switch (Failure(failure)) {
        case Failure::Locked:
            // A second connection takes the write lock with BEGIN IMMEDIATE. The busy timeout is
            // cut to 200 ms so the save gives up quickly instead of waiting.
            QVERIFY(holder.open(path, BuiltInKeys::settingsKey(), SqlDatabase::OpenMode::Existing));
            QVERIFY(holder.exec(QStringLiteral("BEGIN IMMEDIATE")));
            settings.setBusyTimeout(200);
            break;
        case Failure::ReadOnly:
            readOnly.emplace(path);
            // Skips the row when the current user can still write the file despite the read-only
            // attribute.
            if (!readOnly->isReadOnly())
                QSKIP("cannot make a file read-only for this user");
            // Opened as a start would open it.
            QVERIFY(App::instance()->Event_Open());
            break;
        case Failure::ProtectedWhileOpen:
            // The permissions change while myDB1 still has the file open, unlike the ReadOnly
            // case, which reopens the app after the change.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
            break;
        case Failure::Full: {
            // Caps the maximum page count at the current page count, so any write that needs a new
            // page fails.
            SqlStatement pages = settings.prepare(QStringLiteral("PRAGMA page_count"));
            QVERIFY(pages.step());
            QVERIFY(settings.exec(QStringLiteral("PRAGMA max_page_count=") + pages.columnText(0)));
            break;
        }
        case Failure::NoRow:
            QVERIFY(settings.exec(QStringLiteral("DELETE FROM Prefs")));
            break;
        }

        RecordingMessages messages;
        RecordingDesktop desktop;
        setTicked(w->CheckBoxA1, true);
        w->DefaultFieldB1->setText(address);
        QTest::mouseClick(w->CloseButton1, Qt::LeftButton);
        // Copied before the undo steps so that nothing those steps do, such as reopening the app,
        // is mixed into the results.
        const QStringList shown = messages.texts;
        const QStringList asked = desktop.calls;
        const QString kept = w->DefaultFieldB1->text();

        switch (Failure(failure)) {
        case Failure::Locked:
            holder.rollback();
            settings.setBusyTimeout(SqlDatabase::DefaultBusyTimeoutMs);
            break;
        case Failure::ReadOnly:
            readOnly.reset();
            QVERIFY(writable(path));
            QVERIFY(App::instance()->Event_Open());
            break;
        case Failure::ProtectedWhileOpen:
            QVERIFY(makeWritable(path));
            break;
        case Failure::Full:
            QVERIFY(settings.exec(QStringLiteral("PRAGMA max_page_count=1073741823")));
            break;
        case Failure::NoRow:
            QVERIFY(SettingsFiles::repairPrefs(settings));
            break;
        }
        // Every failure must show exactly the one generic message, request no restart even though
        // CheckBoxA1 is ticked, and store nothing. The close must still return to the home window,
        // and the field must keep the typed address.
        QCOMPARE(shown, QStringList{QStringLiteral("An error has occured")});
        QCOMPARE(asked, QStringList());
        QVERIFY(!storedPrefs().contains(address));
        QVERIFY(w->isHidden());
        QVERIFY(Window1::instance()->isVisible());
        QCOMPARE(kept, address);

        Window1::instance()->hide();
        w->show();
        setTicked(w->CheckBoxA1, false);
    }

    // Renames Preferences2 aside so the file is missing during the close, and restores it before
    // any assertion can return early. This case expects its own message, naming the inaccessible
    // folder, instead of the generic one.
    void closeWithoutSettingsFile() {
        RecordingMessages messages;
        RecordingDesktop desktop;
        const QString path = App::instance()->dFdr.filePath(QStringLiteral("Preferences2"));
        const QString aside = path + QStringLiteral(".aside");
        QVERIFY(QFile::rename(path, aside));
        setTicked(w->CheckBoxA1, true);
        w->CloseButton1_Action();
        QVERIFY(QFile::rename(aside, path));
        QCOMPARE(messages.texts,
                 QStringList{QStringLiteral("Settings cannot be saved because the application "
                                            "folder is not accessible.")});
        // A restart would drop the settings that exist only in the controls.
        QCOMPARE(desktop.calls, QStringList());
        QVERIFY(Window1::instance()->isVisible());
        QVERIFY(w->isHidden());
        Window1::instance()->hide();
        w->show();
        setTicked(w->CheckBoxA1, false);
    }

    void folderButtons() {
        RecordingDesktop desktop;
        ScriptedFileDialogs dialogs;
        const QString chosen = TestHome::filePath(QStringLiteral("chosen"));
        QVERIFY(QDir().mkpath(chosen));
        const QString before = w->DefaultFieldA1->text();

        // An empty answer stands for a cancelled dialog and must leave the field unchanged. A real
        // answer sets both the text and the tool tip. Both dialogs start at the earlier value.
        dialogs.nextAnswer = QString();
        QTest::mouseClick(w->SetButtonA1, Qt::LeftButton);
        QCOMPARE(w->DefaultFieldA1->text(), before);
        dialogs.nextAnswer = chosen;
        QTest::mouseClick(w->SetButtonA1, Qt::LeftButton);
        QCOMPARE(w->DefaultFieldA1->text(), chosen);
        QCOMPARE(w->DefaultFieldA1->toolTip(), chosen);
        QCOMPARE(dialogs.startFolders, (QStringList{before, before}));
        QCOMPARE(dialogs.folderPrompts.last(),
                 QStringLiteral("Seleting a default folder...|The select window will "
                                "automatically point to this folder|Select"));

        // After the chosen folder is removed, Open makes no desktop call and the next dialog
        // starts at the desktop folder. That is why only one openFolder for chosen appears in the
        // expected calls.
        QTest::mouseClick(w->OpenButtonA1, Qt::LeftButton);
        QVERIFY(QDir(chosen).removeRecursively());
        QTest::mouseClick(w->OpenButtonA1, Qt::LeftButton);
        QTest::mouseClick(w->SetButtonA1, Qt::LeftButton);
        QCOMPARE(dialogs.startFolders.last(), SettingsFiles::desktopFolder());

        // On the System files tab, Show reveals the application folder and Open opens it. The
        // field is put back afterwards for later slots.
        w->TabPanel1->setCurrentIndex(2);
        const QString folder = App::instance()->dFdr.absolutePath();
        QTest::mouseClick(w->ShowButtonB1, Qt::LeftButton);
        QTest::mouseClick(w->OpenButtonB1, Qt::LeftButton);
        w->TabPanel1->setCurrentIndex(0);
        QCOMPARE(desktop.calls, (QStringList{QStringLiteral("openFolder ") + chosen,
                                             QStringLiteral("revealItem ") + folder,
                                             QStringLiteral("openFolder ") + folder}));
        w->DefaultFieldA1->setText(before);
    }

    // Every dialog starts, and Show opens, only at a folder; a file is never handed over.
    void defaultFolderIsAFolder_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a directory") << "directory";
        QTest::newRow("an executable file") << "file";
        QTest::newRow("a missing path") << "missing";
    }
    void defaultFolderIsAFolder() {
        QFETCH(QString, kind);
        RecordingDesktop desktop;
        ScriptedFileDialogs dialogs;
        // A directory is used as given. An executable file or a missing path makes defaultFolder
        // fall back to the desktop folder, and Open then makes no desktop call. In every case the
        // field keeps the path exactly as entered.
        const QString path = TestHome::filePath(QStringLiteral("default-") + kind);
        if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("file")) {
            QFile script(path);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\n");
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        const QString before = w->DefaultFieldA1->text();
        w->DefaultFieldA1->setText(path);
        const bool folder = kind == QLatin1String("directory");
        const QString expected = folder ? path : SettingsFiles::desktopFolder();

        QCOMPARE(LiveSettings::defaultFolder(), expected);
        dialogs.nextAnswer = QString();
        QTest::mouseClick(w->SetButtonA1, Qt::LeftButton);
        QCOMPARE(dialogs.startFolders, QStringList{expected});
        QTest::mouseClick(w->OpenButtonA1, Qt::LeftButton);
        QCOMPARE(desktop.calls,
                 folder ? QStringList{QStringLiteral("openFolder ") + path} : QStringList());
        QCOMPARE(w->DefaultFieldA1->text(), path);
        w->DefaultFieldA1->setText(before);
    }

    void menuBarHook() {
        // Object names are set on each menu and item. Once Event_EnableMenuItems runs, File and
        // Help must be disabled along with New, Quit and Preferences, while Edit stays enabled.
        auto* bar = new QMenuBar();
        QMenu* file = bar->addMenu(QStringLiteral("File"));
        file->setObjectName(QStringLiteral("FileMenu"));
        QAction* newItem = file->addAction(QStringLiteral("New"));
        newItem->setObjectName(QStringLiteral("FileNew"));
        QAction* quitItem = file->addAction(QStringLiteral("Quit"));
        quitItem->setObjectName(QStringLiteral("FileQuit"));
        QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
        edit->setObjectName(QStringLiteral("EditMenu"));
        QMenu* help = bar->addMenu(QStringLiteral("Help"));
        help->setObjectName(QStringLiteral("HelpMenu"));
        QAction* prefsItem = help->addAction(QStringLiteral("Preferences..."));
        prefsItem->setObjectName(QStringLiteral("HelpPrefs"));
        w->installMenuBar(bar);
        w->Event_EnableMenuItems();
        QVERIFY(!file->menuAction()->isEnabled());
        QVERIFY(!help->menuAction()->isEnabled());
        QVERIFY(!newItem->isEnabled());
        QVERIFY(!quitItem->isEnabled());
        QVERIFY(!prefsItem->isEnabled());
        QVERIFY(edit->menuAction()->isEnabled());
    }

    // Last: takes the settings table away.
    void recordWithoutTable() {
        RecordingMessages messages;
        // Nothing recreates the table afterwards, so this slot must remain last. Recording
        // settings without it must show the generic error message.
        QVERIFY(App::instance()->myDB1.exec(QStringLiteral("DROP TABLE Prefs")));
        w->RecordSettings();
        QCOMPARE(messages.texts, QStringList{QStringLiteral("An error has occured")});
    }
};

PELLWICK_APP_TEST_MAIN(TestWindowP)

#include "test_windowp.moc"
