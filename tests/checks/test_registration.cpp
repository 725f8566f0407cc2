#include "checks/Registration.h"

#include "fixtures/LoopbackPorts.h"
#include "fixtures/WhoisFixture.h"
#include "support/Await.h"
#include "support/Environment.h"

#include <QTest>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(RegistrationVerdict)

namespace {
const QString Registered = QStringLiteral("Domain Name: %1\nRegistrar: Loopback Registrar\n");

// The result, or none when the check has not called back within the bound.
std::optional<RegistrationResult> check(ToolRunner& runner, const QString& domain) {
    return await<RegistrationResult>([&](auto done) { CheckRegistration(runner, domain, done); },
                                     std::chrono::seconds(30));
}

// Every registry row as the checks must know it, written out so that a wrong ending, host or
// marker text in the table fails: the domain ending, the WHOIS host asked ("" where the whois
// tool picks it) and the text that host prints for a domain it holds no record of. The last
// row is the default one, for an ending no key matches.
struct ExpectedRegistry {
    const char* ending;
    const char* server;
    const char* marker;
};
const ExpectedRegistry Registries[] = {
    {".org", "whois.pir.org", "NOT FOUND"},
    {".eu", "whois.eu", "Status: "},
    {".info", "whois.afilias.net", "NOT FOUND"},
    {".jp", "whois.jprs.jp", "No match!!"},
    {".cn", "whois.cnnic.cn", "no matching record"},
    {".hk", "whois.hkirc.hk", "The domain has not been registered"},
    {".gov", "whois.dotgov.gov", "No match for "},
    {".uk", "whois.nic.uk", "No match for "},
    {".us", "whois.nic.us", "Not found: "},
    {".ru", "whois.tcinet.ru", "No entries found for the selected source"},
    {".tw", "whois.twnic.net.tw", "No Found"},
    {".tv", "whois.nic.tv", "No Found"},
    {".nz", "whois.irs.net.nz", "220 Available"},
    {".au", "whois.auda.org.au", "No Data Found"},
    {".sg", "whois.sgnic.sg", "Domain Not Found"},
    {".kr", "whois.kr", "Above domain name is not registered to KRNIC"},
    {".mx", "whois.mx", "No match for "},
    {".fr", "whois.nic.fr", "No entries found in the AFNIC Database"},
    {".cz", "whois.nic.cz", "no entries found"},
    {".cc", "ccwhois.verisign-grs.com", "No match for "},
    {".example", "", "No match for "},
};

// A registry's answer around a text, as a WHOIS service prints it.
QString answerHolding(const QString& text) {
    return QStringLiteral("% Loopback WHOIS\n") + text + QStringLiteral("\n");
}

} // namespace

class TestRegistration : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<WhoisFixture> whois;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void arguments_data();
    void arguments();
    void verdict_data();
    void verdict();
    void everyRowJudgedByItsOwnMarker_data();
    void everyRowJudgedByItsOwnMarker();
    void emptyDomainRunsBareWhois();
    void judgement_data();
    void judgement();
    void noAnswerIsUndecided_data();
    void noAnswerIsUndecided();
};

void TestRegistration::initTestCase() {
    // One server for the whole program: every row's domains and their answers.
    QHash<QString, QString> answers{
        {"small.org", "Domain not found.\n"},
        {"missing.info", "NOT FOUND\n"},
        {"missing.eu", "Domain: missing.eu\nStatus: AVAILABLE\n"},
        {"other.nz", "NOT FOUND\n"},
        {"silent.org", ""},
    };
    // Per registry: its marker, the marker without its first or its last character, none.
    for (const ExpectedRegistry& row : Registries) {
        const QString ending = QString::fromLatin1(row.ending);
        const QString marker = QString::fromLatin1(row.marker);
        answers.insert("absent" + ending, answerHolding(marker));
        answers.insert("headless" + ending, answerHolding(marker.mid(1)));
        answers.insert("tailless" + ending, answerHolding(marker.chopped(1)));
        answers.insert("held" + ending, Registered.arg("HELD" + ending.toUpper()));
    }
    whois = std::make_unique<WhoisFixture>(answers, QStringLiteral("No match for \"\".\n"));
    QVERIFY(whois->isReady());
}

void TestRegistration::cleanupTestCase() {
    whois.reset();
}

