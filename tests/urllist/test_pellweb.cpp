// Where the Pellweb window differs from the Pellmail window on the shared core: its layout,
// its marks, its status codes over real answers, its dialogs' rule and its table of the
// document.
#include "support/AppTestMain.h"
#include "support/ListWindowTest.h"
#include "support/SeamFakes.h"

#include "app/ListBox.h"
#include "listcore/EntryDialog.h"
#include "listcore/MarkDelegate.h"
#include "preferences/WindowP.h"
#include "store/ListDocument.h"
#include "urllist/Window3.h"

#include "fixtures/HttpFixture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>

class TestPellweb : public QObject {
    Q_OBJECT

private:
    Window3* window = nullptr;
    RecordingMessages messages;
    ScriptedFileDialogs dialogs;
    std::unique_ptr<HttpFixture> http;

    void setRows(const QStringList& urls) {
        window->_FileNew_Action();
        fillList(window->ListboxB1, 1, urls);
    }

private slots:
    void initTestCase() {
        QVERIFY(showListWindow(window));
        http = std::make_unique<HttpFixture>();
        QVERIFY(http->isRunning());
    }

    void cleanupTestCase() { http.reset(); }

    void init() {
        messages.texts.clear();
        window->FItemB1.clear();
    }

    void layout() {
        QCOMPARE(window->windowTitle(), QStringLiteral("Pellwick: Pellweb"));
        QCOMPARE(window->ListboxB1->geometry(), QRect(20, 30, 540, 300));
        QCOMPARE(window->ListboxB1->model()->columnCount(), 2);
        QCOMPARE(window->ListboxB1->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral(" "));
        QCOMPARE(window->ListboxB1->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral(" URLs"));
        QCOMPARE(window->NewButtonB1->geometry(), QRect(20, 340, 62, 20));
        QCOMPARE(window->EditButtonB1->geometry(), QRect(94, 340, 62, 20));
        QCOMPARE(window->DeleteButtonB1->geometry(), QRect(168, 340, 62, 20));
        QCOMPARE(window->GoButtonB1->toolTip(), QStringLiteral("Click to verify URLs"));
        QCOMPARE(window->LabelB0->text(), QStringLiteral("Verifying URLs"));
        QVERIFY(!window->findChild<QWidget*>(QStringLiteral("Canvas1")));
    }

    void resizing_data() {
        addResizingColumns();
        QTest::newRow("800 x 600") << QSize(800, 600) << QSize(800, 600) << QRect(20, 30, 760, 450)
                                   << 520 << QPoint(362, 560);
        QTest::newRow("past the largest") << QSize(1700, 1700) << QSize(1500, 1500)
                                          << QRect(20, 30, 1460, 1350) << 1420 << QPoint(712, 1460);
        QTest::newRow("design size") << QSize(580, 420) << QSize(580, 420)
                                     << QRect(20, 30, 540, 270) << 340 << QPoint(252, 380);
    }

    void resizing() { compareResizing(window); }

    void marks_data() {
        addMarkColumns();
        QTest::newRow("2") << "2" << uint(0x2713) << QColor(0x009900);
        QTest::newRow("blanks around") << " 2 " << uint(0x2713) << QColor(0x009900);
        QTest::newRow("3") << "3" << uint(0x2778) << QColor(0xFFCC33);
        QTest::newRow("4") << "4" << uint(0x2779) << QColor(0xCC0000);
        QTest::newRow("5") << "5" << uint(0x277A) << QColor(0xCC0000);
        QTest::newRow("9") << "9" << uint(0x277E) << QColor(0xCC0000);
        QTest::newRow("x") << "x" << uint(0x26AB) << QColor(0x333333);
        QTest::newRow("1") << "1" << uint(0) << QColor();
        QTest::newRow("200") << "200" << uint(0) << QColor();
        QTest::newRow("empty") << "" << uint(0) << QColor();
    }

