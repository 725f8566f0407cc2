#include "checks/MailServer.h"
#include "checks/ProcessRunner.h"

#include "fixtures/DnsFixture.h"

#include <QTest>

Q_DECLARE_METATYPE(MailServerVerdict)

class TestMailServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void verdict_data();
    void verdict();
    void notPassedToTheTool_data();
    void notPassedToTheTool();
    void emptyDomainDoesNotWaitForInput();
    void silentServerIsUndecidedWithinTheBound();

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
        << DnsFixture::RelayedMxDomain << yes << "Authoritative answers can be found from";
    QTest::newRow("MX, trailing blanks") << "mail.test  " << yes << "mail exchanger";
    // "Authoritative answers can be found from" follows this reply too: it shows no MX.
    QTest::newRow("address only") << DnsFixture::AddressOnlyDomain << undecided
                                  << "Authoritative answers can be found from";
    QTest::newRow("address only, relayed")
        << DnsFixture::RelayedAddressOnlyDomain << undecided << "No answer";
    QTest::newRow("no such domain") << DnsFixture::MissingDomain << no << "NXDOMAIN";
    QTest::newRow("no such relayed domain") << "nothere.relay.test" << no << "NXDOMAIN";
    QTest::newRow("refused") << "outside.example" << no << "REFUSED";
    QTest::newRow("illegal name") << QString(300, u'a') + ".test" << undecided
                                  << "is not a legal name";
}

void TestMailServer::verdict() {
    QFETCH(QString, domain);
    QFETCH(MailServerVerdict, expected);
    QFETCH(QString, outputShows);
    ProcessRunner runner;
    QCOMPARE(CheckMailServer(runner, domain), expected);
    QVERIFY2(runner.Result().contains(outputShows), qPrintable(runner.Result()));
    const QList<QStringList> expectedRuns{QStringList{"-type=mx", domain.trimmed()}};
    QCOMPARE(dns->runs(), expectedRuns);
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
    ProcessRunner runner;
    QCOMPARE(CheckMailServer(runner, domain), MailServerVerdict::Undecided);
    QVERIFY(dns->runs().isEmpty());
}

void TestMailServer::emptyDomainDoesNotWaitForInput() {
    ProcessRunner runner(std::chrono::milliseconds(20000));
    QCOMPARE(CheckMailServer(runner, QStringLiteral("   ")), MailServerVerdict::Undecided);
    const QList<QStringList> expectedRuns{QStringList{"-type=mx"}};
    QCOMPARE(dns->runs(), expectedRuns);
    // nslookup read its null input and ended by itself.
    QVERIFY(!runner.timedOut());
}

void TestMailServer::silentServerIsUndecidedWithinTheBound() {
    DnsFixture silent(DnsFixture::Mode::Silent);
    QVERIFY(silent.isReady());
    ProcessRunner runner(std::chrono::milliseconds(1500));
    QCOMPARE(CheckMailServer(runner, QString::fromLatin1(DnsFixture::MxDomain)),
             MailServerVerdict::Undecided);
    QCOMPARE(silent.runs().size(), 1);
}

QTEST_GUILESS_MAIN(TestMailServer)
#include "test_mailserver.moc"
