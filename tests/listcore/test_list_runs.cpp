// Batch runs of the list-window core against the loopback servers: the e-mail run's codes
// and tool arguments, no connection, rows added and removed during a run, Verify during a
// run, and leaving the window while a tool hangs.
#include "support/AppTestMain.h"
#include "support/SeamFakes.h"

#include "app/ListBox.h"
#include "app/Toolbar1.h"
#include "home/Window1.h"
#include "listcore/ListWindows.h"
#include "listcore/ProgressWindow.h"
#include "maillist/Window2.h"
#include "urllist/Window3.h"

#include "fixtures/DnsFixture.h"
#include "fixtures/HttpFixture.h"
#include "fixtures/WhoisFixture.h"

#include <QDir>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <unistd.h>

namespace {

const QString MailDomainAnswer = QStringLiteral("Domain Name: MAIL.TEST\nRegistrar: Loopback\n");
const QString NoMatch = QStringLiteral("No match for \"OTHER\".\n");

// The tools this process started that are still there (not yet reaped included).
QStringList childTools() {
    QStringList names;
    const QString self = QString::number(getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        const int close = text.lastIndexOf(QLatin1Char(')'));
        const QStringList fields = text.mid(close + 2).split(QLatin1Char(' '));
        const QString name = text.mid(text.indexOf(QLatin1Char('(')) + 1,
                                      close - text.indexOf(QLatin1Char('(')) - 1);
        if (fields.size() > 1 && fields.at(1) == self &&
            (name == QLatin1String("curl") || name == QLatin1String("whois") ||
             name == QLatin1String("nslookup")))
            names << name;
    }
    return names;
}

} // namespace

class TestListRuns : public QObject {
    Q_OBJECT

private:
    RecordingMessages messages;
    std::unique_ptr<HttpFixture> http;
    std::unique_ptr<WhoisFixture> whois;
    std::unique_ptr<DnsFixture> dns;

    static void setRows(ListBox* list, int column, const QStringList& entries) {
        list->DeleteAllRows();
        for (const QString& entry : entries) {
            list->AddRow(QString());
            list->setCell(list->LastIndex(), column, entry);
        }
    }

    int probes() const {
        return int(http->requests().filter(QStringLiteral("www.wikipedia.org")).size());
    }

    static void waitForTheEnd(ListWindow* window) {
        QTRY_VERIFY_WITH_TIMEOUT(!window->isRunning(), 60000);
    }

private slots:
    void initTestCase() {
        QVERIFY(App::instance()->Event_Open());
        RegisterListWindows();
        http = std::make_unique<HttpFixture>();
        QVERIFY(http->isRunning());
        whois = std::make_unique<WhoisFixture>(
            QHash<QString, QString>{{DnsFixture::MxDomain, MailDomainAnswer}}, NoMatch);
        QVERIFY(whois->isReady());
        dns = std::make_unique<DnsFixture>();
        QVERIFY(dns->isReady());
    }

    void cleanupTestCase() {
        dns.reset();
        whois.reset();
        http.reset();
    }

    void init() {
        http->setDefault(QStringLiteral("200"));
        http->clearRequests();
        whois->clearLogs();
        dns->clearRuns();
        messages.texts.clear();
        for (ListWindow* w : {static_cast<ListWindow*>(Window2::instance()),
                              static_cast<ListWindow*>(Window3::instance())})
            w->toolTimeLimit = std::chrono::seconds(20);
    }

    void emailRun() {
        struct Row {
            QString address;
            QString registration;
            QString mailServer;
        };
        // "z" stands for a mail-server code of an earlier run: an undecided answer keeps it.
        const QList<Row> rows = {
            {QStringLiteral("someone@mail.test"), QStringLiteral("1"), QStringLiteral("1")},
            {QStringLiteral("  someone@mail.test  "), QStringLiteral("1"), QStringLiteral("1")},
            {QStringLiteral("someone@nothere.test"), QStringLiteral("0"), QStringLiteral("0")},
            {QStringLiteral("a@mail.test@elsewhere"), QStringLiteral("1"), QStringLiteral("1")},
            {QStringLiteral("a@b.c"), QStringLiteral("0"), QStringLiteral("z")},
            {QStringLiteral("a@bc"), QStringLiteral("x"), QStringLiteral("x")},
            {QStringLiteral("abc.test"), QStringLiteral("x"), QStringLiteral("x")},
            {QStringLiteral("abc@test"), QStringLiteral("x"), QStringLiteral("x")},
            {QStringLiteral("     "), QStringLiteral("x"), QStringLiteral("x")},
            {QStringLiteral("$(touch pwned)@mail.test"), QStringLiteral("1"), QStringLiteral("1")},
            {QStringLiteral("o'q\"`id`;@mail.test"), QStringLiteral("1"), QStringLiteral("1")},
            {QStringLiteral("-x@-evil.test"), QStringLiteral("0"), QStringLiteral("z")},
            {QString(10000, QLatin1Char('a')) + QStringLiteral("@mail.test"), QStringLiteral("1"),
             QStringLiteral("1")},
        };
        Window2* window = Window2::instance();
        QStringList addresses;
        for (const Row& row : rows)
            addresses << row.address;
        setRows(window->ListboxA1, 2, addresses);
        for (int i = 0; i < rows.size(); ++i)
            window->ListboxA1->setCell(i, 5, QStringLiteral("z"));
        window->show();
        QDir::setCurrent(TestHome::path());

        window->TimerA1_Action();
        QTest::mouseClick(window->GoButtonA1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window->openProgressWindow() || !window->isRunning(), 20000);
        waitForTheEnd(window);

        QVERIFY(messages.texts.isEmpty());
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(window->ListboxA1->Cell(i, 2), rows.at(i).address);
            QCOMPARE(window->ListboxA1->Cell(i, 4), rows.at(i).registration);
            QCOMPARE(window->ListboxA1->Cell(i, 5), rows.at(i).mailServer);
        }
        const QString mail = QStringLiteral("mail.test");
        const QStringList whoisDomains = {
            mail, mail, QStringLiteral("nothere.test"), mail, QStringLiteral("b.c"),
            mail, mail, QStringLiteral("-evil.test"),   mail};
        QList<QStringList> whoisRuns;
        for (const QString& domain : whoisDomains)
            whoisRuns << QStringList{QStringLiteral("--"), domain};
        QCOMPARE(whois->runs(), whoisRuns);
        QList<QStringList> dnsRuns;
        for (const QString& domain : whoisDomains) {
            if (!domain.startsWith(QLatin1Char('-')))
                dnsRuns << QStringList{QStringLiteral("-type=mx"), domain};
        }
        QCOMPARE(dns->runs(), dnsRuns);
        QVERIFY(!QFile::exists(TestHome::filePath(QStringLiteral("pwned"))));

