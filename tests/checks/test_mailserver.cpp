#include "checks/MailServer.h"

#include "fixtures/DnsFixture.h"
#include "support/Await.h"
#include "support/Environment.h"

#include <QTest>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(MailServerVerdict)

using namespace std::chrono_literals;

namespace {
// The verdict, or none when the check has not called back within the bound: an answer that
// never comes is a fault, not an undecided domain.
std::optional<MailServerVerdict> check(ToolRunner& runner, const QString& domain) {
    return await<MailServerVerdict>([&](auto done) { CheckMailServer(runner, domain, done); }, 30s);
}
} // namespace

class TestMailServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void verdict_data();
    void verdict();
    void judgement_data();
    void judgement();
    void notPassedToTheTool_data();
    void notPassedToTheTool();
    void noAnswerIsUndecided_data();
    void noAnswerIsUndecided();

private:
    DnsFixture* dns = nullptr;
};

void TestMailServer::initTestCase() {
    dns = new DnsFixture;
    QVERIFY(dns->isReady());
}

void TestMailServer::cleanupTestCase() {
    delete dns;
}

void TestMailServer::init() {
    dns->clearRuns();
}

void TestMailServer::verdict_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<MailServerVerdict>("expected");
    // A text the tool's output shows, to pin down which kind of answer was judged.
    QTest::addColumn<QString>("outputShows");
    const auto yes = MailServerVerdict::MailServer;
    const auto no = MailServerVerdict::NoMailServer;
    const auto undecided = MailServerVerdict::Undecided;

    QTest::newRow("MX, authoritative") << DnsFixture::MxDomain << yes << "mail exchanger = 10";
    QTest::newRow("MX, capitals") << "MAIL.TEST" << yes << "mail exchanger = 10";
    QTest::newRow("MX, non-authoritative")
        << DnsFixture::RelayedMxDomain << yes << "Non-authoritative answer";
    QTest::newRow("MX, trailing blanks") << "mail.test  " << yes << "mail exchanger";
    QTest::newRow("exists without MX (NODATA)")
        << DnsFixture::AddressOnlyDomain << no << "Can't find aonly.test: No answer";
    QTest::newRow("exists without MX, relayed")
        << DnsFixture::RelayedAddressOnlyDomain << no << "No answer";
    QTest::newRow("null MX") << DnsFixture::NullMxDomain << no << "mail exchanger = 0 .";
    QTest::newRow("no such domain") << DnsFixture::MissingDomain << no << "NXDOMAIN";
    QTest::newRow("no such relayed domain") << "nothere.relay.test" << no << "NXDOMAIN";
    // The server would not answer: that says nothing about the domain.
    QTest::newRow("refused") << "outside.example" << undecided << "REFUSED";
    QTest::newRow("illegal name") << QString(300, u'a') + ".test" << undecided
                                  << "is not a legal name";
}

void TestMailServer::verdict() {
    QFETCH(QString, domain);
    QFETCH(MailServerVerdict, expected);
    QFETCH(QString, outputShows);
    ToolRunner runner;
    QCOMPARE(check(runner, domain), std::optional(expected));

    // The same query once more, to see what the tool printed.
    const std::optional<ToolOutcome> outcome = await<ToolOutcome>(
        [&](auto done) { runner.run("nslookup", NslookupArguments(domain), done); });
    QVERIFY(outcome && outcome->answered);
    QVERIFY2(outcome->output.contains(outputShows), qPrintable(outcome->output));
    const QStringList arguments{"-type=mx", domain.trimmed()};
    QCOMPARE(dns->runs(), (QList<QStringList>{arguments, arguments}));
}

void TestMailServer::judgement_data() {
    // Forms the fixture's name server cannot be made to give.
    QTest::addColumn<QString>("output");
    QTest::addColumn<MailServerVerdict>("expected");
    const auto yes = MailServerVerdict::MailServer;
    const auto undecided = MailServerVerdict::Undecided;
    const QString head = "Server:\t\t127.0.0.1\nAddress:\t127.0.0.1#53\n\n";

    QTest::newRow("server failure") << head + "** server can't find x.test: SERVFAIL\n\n"
                                    << undecided;
    QTest::newRow("timed out") << ";; connection timed out; no servers could be reached\n\n"
                               << undecided;
    QTest::newRow("no server reached")
        << ";; communications error to 127.0.0.1#53: connection refused\n"
           ";; no servers could be reached\n\n"
        << undecided;
    QTest::newRow("nothing") << "" << undecided;
    QTest::newRow("a real host beside a null MX")
        << head + "x.test\tmail exchanger = 0 .\nx.test\tmail exchanger = 10 mx.x.test.\n"
        << yes;
}

void TestMailServer::judgement() {
    QFETCH(QString, output);
    QTEST(JudgeMailServerAnswer(output), "expected");
}

void TestMailServer::notPassedToTheTool_data() {
    QTest::addColumn<QString>("domain");
    QTest::newRow("option") << "-port=53";
    QTest::newRow("option after a blank") << " -timeout=99";
    QTest::newRow("dash alone") << "-";
    // The second word would be taken as the name server to ask.
    QTest::newRow("two words") << "mail.test outside.example";
    QTest::newRow("words on two lines") << "mail.test\nmail.test";
}

void TestMailServer::notPassedToTheTool() {
    QFETCH(QString, domain);
    ToolRunner runner;
    int calls = 0;
    CheckMailServer(runner, domain, [&calls](MailServerVerdict verdict) {
        QCOMPARE(verdict, MailServerVerdict::Undecided);
        ++calls;
    });
    // Even without a tool the answer comes later, from the event loop.
    QCOMPARE(calls, 0);
    QTRY_COMPARE(calls, 1);
    QVERIFY(dns->runs().isEmpty());
}

void TestMailServer::noAnswerIsUndecided_data() {
    QTest::addColumn<QString>("nslookupIs");
    QTest::addColumn<QString>("domain");
    // The runs the name server that nslookup was sent to saw.
    QTest::addColumn<QList<QStringList>>("runs");
    const QString domain = QString::fromLatin1(DnsFixture::MxDomain);
    // The runner's bound lies far beyond the wait for the verdict: a verdict at all shows that
    // nslookup read its null input and ended by itself.
    QTest::newRow("given no domain") << "reading its input"
                                     << "   " << QList<QStringList>{{"-type=mx"}};
    // nslookup would wait for the silent server far longer than the wait for the verdict: a
    // verdict at all shows that the runner's bound ended the run.
    QTest::newRow("silent server")
        << "waiting for a silent server" << domain << QList<QStringList>{{"-type=mx", domain}};
    QTest::newRow("missing") << "missing" << domain << QList<QStringList>();
}

void TestMailServer::noAnswerIsUndecided() {
    QFETCH(QString, nslookupIs);
    QFETCH(QString, domain);
    std::optional<OnlyToolsOnPath> noTools;
    std::unique_ptr<DnsFixture> silent;
    std::chrono::milliseconds limit = 10min;
    if (nslookupIs == "missing") {
        noTools.emplace();
    } else if (nslookupIs == "waiting for a silent server") {
        silent = std::make_unique<DnsFixture>(DnsFixture::Mode::Silent);
        QVERIFY(silent->isReady());
        limit = 1500ms;
    }

    ToolRunner runner(limit);
    QCOMPARE(check(runner, domain), std::optional(MailServerVerdict::Undecided));
    const DnsFixture* asked = silent ? silent.get() : dns;
    QTEST(asked->runs(), "runs");
}

QTEST_GUILESS_MAIN(TestMailServer)
#include "test_mailserver.moc"
