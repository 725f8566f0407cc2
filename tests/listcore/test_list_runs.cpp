// Batch runs of the list-window core against the loopback servers: the e-mail run's codes,
// tool arguments and progress window, no connection, rows added and removed during a run
// (also the row being checked), Verify during a run, and leaving the window while a tool
// hangs.
#include "support/AppTestMain.h"
#include "support/Await.h"
#include "support/CheckServers.h"
#include "support/ListWindowTest.h"
#include "support/ProcessGroups.h"
#include "support/SeamFakes.h"

#include "app/MainWindowRegistration.h"
#include "checks/ToolRunner.h"
#include "checks/UrlStatus.h"
#include "home/Window1.h"
#include "listcore/ProgressWindow.h"
#include "maillist/Window2.h"
#include "urllist/Window3.h"
#include "widgets/ListBox.h"
#include "widgets/Toolbar1.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// The tools this process started that are still there (not yet reaped included).
QList<ProcessEntry> childToolProcesses() {
    QList<ProcessEntry> tools;
    for (const ProcessEntry& process : processes()) {
        if (process.parent == getpid() &&
            (process.name == "curl" || process.name == "whois" || process.name == "nslookup"))
            tools << process;
    }
    return tools;
}

QStringList childTools() {
    QStringList names;
    for (const ProcessEntry& process : childToolProcesses())
        names << QString::fromLatin1(process.name);
    return names;
}

// Ends the tool the run has going, the curl waiting for the page that never answers, as a
// cut-off ends it: with no answer. The tests end it themselves rather than by a short bound,
// which the runs that do get an answer would share on a busy machine.
bool endTheHungRun() {
    QList<ProcessEntry> running = childToolProcesses();
    running.removeIf([](const ProcessEntry& process) { return process.state == "Z"; });
    return running.size() == 1 && running.first().name == "curl" &&
           killGroup(running.first().group);
}

} // namespace

class TestListRuns : public QObject {
    Q_OBJECT

private:
    RecordingMessages messages;
    std::unique_ptr<CheckServers> servers;

    // Starts a run of the Pellweb window over `urls` and waits (bounded) until it asks for the
    // page that never answers.
    bool runHangs(Window3* window, const QStringList& urls) {
        fillList(window->ListboxB1, 1, urls);
        window->show();
        window->TimerB1_Action();
        window->GoButtonB1->click();
        return QTest::qWaitFor(
            [this] { return !servers->http.requests().filter(QStringLiteral("/hang")).isEmpty(); },
            20000);
    }

    // A curl run of the test's own against the fixture, to its answer.
    bool oneToolRunToItsEnd() {
        ToolRunner runner(std::chrono::seconds(30));
        const std::optional<ToolOutcome> outcome = await<ToolOutcome>([&](auto done) {
            runner.run(
                QStringLiteral("curl"),
                CurlArguments(runner.timeLimit(), servers->http.url(QStringLiteral("/status/204"))),
                done);
        });
        return outcome && outcome->answered && outcome->output == QLatin1String("204");
    }

    int probes() const {
        return int(servers->http.requests().filter(QStringLiteral("www.wikipedia.org")).size());
    }

private slots:
    void initTestCase() {
        QVERIFY(App::instance()->Event_Open());
        RegisterMainWindows();
        servers = std::make_unique<CheckServers>();
        QVERIFY(servers->ready());
    }

    void cleanupTestCase() { servers.reset(); }

    void init() {
        servers->reset();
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
        fillList(window->ListboxA1, 2, addresses);
        for (int i = 0; i < rows.size(); ++i)
            window->ListboxA1->setCell(i, 5, QStringLiteral("z"));
        window->show();
        QDir::setCurrent(TestHome::path());

        // The progress window as the run's first result reaches the list: shown, counting the
        // rows, fed by the progress timer.
        QStringList progressAtFirstResult;
        QObject watch;
        connect(window->ListboxA1->rows(), &RowListModel::dataChanged, &watch, [&] {
            if (!progressAtFirstResult.isEmpty())
                return;
            const ProgressWindow* progress = window->openProgressWindow();
            progressAtFirstResult = {progress && progress->isVisible() ? QStringLiteral("shown")
                                                                       : QStringLiteral("none"),
                                     progress ? progress->MaxField1->text() : QString(),
                                     window->TimerA2->isActive() ? QStringLiteral("timer")
                                                                 : QStringLiteral("no timer")};
        });
        pressVerify(window);
        QVERIFY(runEnds(window));
        QCOMPARE(progressAtFirstResult,
                 (QStringList{QStringLiteral("shown"), QString::number(rows.size()),
                              QStringLiteral("timer")}));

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
        QCOMPARE(servers->whois.runs(), whoisRuns);
        QList<QStringList> dnsRuns;
        for (const QString& domain : whoisDomains) {
            if (!domain.startsWith(QLatin1Char('-')))
                dnsRuns << QStringList{QStringLiteral("-type=mx"), domain};
        }
        QCOMPARE(servers->dns.runs(), dnsRuns);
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
        fillList(window->ListboxA1, 2, {QStringLiteral("someone@mail.test")});
        window->ListboxA1->setCell(0, 4, QStringLiteral("0"));
        QVERIFY(servers->http.setDefault(QStringLiteral("close")));
        window->TimerA1_Action();
        window->GoButtonA1->click();
        QVERIFY(runEnds(window));
        QTRY_COMPARE(messages.texts,
                     QStringList{QStringLiteral("There is no Internet connection")});
        QCOMPARE(window->ListboxA1->Cell(0, 4), QStringLiteral("0"));
        QCOMPARE(window->ListboxA1->Cell(0, 5), QString());
        QVERIFY(!window->openProgressWindow());
        QVERIFY(!window->TimerA2->isActive());
        QCOMPARE(servers->whois.runs(), QList<QStringList>());
    }