        // The end state: the last row selected, Edit and Delete enabled, the progress gone.
        QCOMPARE(window->ListboxA1->ListIndex(), int(rows.size()) - 1);
        QVERIFY(window->EditButtonA1->isEnabled() && window->DeleteButtonA1->isEnabled());
        QCOMPARE(window->itr1, int(rows.size()));
        QVERIFY(!window->TimerA2->isActive());
        QTRY_VERIFY(!window->openProgressWindow());
    }

    void noConnectionChangesNothing() {
        Window2* window = Window2::instance();
        setRows(window->ListboxA1, 2, {QStringLiteral("someone@mail.test")});
        window->ListboxA1->setCell(0, 4, QStringLiteral("0"));
        QVERIFY(http->setDefault(QStringLiteral("close")));
        window->TimerA1_Action();
        window->GoButtonA1->click();
        waitForTheEnd(window);
        QTRY_COMPARE(messages.texts,
                     QStringList{QStringLiteral("There is no Internet connection")});
        QCOMPARE(window->ListboxA1->Cell(0, 4), QStringLiteral("0"));
        QCOMPARE(window->ListboxA1->Cell(0, 5), QString());
        QVERIFY(!window->openProgressWindow());
        QVERIFY(!window->TimerA2->isActive());
        QCOMPARE(whois->runs(), QList<QStringList>());
    }

    void rowsAddedAndRemovedDuringARun() {
        Window3* window = Window3::instance();
        window->toolTimeLimit = std::chrono::seconds(3);
        setRows(window->ListboxB1, 1,
                {http->url(QStringLiteral("/status/200")), http->url(QStringLiteral("/hang")),
                 http->url(QStringLiteral("/status/404"))});
        window->show();
        window->TimerB1_Action();
        window->GoButtonB1->click();
        QTRY_VERIFY_WITH_TIMEOUT(!http->requests().filter(QStringLiteral("/hang")).isEmpty(),
                                 20000);
        QCOMPARE(window->ListboxB1->Cell(0, 4), QStringLiteral("2"));

        // Verify again while the run goes on: ignored.
        const int probesSoFar = probes();
        window->GoButtonB1->click();

        // The finished first row goes, a new row comes at the end.
        window->ListboxB1->RemoveRow(0);
        window->ListboxB1->AddRow(QString());
        window->ListboxB1->setCell(window->ListboxB1->LastIndex(), 1,
                                   http->url(QStringLiteral("/status/503")));
        waitForTheEnd(window);

        QCOMPARE(window->ListboxB1->Cell(0, 4), QStringLiteral("x")); // cut off: no answer
        QCOMPARE(window->ListboxB1->Cell(1, 4), QStringLiteral("4"));
        QCOMPARE(window->ListboxB1->Cell(2, 4), QStringLiteral("5"));
        for (const char* path : {"/status/200", "/status/404", "/status/503", "/hang"})
            QCOMPARE(http->requests().filter(QLatin1String(path)).size(), 1);
        QCOMPARE(probes(), probesSoFar);
        QCOMPARE(window->itr1, 4);
    }

    void leavingDuringARunStopsIt() {
        Window3* window = Window3::instance();
        setRows(window->ListboxB1, 1,
                {http->url(QStringLiteral("/hang")), http->url(QStringLiteral("/status/200"))});
        window->show();
        window->TimerB1_Action();
        window->GoButtonB1->click();
        QTRY_VERIFY_WITH_TIMEOUT(!http->requests().filter(QStringLiteral("/hang")).isEmpty(),
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(childTools().contains(QStringLiteral("curl")), 5000);
        QVERIFY(window->openProgressWindow());
        QVERIFY(window->TimerB2->isActive());

        window->Toolbar1->ToolItemQuick->trigger();
        QVERIFY(window->isHidden() && Window1::instance()->isVisible());
        QVERIFY(!window->isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(childTools().isEmpty(), 10000);
        QTRY_VERIFY(!window->openProgressWindow());
        QVERIFY(!window->TimerB2->isActive() && !window->TimerB1->isActive());
        QVERIFY(window->FItemB1.isEmpty());
        // Nothing more comes: no late code, no further row.
        QTest::qWait(500);
        QCOMPARE(window->ListboxB1->Cell(0, 4), QString());
        QCOMPARE(window->ListboxB1->Cell(1, 4), QString());
        QVERIFY(http->requests().filter(QStringLiteral("/status/200")).isEmpty());
    }
};

PELLWICK_STARTUP_TEST_MAIN(TestListRuns)

#include "test_list_runs.moc"
