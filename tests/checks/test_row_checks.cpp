/*
 * Checks the functions that turn an address or a tool's output into row codes and verdict texts,
 * without running any tool. Each data function lists inputs with their expected results, and its
 * slot passes them through EmailDomain, IsCheckableAddress, RegistrationCode, MailServerCode,
 * StatusCode or JudgeUrlCheck and compares with QTEST.
 */
#include "checks/RowChecks.h"

#include <QTest>

// Registering Outcome as a metatype lets it serve as a QTest data column in urlVerdict_data.
Q_DECLARE_METATYPE(UrlVerdict::Outcome)

// The verdicts and row codes the windows show, from the tools' answers.
class TestRowChecks : public QObject {
    Q_OBJECT
private slots:
    void checkableAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<bool>("checkable");
        QTest::newRow("plain") << "someone@mail.test"
                               << "mail.test" << true;
        QTest::newRow("five characters") << "a@b.c"
                                         << "b.c" << true;
        // The domain is still taken from an address too short to check.
        QTest::newRow("four characters") << "@b.c"
                                         << "b.c" << false;
        QTest::newRow("no dot") << "someone@localhost"
                                << "localhost" << false;
        // Without an at sign there is no domain at all, so the result is an empty string.
        QTest::newRow("no at") << "someone.mail.test"
                               << "" << false;
        QTest::newRow("domain ends at the next at") << "a@b.test@c.test"
                                                    << "b.test" << true;
    }
    void checkableAddress() {
        QFETCH(QString, address);
        QTEST(EmailDomain(address), "domain");
        QTEST(IsCheckableAddress(address), "checkable");
    }

    void rowCodes() {
        QCOMPARE(RegistrationCode(RegistrationVerdict::Registered), QStringLiteral("1"));
        QCOMPARE(RegistrationCode(RegistrationVerdict::NotRegistered), QStringLiteral("0"));
        // An undecided verdict yields a value that tests false, unlike the "1" and "0" strings the
        // other verdicts give.
        QVERIFY(!RegistrationCode(RegistrationVerdict::Undecided));
        QCOMPARE(MailServerCode(MailServerVerdict::MailServer), QStringLiteral("1"));
        QCOMPARE(MailServerCode(MailServerVerdict::NoMailServer), QStringLiteral("0"));
        QVERIFY(!MailServerCode(MailServerVerdict::Undecided));
    }

    // The order of the tests, where one output holds several classes, on status lines.
    void statusCode_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("code");
        // The 1xx class maps to "9", not "1".
        QTest::newRow("1xx") << "http://a.test status: 102\n"
                             << "9";
        QTest::newRow("2xx") << "http://a.test status: 204\n"
                             << "2";
        QTest::newRow("3xx") << "http://a.test status: 301\n"
                             << "3";
        QTest::newRow("4xx") << "http://a.test status: 404\n"
                             << "4";
        QTest::newRow("5xx") << "http://a.test status: 503\n"
                             << "5";
        // A 1xx line decides even when a 200 line comes before it.
        QTest::newRow("1xx before 2xx") << "http://a.test status: 200\nhttp://b.test status: 101\n"
                                        << "9";
        // The 200 on the second line beats the 404 on the first, so the class order decides, not
        // the line order.
        QTest::newRow("2xx before 4xx") << "http://a.test status: 404\nhttp://b.test status: 200\n"
                                        << "2";
        // A status line without a number and an empty output both give "x".
        QTest::newRow("no answer") << "http://a.test status:\n"
                                   << "x";
        QTest::newRow("nothing") << ""
                                 << "x";
    }
    void statusCode() {
        QFETCH(QString, output);
        QTEST(StatusCode(output), "code");
    }

    void urlVerdict_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<UrlVerdict::Outcome>("outcome");
        QTest::addColumn<QString>("text");
        using O = UrlVerdict::Outcome;
        // This text is compared character for character, and the name given to JudgeUrlCheck is
        // placed inside it.
        const QString unknown =
            QStringLiteral("An error has occured for an unknown reason when Pellwick tries to "
                           "connect the specified URL");
        QTest::newRow("200") << "u status: 200\n" << O::Accessible << "This URL is accessible";
        QTest::newRow("204") << "u status: 204\n" << O::Accessible << "This URL is accessible";
        // The 3xx redirects count as accessible, but with the caution text.
        QTest::newRow("301") << "u status: 301\n"
                             << O::AccessibleWithCaution
                             << "This URL is accessible: Caution should be taken";
        QTest::newRow("302") << "u status: 302\n"
                             << O::AccessibleWithCaution
                             << "This URL is accessible: Caution should be taken";
        // Of the 4xx statuses, only 403 and 404 have texts of their own; 401 and every 5xx fall
        // back to the unknown-reason text.
        QTest::newRow("403") << "u status: 403\n"
                             << O::NotAccessible
                             << "This URL points to a directory where access is forbidden "
                                "because there is no index";
        QTest::newRow("404") << "u status: 404\n"
                             << O::NotAccessible << "This URL points to a file that does not exist";
        QTest::newRow("401") << "u status: 401\n" << O::NotAccessible << unknown;
        QTest::newRow("500") << "u status: 500\n" << O::NotAccessible << unknown;
        QTest::newRow("503") << "u status: 503\n" << O::NotAccessible << unknown;
        // A status line with no number means no server answered, reported as a missing Internet
        // connection.
        QTest::newRow("no answer") << "u status:\n"
                                   << O::NotAccessible << "There is no Internet connection";
        // An accessible status on any line outweighs a 404 on an earlier line.
        QTest::newRow("any accessible word decides") << "u status: 404\nv status: 200\n"
                                                     << O::Accessible << "This URL is accessible";
    }
    void urlVerdict() {
        QFETCH(QString, output);
        // The second argument is the name that appears in the unknown-reason text.
        const UrlVerdict verdict = JudgeUrlCheck(output, QStringLiteral("Pellwick"));
        QTEST(verdict.outcome, "outcome");
        QTEST(verdict.text, "text");
    }
};

QTEST_GUILESS_MAIN(TestRowChecks)
#include "test_row_checks.moc"