void TestRegistration::init() {
    whois->clearLogs();
}

void TestRegistration::arguments_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("own ending") << "example.org"
                                << QStringList{"-h", "whois.pir.org", "--", "example.org"};
    QTest::newRow("capitals") << "EXAMPLE.JP"
                              << QStringList{"-h", "whois.jprs.jp", "--", "EXAMPLE.JP"};
    QTest::newRow("key before the end wins")
        << "shop.cnet.com" << QStringList{"-h", "whois.cnnic.cn", "--", "shop.cnet.com"};
    QTest::newRow("two keys: .gov before .uk")
        << "agency.gov.uk" << QStringList{"-h", "whois.dotgov.gov", "--", "agency.gov.uk"};
    QTest::newRow("two keys: .org before .eu")
        << "club.eu.org" << QStringList{"-h", "whois.pir.org", "--", "club.eu.org"};
    QTest::newRow(".cc") << "example.cc"
                         << QStringList{"-h", "ccwhois.verisign-grs.com", "--", "example.cc"};
    QTest::newRow("no key: the tool picks") << "example.com" << QStringList{"--", "example.com"};
    QTest::newRow("blanks split words") << " a.com\tb.com \n"
                                        << QStringList{"--", "a.com", "b.com"};
    QTest::newRow("leading dash stays a word")
        << "-h.org" << QStringList{"-h", "whois.pir.org", "--", "-h.org"};
    QTest::newRow("empty") << "" << QStringList{"--"};
}

void TestRegistration::arguments() {
    QFETCH(QString, domain);
    QTEST(WhoisArguments(domain), "expected");
}

void TestRegistration::verdict_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("serverAsked");
    QTest::addColumn<bool>("registered");
    QTest::newRow("marker ignores case") << "small.org"
                                         << "Domain not found.\n"
                                         << "whois.pir.org" << false;
    QTest::newRow("capitals") << "MISSING.INFO"
                              << "NOT FOUND\n"
                              << "whois.afilias.net" << false;
    QTest::newRow("missing .eu") << "missing.eu"
                                 << "Domain: missing.eu\nStatus: AVAILABLE\n"
                                 << "whois.eu" << false;
    QTest::newRow("another row's marker does not count") << "other.nz"
                                                         << "NOT FOUND\n"
                                                         << "whois.irs.net.nz" << true;
    QTest::newRow("no answer counts as registered") << "silent.org"
                                                    << ""
                                                    << "whois.pir.org" << true;
}

void TestRegistration::verdict() {
    QFETCH(QString, domain);
    QFETCH(QString, answer);
    QFETCH(QString, serverAsked);
    QFETCH(bool, registered);
    ToolRunner runner;
    const std::optional<RegistrationResult> result = check(runner, domain);
    QVERIFY(result);
    QCOMPARE(result->verdict,
             registered ? RegistrationVerdict::Registered : RegistrationVerdict::NotRegistered);
    QVERIFY2(result->whoisText.contains(answer), qPrintable(result->whoisText));

    const QStringList asked =
        serverAsked.isEmpty() ? QStringList() : QStringList{"-h", serverAsked};
    const QList<QStringList> expectedRuns{asked + QStringList{"--", domain}};
    QCOMPARE(whois->runs(), expectedRuns);
    // whois hands the server the domain in small letters.
    QCOMPARE(whois->queries(), QStringList{domain.toLower()});
}

void TestRegistration::everyRowJudgedByItsOwnMarker_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("marker");
    for (const ExpectedRegistry& row : Registries)
        QTest::newRow(row.ending) << QString::fromLatin1(row.ending)
                                  << QString::fromLatin1(row.server)
                                  << QString::fromLatin1(row.marker);
}

