#include "checks/ProcessRunner.h"
#include "checks/Registration.h"

#include "fixtures/WhoisFixture.h"

#include <QTest>

#include <memory>

namespace {
const QString Registered = QStringLiteral("Domain Name: %1\nRegistrar: Loopback Registrar\n");
}

class TestRegistration : public QObject {
    Q_OBJECT
private slots:
    void tableRowsInOrder();
    void arguments_data();
    void arguments();
    void verdict_data();
    void verdict();
    void everyRowJudgedByItsOwnMarker();
    void emptyDomainRunsBareWhois();
};

void TestRegistration::tableRowsInOrder() {
    const QStringList keys{".org", ".eu", ".info", ".jp", ".cn", ".hk", ".gov",
                           ".uk",  ".us", ".ru",   ".tw", ".tv", ".nz", ".au",
                           ".sg",  ".kr", ".mx",   ".fr", ".cz", ".cc"};
    const QStringList markers{"NOT FOUND",          "Status: ",
                              "NOT FOUND",          "No match!!",
                              "no matching record", "The domain has not been registered",
                              "No match for ",      "No match for ",
                              "Not found: ",        "No entries found for the selected source",
                              "No Found",           "No Found",
                              "220 Available",      "No Data Found",
                              "Domain Not Found",   "Above domain name is not registered to KRNIC",
                              "No match for ",      "No entries found in the AFNIC Database",
                              "no entries found",   "No match for "};
    QCOMPARE(RegistryTable().size(), size_t(20));
    for (size_t i = 0; i < RegistryTable().size(); ++i) {
        QCOMPARE(RegistryTable()[i].key, keys[i]);
        QCOMPARE(RegistryTable()[i].notRegisteredMarker, markers[i]);
        QVERIFY(!RegistryTable()[i].server.isEmpty());
    }
    QVERIFY(DefaultRegistryRow().server.isEmpty());
    QCOMPARE(DefaultRegistryRow().notRegisteredMarker, QStringLiteral("No match for "));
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
    QTest::newRow("registered .org")
        << "taken.org" << Registered.arg("TAKEN.ORG") << "whois.pir.org" << true;
    QTest::newRow("missing .org") << "missing.org"
                                  << "NOT FOUND\n"
                                  << "whois.pir.org" << false;
    QTest::newRow("marker ignores case") << "small.org"
                                         << "Domain not found.\n"
                                         << "whois.pir.org" << false;
    QTest::newRow("capitals") << "MISSING.INFO"
                              << "NOT FOUND\n"
                              << "whois.afilias.net" << false;
    QTest::newRow("missing .eu") << "missing.eu"
                                 << "Domain: missing.eu\nStatus: AVAILABLE\n"
                                 << "whois.eu" << false;
    QTest::newRow("registered, default row")
        << "taken.com" << Registered.arg("TAKEN.COM") << "" << true;
    QTest::newRow("missing, default row") << "missing.com"
                                          << "No match for \"MISSING.COM\".\n"
                                          << "" << false;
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
    WhoisFixture whois({{domain.toLower(), answer}});
    QVERIFY(whois.isReady());

    ProcessRunner runner;
    const RegistrationResult result = CheckRegistration(runner, domain);
    QCOMPARE(result.registered, registered);
    QVERIFY2(result.whoisText.contains(answer), qPrintable(result.whoisText));

    const QStringList asked =
        serverAsked.isEmpty() ? QStringList() : QStringList{"-h", serverAsked};
    const QList<QStringList> expectedRuns{asked + QStringList{"--", domain}};
    QCOMPARE(whois.runs(), expectedRuns);
    // whois hands the server the domain in small letters.
    QCOMPARE(whois.queries(), QStringList{domain.toLower()});
}

void TestRegistration::everyRowJudgedByItsOwnMarker() {
    QHash<QString, QString> answers;
    QList<const RegistryRow*> rows;
    for (const RegistryRow& row : RegistryTable())
        rows.append(&row);
    rows.append(&DefaultRegistryRow());
    for (const RegistryRow* row : rows) {
        const QString ending = row->key.isEmpty() ? QStringLiteral(".com") : row->key;
        answers.insert("missing" + ending, "% Loopback WHOIS\n" + row->notRegisteredMarker + "x\n");
        answers.insert("taken" + ending, Registered.arg("TAKEN" + ending.toUpper()));
    }
    WhoisFixture whois(answers);
    QVERIFY(whois.isReady());

    ProcessRunner runner;
    for (const RegistryRow* row : rows) {
        const QString ending = row->key.isEmpty() ? QStringLiteral(".com") : row->key;
        const RegistrationResult missing = CheckRegistration(runner, "missing" + ending);
        QVERIFY2(!missing.registered, qPrintable(ending));
        QVERIFY(missing.whoisText.contains(row->notRegisteredMarker));
        const RegistrationResult taken = CheckRegistration(runner, "taken" + ending);
        QVERIFY2(taken.registered, qPrintable(ending));
        QVERIFY(taken.whoisText.contains("Loopback Registrar"));
    }
    // One whois run per call, each asking its own registry.
    const QList<QStringList> runs = whois.runs();
    QCOMPARE(runs.size(), rows.size() * 2);
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList expectedStart =
            rows[i]->server.isEmpty() ? QStringList{"--"} : QStringList{"-h", rows[i]->server};
        QCOMPARE(runs[2 * i].mid(0, expectedStart.size()), expectedStart);
    }
}

void TestRegistration::emptyDomainRunsBareWhois() {
    WhoisFixture whois({}, QStringLiteral("No match for \"\".\n"));
    QVERIFY(whois.isReady());
    ProcessRunner runner;
    const RegistrationResult result = CheckRegistration(runner, QString());
    // whois without a query prints its usage and asks no server: no marker, so registered.
    const QList<QStringList> expectedRuns{QStringList{"--"}};
    QCOMPARE(whois.runs(), expectedRuns);
    QVERIFY(whois.queries().isEmpty());
    QVERIFY(result.registered);
    QVERIFY(result.whoisText.contains("Usage"));
}

QTEST_GUILESS_MAIN(TestRegistration)
#include "test_registration.moc"
