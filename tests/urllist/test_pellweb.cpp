// Where the Pellweb window differs from the Pellmail window on the shared core: its layout,
// its status codes over real answers and its dialogs' rule.
#include "support/AppTestMain.h"
#include "support/ListWindowTest.h"
#include "support/SeamFakes.h"

#include "listcore/EntryDialog.h"
#include "preferences/WindowP.h"
#include "urllist/Window3.h"
#include "widgets/ListBox.h"

#include "fixtures/HttpFixture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>

// Qt Test runs these private slots in declaration order. The fakes are members, so they are
// installed before initTestCase and stay installed for every test function.
class TestPellweb : public QObject {
    Q_OBJECT

private:
    // Set by initTestCase; every later function depends on it.
    Window3* window = nullptr;
    RecordingMessages messages;
    ScriptedFileDialogs dialogs;
    std::unique_ptr<HttpFixture> http;

    // Starts a new document first, then puts each URL in column 1 of its own row.
    void setRows(const QStringList& urls) {
        window->_FileNew_Action();
        fillList(window->ListboxB1, 1, urls);
    }

private slots:
    void initTestCase() {
        QVERIFY(showListWindow(window));
        // Started after the window is up; statusCodes and noConnection need it running.
        http = std::make_unique<HttpFixture>();
        QVERIFY(http->isRunning());
    }

    void cleanupTestCase() { http.reset(); }

    // Runs before each test function, so messages recorded earlier never reach a later comparison.
    void init() {
        messages.texts.clear();
        window->FItemB1.clear();
    }

    void layout() {
        QCOMPARE(window->windowTitle(), QStringLiteral("Pellwick: Pellweb"));
        QCOMPARE(window->ListboxB1->model()->columnCount(), 2);
        QCOMPARE(window->ListboxB1->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral(" "));
        QCOMPARE(window->ListboxB1->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral(" URLs"));
        QCOMPARE(window->LabelB0->text(), QStringLiteral("Verifying URLs"));
        QVERIFY(!window->findChild<QWidget*>(QStringLiteral("Canvas1")));
    }

    // The list keeps 20 px on the left and right and starts at 30, so its width is the content
    // width less 40 (800 gives 760). The buttons' top is the list bottom plus 40 (30 + 450 + 40 =
    // 520). Verify sits at half the width less 38 and 40 above the bottom (800 gives (362, 560)).
    // A request of 1700 x 1700 is capped at 1500 x 1500.
    void resizing_data() {
        addResizingColumns();
        QTest::newRow("800 x 600") << QSize(800, 600) << QSize(800, 600) << QRect(20, 30, 760, 450)
                                   << 520 << QPoint(362, 560);
        QTest::newRow("past the largest") << QSize(1700, 1700) << QSize(1500, 1500)
                                          << QRect(20, 30, 1460, 1350) << 1420 << QPoint(712, 1460);
        QTest::newRow("design size") << QSize(580, 420) << QSize(580, 420)
                                     << QRect(20, 30, 540, 270) << 340 << QPoint(252, 380);
    }

    // Runs once for each row of resizing_data.
    void resizing() { compareResizing(window); }

    // Column 4 gets the first digit of the final status. Rows with no usable answer get x.
    void statusCodes() {
        const QString ok = http->url(QStringLiteral("/status/200"));
        const QList<std::pair<QString, QString>> rows = {
            {ok, QStringLiteral("2")},
            {http->url(QStringLiteral("/status/301")), QStringLiteral("3")},
            {http->url(QStringLiteral("/status/302")), QStringLiteral("3")},
            {http->url(QStringLiteral("/status/404")), QStringLiteral("4")},
            {http->url(QStringLiteral("/status/503")), QStringLiteral("5")},
            // An informational answer that stays the last one.
            {http->url(QStringLiteral("/status/103")), QStringLiteral("9")},
            // Early hints, then a working page: the final answer counts.
            {http->url(QStringLiteral("/hints/200")), QStringLiteral("2")},
            {http->url(QStringLiteral("/h2/200")), QStringLiteral("2")},
            {http->url(QStringLiteral("/close")), QStringLiteral("x")},
            {QStringLiteral("  ") + http->url(QStringLiteral("/status/403")) + QStringLiteral(" "),
             QStringLiteral("4")},
            // Two URLs: the first class in the table that any of them meets.
            {http->url(QStringLiteral("/status/404")) + QLatin1Char(' ') + ok, QStringLiteral("2")},
            {QString(), QStringLiteral("x")},
            {QStringLiteral("gopher://127.0.0.1/status/200"), QStringLiteral("x")},
            {QStringLiteral("file:///etc/passwd"), QStringLiteral("x")},
            // A URL, never an option: through the proxy every host name answers.
            {QStringLiteral("-Kevil.cfg"), QStringLiteral("2")},
            {QStringLiteral("'$(touch pwned)`touch pwned2`;\""), QStringLiteral("x")},
            {QStringLiteral("http://") + QString(10000, QLatin1Char('a')), QStringLiteral("2")},
        };
        QStringList urls;
        for (const auto& row : rows)
            urls << row.first;
        setRows(urls);
        // Any file the quoted text could create through a shell would land in this folder, which
        // the pwned checks below examine.
        QDir::setCurrent(TestHome::path());
        pressVerify(window);
        // The bound is doubled because of the many rows and the 10000-character host.
        QVERIFY(runEnds(window, std::chrono::seconds(120)));
        QVERIFY(messages.texts.isEmpty());
        for (int i = 0; i < rows.size(); ++i) {
            // Column 1 keeps the text exactly as entered, blanks and all.
            QCOMPARE(window->ListboxB1->Cell(i, 1), rows.at(i).first);
            // Only the first 60 characters name a failing row, so the long URL does not flood the
            // log.
            QVERIFY2(window->ListboxB1->Cell(i, 4) == rows.at(i).second,
                     qPrintable(rows.at(i).first.left(60)));
        }
        QVERIFY(!QFile::exists(TestHome::filePath(QStringLiteral("pwned"))));
        QVERIFY(!QFile::exists(TestHome::filePath(QStringLiteral("pwned2"))));
        // The gopher row must never reach the fixture as a request.
        QVERIFY(http->requests().filter(QStringLiteral("gopher")).isEmpty());
        // Exactly one request for that host shows the text was sent as a URL through the proxy.
        QCOMPARE(http->requests().filter(QStringLiteral("http://-Kevil.cfg/")).size(), 1);
        QCOMPARE(window->ListboxB1->ListIndex(), int(rows.size()) - 1);
    }