    void rowsAddedAndRemovedDuringARun() {
        Window3* window = Window3::instance();
        QVERIFY(runHangs(window, {servers->http.url(QStringLiteral("/status/200")),
                                  servers->http.url(QStringLiteral("/hang")),
                                  servers->http.url(QStringLiteral("/status/404"))}));
        QCOMPARE(window->ListboxB1->Cell(0, 4), QStringLiteral("2"));

        // Verify again while the run goes on: ignored.
        const int probesSoFar = probes();
        window->GoButtonB1->click();

        // The finished first row goes, a new row comes at the end.
        window->ListboxB1->RemoveRow(0);
        addEntry(window->ListboxB1, 1, servers->http.url(QStringLiteral("/status/503")));
        QVERIFY(endTheHungRun());
        QVERIFY(runEnds(window));

        QCOMPARE(window->ListboxB1->Cell(0, 4), QStringLiteral("x")); // ended: no answer
        QCOMPARE(window->ListboxB1->Cell(1, 4), QStringLiteral("4"));
        QCOMPARE(window->ListboxB1->Cell(2, 4), QStringLiteral("5"));
        for (const char* path : {"/status/200", "/status/404", "/status/503", "/hang"})
            QCOMPARE(servers->http.requests().filter(QLatin1String(path)).size(), 1);
        QCOMPARE(probes(), probesSoFar);
        QCOMPARE(window->itr1, 4);
    }

    // A row removed while its own check runs: that check's result lands nowhere, and the
    // rows after it get only their own.
    void aRowRemovedDuringItsCheckGetsNoResult() {
        Window3* window = Window3::instance();
        ListBox* list = window->ListboxB1;
        const QString done = servers->http.url(QStringLiteral("/status/200"));
        const QString hung = servers->http.url(QStringLiteral("/hang"));
        const QString next = servers->http.url(QStringLiteral("/status/404"));
        QVERIFY(runHangs(window, {done, hung, next}));

        // Every cell written from now on, as the entry of its row and the row's code.
        QStringList writes;
        QObject watch;
        connect(list->rows(), &RowListModel::dataChanged, &watch, [&](const QModelIndex& changed) {
            writes << list->Cell(changed.row(), 1) + QLatin1Char(' ') +
                          list->Cell(changed.row(), 4);
        });
        QCOMPARE(list->Cell(1, 1), hung);
        QVERIFY(window->isRunning());
        list->RemoveRow(1);
        QVERIFY(endTheHungRun());
        QVERIFY(runEnds(window));

        QCOMPARE(writes, QStringList{next + QStringLiteral(" 4")});
        QCOMPARE(
            list->AllCells(),
            (QList<QStringList>{{QString(), done, QString(), QString(), QStringLiteral("2")},
                                {QString(), next, QString(), QString(), QStringLiteral("4")}}));
        QCOMPARE(window->itr1, 3);
        for (const QString& path : {QStringLiteral("/hang"), QStringLiteral("/status/404")})
            QCOMPARE(servers->http.requests().filter(path).size(), 1);
    }

    void leavingDuringARunStopsIt() {
        Window3* window = Window3::instance();
        QVERIFY(runHangs(window, {servers->http.url(QStringLiteral("/hang")),
                                  servers->http.url(QStringLiteral("/status/200"))}));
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
        // Nothing more comes: no late code, no further row. Whatever the killed curl's end
        // would set going follows it through the event loop within a few turns, while a tool
        // run of the test's own, started after it, takes a whole run to its answer.
        QVERIFY(oneToolRunToItsEnd());
        QCOMPARE(childTools(), QStringList());
        QCOMPARE(window->ListboxB1->Cell(0, 4), QString());
        QCOMPARE(window->ListboxB1->Cell(1, 4), QString());
        QVERIFY(servers->http.requests().filter(QStringLiteral("/status/200")).isEmpty());
    }
};

PELLWICK_STARTUP_TEST_MAIN(TestListRuns)

#include "test_list_runs.moc"