// The whole marker, and nothing shorter, makes a domain not registered.
void TestRegistration::everyRowJudgedByItsOwnMarker() {
    QFETCH(QString, ending);
    QFETCH(QString, server);
    QFETCH(QString, marker);
    const struct {
        QString domain;
        QString answer;
        RegistrationVerdict verdict;
    } cases[] = {
        {"absent" + ending, answerHolding(marker), RegistrationVerdict::NotRegistered},
        {"headless" + ending, answerHolding(marker.mid(1)), RegistrationVerdict::Registered},
        {"tailless" + ending, answerHolding(marker.chopped(1)), RegistrationVerdict::Registered},
        {"held" + ending, Registered.arg("HELD" + ending.toUpper()),
         RegistrationVerdict::Registered},
    };
    const QStringList asked = server.isEmpty() ? QStringList() : QStringList{"-h", server};

    ToolRunner runner;
    QList<QStringList> expectedRuns;
    for (const auto& one : cases) {
        const std::optional<RegistrationResult> result = check(runner, one.domain);
        QVERIFY2(result, qPrintable(one.domain));
        QVERIFY2(result->verdict == one.verdict, qPrintable(one.domain));
        QVERIFY2(result->whoisText.contains(one.answer), qPrintable(result->whoisText));
        expectedRuns << asked + QStringList{"--", one.domain};
    }
    // One whois run per call, each asking the row's own registry.
    QCOMPARE(whois->runs(), expectedRuns);
}

void TestRegistration::emptyDomainRunsBareWhois() {
    ToolRunner runner;
    const std::optional<RegistrationResult> result = check(runner, QString());
    // whois without a query prints its usage, asks no server and fails: no verdict.
    const QList<QStringList> expectedRuns{QStringList{"--"}};
    QCOMPARE(whois->runs(), expectedRuns);
    QVERIFY(whois->queries().isEmpty());
    QVERIFY(result);
    QCOMPARE(result->verdict, RegistrationVerdict::Undecided);
    QVERIFY(result->whoisText.contains("Usage"));
}

void TestRegistration::judgement_data() {
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<RegistrationVerdict>("verdict");
    QTest::addColumn<QString>("whoisText");
    const auto yes = RegistrationVerdict::Registered;
    const auto no = RegistrationVerdict::NotRegistered;
    const auto undecided = RegistrationVerdict::Undecided;

    QTest::newRow("marker") << true << 0 << "NOT FOUND" << no << "NOT FOUND";
    QTest::newRow("no marker") << true << 0 << "Domain Name: X.ORG" << yes << "Domain Name: X.ORG";
    QTest::newRow("empty answer") << true << 0 << "" << yes << "";
    // A server whois could not reach is told by the exit status alone.
    QTest::newRow("failed, no marker")
        << true << 2 << "connect: Connection refused" << undecided << "connect: Connection refused";
    QTest::newRow("failed, marker") << true << 1 << "NOT FOUND" << no << "NOT FOUND";
    // Whatever a run without answer printed, it is no verdict and no WHOIS text.
    QTest::newRow("no answer") << false << 0 << "" << undecided << "";
    QTest::newRow("no answer, text without marker")
        << false << 0 << "Domain Name: X.ORG" << undecided << "";
}

void TestRegistration::judgement() {
    QFETCH(bool, answered);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    const RegistrationResult result =
        JudgeRegistration("x.org", ToolOutcome{answered, output, exitCode});
    QTEST(result.verdict, "verdict");
    QTEST(result.whoisText, "whoisText");
}

void TestRegistration::noAnswerIsUndecided_data() {
    // What whois printed, as the result's WHOIS text: nothing for a run without an answer.
    QTest::addColumn<QString>("whoisIs");
    QTest::addColumn<QString>("whoisText");
    QTest::newRow("missing") << "missing"
                             << "";
    // whois waits a minute for a silent server, longer than the wait for the result: a result
    // at all shows the runner's bound ended it.
    QTest::newRow("hung") << "hung"
                          << "";
    // Told by whois's exit status alone.
    QTest::newRow("server refuses") << "refused"
                                    << "connect: Connection refused\n";
}

void TestRegistration::noAnswerIsUndecided() {
    QFETCH(QString, whoisIs);
    std::optional<OnlyToolsOnPath> noTools;
    std::optional<ScopedVariable> whoisPort;
    if (whoisIs == "missing")
        noTools.emplace();
    else
        whoisPort.emplace("PELLWICK_WHOIS_PORT",
                          QByteArray::number(whoisIs == "hung" ? silentPort() : refusingPort()));

    ToolRunner runner(std::chrono::milliseconds(1500));
    const std::optional<RegistrationResult> result = check(runner, "missing.org");
    QVERIFY(result);
    QCOMPARE(result->verdict, RegistrationVerdict::Undecided);
    QTEST(result->whoisText, "whoisText");
}

QTEST_GUILESS_MAIN(TestRegistration)
#include "test_registration.moc"
