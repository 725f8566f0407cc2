/*
 * Sends domains built from shell quoting, substitution, separators, blanks and a 5000-character
 * name through CheckRegistration and CheckMailServer, against local WHOIS and DNS fixtures. Each
 * row gives the words the domain should split into, the expected mail verdict, and whether
 * nslookup should run at all. The test runs inside a scratch folder, then checks that no "canary"
 * file appeared and that whois ran exactly once with those words after "--". It also checks that
 * nslookup ran with "-type=mx" and the words only when the row expects it.
 */
#include "checks/DomainWords.h"
#include "checks/MailServer.h"
#include "checks/Registration.h"

#include "fixtures/DnsFixture.h"
#include "fixtures/WhoisFixture.h"
#include "support/Await.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(MailServerVerdict)

// Domains written to make a shell run something: only whois and nslookup may ever run, each
// given the domain's words literally.
class TestShellCharacters : public QObject {
    Q_OBJECT
private:
    // Both fixtures are built once in initTestCase and shared by every row; init clears their logs
    // so that each row sees only its own runs and queries.
    std::unique_ptr<WhoisFixture> whois;
    std::unique_ptr<DnsFixture> dns;

private slots:
    void initTestCase() {
        // The WHOIS server gives no answer to anything.
        whois = std::make_unique<WhoisFixture>(QHash<QString, QString>{});
        dns = std::make_unique<DnsFixture>();
        QVERIFY(whois->isReady());
        QVERIFY(dns->isReady());
    }
    void cleanupTestCase() {
        dns.reset();
        whois.reset();
    }
    void init() {
        whois->clearLogs();
        dns->clearRuns();
    }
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
    // ${IFS} stands in for a blank, so each of these domains stays a single word when split on
    // blanks.
    const QString quote = QStringLiteral("x'.test';touch${IFS}canary;'");
    const QString substitution = QStringLiteral("x$(touch${IFS}canary).test");
    const QString backQuote = QStringLiteral("x`touch${IFS}canary`.test");
    const QString semicolon = QStringLiteral("x.test;touch${IFS}canary");
    const QString pipe = QStringLiteral("x.test|touch${IFS}canary&>canary");
    const QString longName = QString(5000, u'a') + QStringLiteral(".test");

    // One word each: nslookup asks for that literal name. Under "test" it does not exist;
    // outside it the name server refuses, which decides nothing.
    QTest::newRow("quote") << quote << QStringList{quote} << undecided << true;
    QTest::newRow("$(...)") << substitution << QStringList{substitution} << none << true;
    QTest::newRow("back-quote") << backQuote << QStringList{backQuote} << none << true;
    QTest::newRow(";") << semicolon << QStringList{semicolon} << undecided << true;
    QTest::newRow("pipe, &, redirection") << pipe << QStringList{pipe} << undecided << true;
    QTest::newRow("thousands of characters")
        << longName << QStringList{longName} << undecided << true;
    // Never handed to nslookup.
    QTest::newRow("leading -") << "-port=1" << QStringList{"-port=1"} << undecided << false;
    // Blanks split the domain into three words, and a domain of several words is never given to
    // nslookup.
    QTest::newRow("blanks") << " x.test; touch canary " << QStringList{"x.test;", "touch", "canary"}
                            << undecided << false;
    // A line end splits words just as blanks do.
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
    // Any shell a check started would create "canary" here; the guard is declared after scratch,
    // so it restores the folder before the scratch folder is removed, even when a check fails
    // early.
    QVERIFY(QDir::setCurrent(scratch.path()));
    const auto restoreFolder = qScopeGuard([&] { QDir::setCurrent(previousFolder); });

    ToolRunner runner;
    const std::optional<RegistrationResult> registration =
        await<RegistrationResult>([&](auto done) { CheckRegistration(runner, domain, done); });
    QVERIFY(registration);
    // The WHOIS fixture answers nothing, so every row is judged Registered with empty WHOIS text.
    QCOMPARE(registration->verdict, RegistrationVerdict::Registered);
    QVERIFY(registration->whoisText.isEmpty());
    const std::optional<MailServerVerdict> mailServer =
        await<MailServerVerdict>([&](auto done) { CheckMailServer(runner, domain, done); });
    // Comparing optionals means a check that never calls back fails here as well as a wrong
    // verdict.
    QCOMPARE(mailServer, std::optional<MailServerVerdict>(mailVerdict));

    QVERIFY(!QFileInfo::exists(scratch.filePath(QStringLiteral("canary"))));
    const QList<QStringList> whoisRuns = whois->runs();
    QCOMPARE(whoisRuns.size(), 1);
    // Only the words after "--" are compared; the "-h" server part before them is left out.
    QCOMPARE(whoisRuns.first().mid(whoisRuns.first().indexOf("--") + 1), words);
    // The server receives a single query: the words joined by one space, in lower case.
    QCOMPARE(whois->queries(), QStringList{words.join(u' ').toLower()});
    const QList<QStringList> expectedNslookup{QStringList{"-type=mx"} + words};
    QCOMPARE(dns->runs(), nslookupRuns ? expectedNslookup : QList<QStringList>());
}

QTEST_GUILESS_MAIN(TestShellCharacters)
#include "test_shellcharacters.moc"
