#include "checks/DomainWords.h"
#include "checks/MailServer.h"
#include "checks/ProcessRunner.h"
#include "checks/Registration.h"

#include "fixtures/DnsFixture.h"
#include "fixtures/WhoisFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(MailServerVerdict)

// Domains written to make a shell run something: only whois and nslookup may ever run, each
// given the domain's words literally.
class TestShellCharacters : public QObject {
    Q_OBJECT
private slots:
    void onlyTheToolRuns_data();
    void onlyTheToolRuns();
};

void TestShellCharacters::onlyTheToolRuns_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<MailServerVerdict>("mailVerdict");
    QTest::addColumn<bool>("nslookupRuns");
    const auto none = MailServerVerdict::NoMailServer;
    const auto undecided = MailServerVerdict::Undecided;
    const QString quote = QStringLiteral("x'.test';touch${IFS}canary;'");
    const QString substitution = QStringLiteral("x$(touch${IFS}canary).test");
    const QString backQuote = QStringLiteral("x`touch${IFS}canary`.test");
    const QString semicolon = QStringLiteral("x.test;touch${IFS}canary");
    const QString pipe = QStringLiteral("x.test|touch${IFS}canary&>canary");
    const QString longName = QString(5000, u'a') + QStringLiteral(".test");

    // One word each: nslookup asks for that literal name, which does not exist.
    QTest::newRow("quote") << quote << QStringList{quote} << none << true;
    QTest::newRow("$(...)") << substitution << QStringList{substitution} << none << true;
    QTest::newRow("back-quote") << backQuote << QStringList{backQuote} << none << true;
    QTest::newRow(";") << semicolon << QStringList{semicolon} << none << true;
    QTest::newRow("pipe, &, redirection") << pipe << QStringList{pipe} << none << true;
    QTest::newRow("thousands of characters")
        << longName << QStringList{longName} << undecided << true;
    // Never handed to nslookup.
    QTest::newRow("leading -") << "-port=1" << QStringList{"-port=1"} << undecided << false;
    QTest::newRow("blanks") << " x.test; touch canary " << QStringList{"x.test;", "touch", "canary"}
                            << undecided << false;
    QTest::newRow("line end") << "x.test\n$(touch canary)"
                              << QStringList{"x.test", "$(touch", "canary)"} << undecided << false;
}

void TestShellCharacters::onlyTheToolRuns() {
    QFETCH(QString, domain);
    QFETCH(QStringList, words);
    QFETCH(MailServerVerdict, mailVerdict);
    QFETCH(bool, nslookupRuns);

    // A shell started by a check would run here and leave the file "canary" behind.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(scratch.path()));
    const auto restoreFolder = qScopeGuard([&] { QDir::setCurrent(previousFolder); });

    // The WHOIS server gives no answer to anything.
    WhoisFixture whois({});
    DnsFixture dns;
    QVERIFY(whois.isReady());
    QVERIFY(dns.isReady());

    ProcessRunner runner;
    const RegistrationResult registration = CheckRegistration(runner, domain);
    QVERIFY(registration.registered);
    QVERIFY(registration.whoisText.isEmpty());
    QCOMPARE(CheckMailServer(runner, domain), mailVerdict);

    QVERIFY(!QFileInfo::exists(scratch.filePath(QStringLiteral("canary"))));
    const QList<QStringList> whoisRuns = whois.runs();
    QCOMPARE(whoisRuns.size(), 1);
    QCOMPARE(whoisRuns.first().mid(whoisRuns.first().indexOf("--") + 1), words);
    QCOMPARE(whois.queries(), QStringList{words.join(u' ').toLower()});
    const QList<QStringList> expectedNslookup{QStringList{"-type=mx"} + words};
    QCOMPARE(dns.runs(), nslookupRuns ? expectedNslookup : QList<QStringList>());
}

QTEST_GUILESS_MAIN(TestShellCharacters)
#include "test_shellcharacters.moc"