    void marks() {
        const QList<MarkColumn> marks = Window3::windowData().marks;
        QCOMPARE(marks.size(), 1);
        QCOMPARE(marks.first().column, 0);
        QCOMPARE(marks.first().codeCell, 4);
        compareMark(marks.first());
    }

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
        QDir::setCurrent(TestHome::path());
        pressVerify(window);
        QVERIFY(runEnds(window, std::chrono::seconds(120)));
        QVERIFY(messages.texts.isEmpty());
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(window->ListboxB1->Cell(i, 1), rows.at(i).first);
            QVERIFY2(window->ListboxB1->Cell(i, 4) == rows.at(i).second,
                     qPrintable(rows.at(i).first.left(60)));
        }
        QVERIFY(!QFile::exists(TestHome::filePath(QStringLiteral("pwned"))));
        QVERIFY(!QFile::exists(TestHome::filePath(QStringLiteral("pwned2"))));
        QVERIFY(http->requests().filter(QStringLiteral("gopher")).isEmpty());
        QCOMPARE(http->requests().filter(QStringLiteral("http://-Kevil.cfg/")).size(), 1);
        QCOMPARE(window->ListboxB1->ListIndex(), int(rows.size()) - 1);
    }

    // The order of the tests, where one output holds several classes, on status lines.
    void statusCodeOrder_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("code");
        QTest::newRow("1xx") << "http://a.test status: 102\n"
                             << "9";
        QTest::newRow("1xx before 2xx") << "http://a.test status: 200\nhttp://b.test status: 101\n"
                                        << "9";
        QTest::newRow("2xx before 4xx") << "http://a.test status: 404\nhttp://b.test status: 200\n"
                                        << "2";
        QTest::newRow("no answer") << "http://a.test status:\n"
                                   << "x";
        QTest::newRow("nothing") << ""
                                 << "x";
    }

    void statusCodeOrder() {
        QFETCH(QString, output);
        QTEST(StatusCode(output), "code");
    }

    void noConnection() {
        setRows({http->url(QStringLiteral("/status/200"))});
        window->ListboxB1->setCell(0, 4, QStringLiteral("4"));
        QVERIFY(http->setDefault(QStringLiteral("close")));
        pressVerify(window);
        QVERIFY(runEnds(window));
        QVERIFY(http->setDefault(QStringLiteral("200")));
        QTRY_COMPARE(messages.texts,
                     QStringList{QStringLiteral("There is no Internet connection")});
        QCOMPARE(window->ListboxB1->Cell(0, 4), QStringLiteral("4"));
        QVERIFY(!window->openProgressWindow());
    }

    void urlDialogs_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("default") << "http://" << false;
        QTest::newRow("11 characters") << "http://a.bc" << false;
        QTest::newRow("12 characters") << "http://a.bcd" << true;
        QTest::newRow("capitals") << "HTTPS://A.BCD" << true;
        QTest::newRow("blanks count") << " http://a.bc" << true;
        QTest::newRow("no scheme") << "www.example.test" << false;
    }

    void urlDialogs() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        WindowP::instance()->DefaultFieldB2->setPlainText(QStringLiteral("http://"));
        setRows({QStringLiteral("http://first.test")});
        window->move(300, 200);
        QTest::mouseClick(window->NewButtonB1, Qt::LeftButton);
        QPointer<EntryDialog> dialog = Window3a();
        QCOMPARE(dialog->objectName(), QStringLiteral("Window3a"));
        QCOMPARE(dialog->size(), QSize(420, 130));
        QCOMPARE(dialog->pos(), QPoint(380, 200));
        QCOMPARE(dialog->LabelA1->text(), QStringLiteral("URL: "));
        QCOMPARE(dialog->entryField->objectName(), QStringLiteral("AddressFieldB1"));
        QCOMPARE(dialog->entryField->geometry(), QRect(60, 30, 340, 22));
        QCOMPARE(dialog->OkayButton1->geometry(), QRect(227, 80, 76, 20));
        QCOMPARE(dialog->entryField->text(), QStringLiteral("http://"));
        QVERIFY(!dialog->Label2 && !dialog->Label3);
        QCOMPARE(dialog->Timer1->interval(), 500);
        // The default is judged on opening: Return at once cannot add it.
        QVERIFY(!dialog->OkayButton1->isEnabled());
        QTest::keyClick(dialog->entryField, Qt::Key_Return);
        QVERIFY(dialog);
        QCOMPARE(window->ListboxB1->ListCount(), 1);

        dialog->entryField->clear();
        QTest::keyClicks(dialog->entryField, typed);
        dialog->Timer1_Action();
        QCOMPARE(dialog->OkayButton1->isEnabled(), accepted);
        QTest::keyClick(dialog->entryField, Qt::Key_Return);
        if (accepted) {
            QTRY_VERIFY(!dialog);
            QCOMPARE(window->ListboxB1->ListCount(), 2);
            QCOMPARE(window->ListboxB1->Cell(1, 1), typed);
        } else {
            QVERIFY(dialog);
            QTest::keyClick(dialog->entryField, Qt::Key_Escape);
            QTRY_VERIFY(!dialog);
            QCOMPARE(window->ListboxB1->ListCount(), 1);
        }
    }

    void deleteThenEditTheSelectedRow() {
        WindowP::instance()->DefaultFieldB2->setPlainText(QStringLiteral("http://"));
        setRows({QStringLiteral("http://first.test"), QStringLiteral("http://a.b")});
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
        QCOMPARE(dialog->LIndexField1->geometry().topLeft(), QPoint(378, 60));
        dialog->CancelButton1->click();
        QTRY_VERIFY(!dialog);
    }

    void theUrlTableBesideTheEmailTable() {
        const QString path = TestHome::filePath(QStringLiteral("both.pwk"));
        SqlDatabase connection;
        QCOMPARE(ListDocument::save(path, ListDocument::emailTable(), {QStringLiteral("a@b.test")},
                                    connection),
                 ListDocument::SaveStatus::Saved);

        // An Email-only document: no URL data, the file named for a later save.
        setRows({QStringLiteral("http://unsaved.test")});
        dialogs.nextAnswer = path;
        window->_FileOpen_Action();
        QCOMPARE(messages.texts, QStringList{QStringLiteral("No Pellweb data found...")});
        QCOMPARE(window->ListboxB1->ListCount(), 0);
        QCOMPARE(window->FItemB1, path);

        setRows({QStringLiteral(" http://one.test"), QStringLiteral("http://two.test")});
        window->_FileSave_Action();
        setRows({});
        messages.texts.clear();
        window->_FileOpen_Action();
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(window->ListboxB1->ListCount(), 2);
        QCOMPARE(window->ListboxB1->Cell(0, 1), QStringLiteral(" http://one.test"));
        QCOMPARE(window->ListboxB1->Cell(1, 1), QStringLiteral("http://two.test"));
        // The e-mail list of the same file is untouched.
        const ListDocument::ReadResult emails =
            ListDocument::read(path, ListDocument::emailTable());
        QCOMPARE(emails.records.size(), 1);
        QCOMPARE(emails.records.first().first(), QStringLiteral("a@b.test"));
    }
};

PELLWICK_STARTUP_TEST_MAIN(TestPellweb)

#include "test_pellweb.moc"