    void noConnection() {
        setRows({http->url(QStringLiteral("/status/200"))});
        // A result from an earlier run, which must survive a run with no connection.
        window->ListboxB1->setCell(0, 4, QStringLiteral("4"));
        QVERIFY(http->setDefault(QStringLiteral("close")));
        pressVerify(window);
        QVERIFY(runEnds(window));
        // Restored before the checks, so a failing comparison cannot leave later functions facing
        // closed connections.
        QVERIFY(http->setDefault(QStringLiteral("200")));
        QTRY_COMPARE(messages.texts,
                     QStringList{QStringLiteral("There is no Internet connection")});
        QCOMPARE(window->ListboxB1->Cell(0, 4), QStringLiteral("4"));
        QVERIFY(!window->openProgressWindow());
    }

    void urlDialogs_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        // The rule itself is tested with IsValidURL; these rows show the dialog's wiring.
        QTest::newRow("refused") << "http://a.bc" << false;
        QTest::newRow("accepted") << "http://a.bcd" << true;
    }

    void urlDialogs() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        // The preferences' default becomes the starting text of the new-entry dialog.
        WindowP::instance()->DefaultFieldB2->setPlainText(QStringLiteral("http://"));
        setRows({QStringLiteral("http://first.test")});
        // The dialog is expected 80 px to the right of the window's position.
        window->move(300, 200);
        QTest::mouseClick(window->NewButtonB1, Qt::LeftButton);
        // The QPointer turns null once the dialog is deleted; the QTRY checks below rely on that
        // to see it closed.
        QPointer<EntryDialog> dialog = Window3a();
        QCOMPARE(dialog->objectName(), QStringLiteral("Window3a"));
        QCOMPARE(dialog->pos(), QPoint(380, 200));
        QCOMPARE(dialog->LabelA1->text(), QStringLiteral("URL: "));
        QCOMPARE(dialog->entryField->objectName(), QStringLiteral("AddressFieldB1"));
        QCOMPARE(dialog->entryField->text(), QStringLiteral("http://"));
        QVERIFY(!dialog->Label2 && !dialog->Label3);
        QCOMPARE(dialog->Timer1->interval(), 500);
        // The default is judged on opening: Return at once cannot add it.
        QVERIFY(!dialog->OkayButton1->isEnabled());
        // Return with Okay disabled must keep the dialog open and the list unchanged.
        QTest::keyClick(dialog->entryField, Qt::Key_Return);
        QVERIFY(dialog);
        QCOMPARE(window->ListboxB1->ListCount(), 1);

        dialog->entryField->clear();
        QTest::keyClicks(dialog->entryField, typed);
        // Called directly so the check does not wait for the 500 ms tick.
        dialog->Timer1_Action();
        QCOMPARE(dialog->OkayButton1->isEnabled(), accepted);
        QTest::keyClick(dialog->entryField, Qt::Key_Return);
        if (accepted) {
            QTRY_VERIFY(!dialog);
            QCOMPARE(window->ListboxB1->ListCount(), 2);
            QCOMPARE(window->ListboxB1->Cell(1, 1), typed);
        } else {
            QVERIFY(dialog);
            // Escape closes the dialog without adding a row.
            QTest::keyClick(dialog->entryField, Qt::Key_Escape);
            QTRY_VERIFY(!dialog);
            QCOMPARE(window->ListboxB1->ListCount(), 1);
        }
    }

    void deleteThenEditTheSelectedRow() {
        WindowP::instance()->DefaultFieldB2->setPlainText(QStringLiteral("http://"));
        setRows({QStringLiteral("http://first.test"), QStringLiteral("http://a.b")});
        // Row 1 is deleted and row 0 is then edited, so the dialog must show the remaining row's
        // text.
        window->ListboxB1->setListIndex(1);
        window->DeleteButtonB1_Action();
        QCOMPARE(window->ListboxB1->ListCount(), 1);
        window->ListboxB1->setListIndex(0);
        window->EditButtonB1_Action();
        QPointer<EntryDialog> dialog = Window3b();
        QCOMPARE(dialog->entryField->text(), QStringLiteral("http://first.test"));
        // Judged for the row's text, not for the refused default it replaced.
        QVERIFY(dialog->OkayButton1->isEnabled());
        QCOMPARE(dialog->Timer1->interval(), 500);
        dialog->CancelButton1->click();
        // Waits for the dialog's deletion, so it cannot leak into a later test function.
        QTRY_VERIFY(!dialog);
    }
};

PELLWICK_STARTUP_TEST_MAIN(TestPellweb)

#include "test_pellweb.moc"
