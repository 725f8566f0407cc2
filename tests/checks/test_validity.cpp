/*
 * Table-driven checks of the two text validators: each address row passes three rule strings
 * (minimum flag, minimum text, no-blank flag) to IsValidAddress and compares its valid flag and
 * two warnings, and each URL row compares IsValidURL with one expected answer. The rows pin the
 * rules down: a flag enables its rule only when it is exactly "1", a shaped address needs a
 * non-empty part before its first @ and a dot somewhere, and warnings appear only for text with
 * that shape. The URL rows show a length boundary, a scheme found anywhere in the text and a
 * required dot.
 */
#include "checks/Validity.h"

#include <QTest>

class TestValidity : public QObject {
    Q_OBJECT
private slots:
    void address_data();
    void address();
    void url_data();
    void url();
};

void TestValidity::address_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("minimumFlag");
    QTest::addColumn<QString>("minimumText");
    QTest::addColumn<QString>("noBlankFlag");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("minimumWarning");
    QTest::addColumn<bool>("blankWarning");

    // Both rules off: every text is valid, no warning.
    QTest::newRow("off: empty") << ""
                                << "0"
                                << "5"
                                << "0" << true << false << false;
    QTest::newRow("off: no shape") << "nonsense"
                                   << "0"
                                   << "5"
                                   << "0" << true << false << false;
    QTest::newRow("off: empty flags") << "a b"
                                      << ""
                                      << ""
                                      << "" << true << false << false;
    // Neither " 1" nor "true" is exactly "1", so both rules stay off and even a one-letter text
    // passes.
    QTest::newRow("off: flag not exactly 1") << "x"
                                             << " 1"
                                             << "5"
                                             << "true" << true << false << false;

    // Minimum-length rule.
    QTest::newRow("min 5: 4 characters") << "abcd@host.org"
                                         << "1"
                                         << "5"
                                         << "0" << false << true << false;
    // Five characters before the @ meet a minimum of 5, so the minimum row above with four fails
    // by one.
    QTest::newRow("min 5: 5 characters") << "abcde@host.org"
                                         << "1"
                                         << "5"
                                         << "0" << true << false << false;
    // Each emoji is two UTF-16 units, so the user part is 8 units but 4 characters; 4 < 5 gives
    // the warning, which shows the minimum counts characters.
    QTest::newRow("min 5: characters, not units")
        << "\U0001F600\U0001F600\U0001F600\U0001F600@h.org"
        << "1"
        << "5"
        << "0" << false << true << false;
    // Without the shape the address is invalid but neither warning is raised, even with a minimum
    // of 1 that the six letters would meet.
    QTest::newRow("min: no dot") << "abcdef@host"
                                 << "1"
                                 << "1"
                                 << "0" << false << false << false;
    QTest::newRow("min: no @") << "abcdef.host"
                               << "1"
                               << "1"
                               << "0" << false << false << false;
    QTest::newRow("min: nothing before @") << "@host.org"
                                           << "1"
                                           << "1"
                                           << "0" << false << false << false;
    // The dot may sit before the @, so "a.b@host" has the shape although its host has none.
    QTest::newRow("min: dot only in user part") << "a.b@host"
                                                << "1"
                                                << "1"
                                                << "0" << true << false << false;
    // Only "ab", the text before the first @, is measured: 2 < 3 gives the warning although
    // "ab@cdefgh" is longer.
    QTest::newRow("min: user part ends at first @") << "ab@cdefgh@x.org"
                                                    << "1"
                                                    << "3"
                                                    << "0" << false << true << false;
    // An empty minimum reads as 0, which any length meets.
    QTest::newRow("min: empty minimum counts 0") << "a@b.c"
                                                 << "1"
                                                 << ""
                                                 << "0" << true << false << false;
    QTest::newRow("min: non-numeric minimum") << "a@b.c"
                                              << "1"
                                              << "x9"
                                              << "0" << true << false << false;
    // "4 chars" is read as 4; "abc" has 3 characters, so the warning shows.
    QTest::newRow("min: leading number read") << "abc@b.c"
                                              << "1"
                                              << "4 chars"
                                              << "0" << false << true << false;

    // No-blank rule.
    QTest::newRow("blank before @") << "a b@host.org"
                                    << "0"
                                    << "1"
                                    << "1" << false << false << true;
    // Blanks after the @ are not looked at, so this row stays valid with the rule on.
    QTest::newRow("blank after @") << "ab@ho st.org"
                                   << "0"
                                   << "1"
                                   << "1" << true << false << false;
    QTest::newRow("leading blank") << " ab@host.org"
                                   << "0"
                                   << "1"
                                   << "1" << false << false << true;
    // A blank without the address shape gives no blank warning: the shape is checked first.
    QTest::newRow("blank: no shape") << "a b"
                                     << "0"
                                     << "1"
                                     << "1" << false << false << false;
    // Only the space character counts as a blank; a tab passes the rule.
    QTest::newRow("tab is not a blank") << "a\tb@host.org"
                                        << "0"
                                        << "1"
                                        << "1" << true << false << false;

    // Both rules.
    QTest::newRow("both broken") << "a b@host.org"
                                 << "1"
                                 << "10"
                                 << "1" << false << true << true;
    QTest::newRow("both kept") << "abcdef@host.org"
                               << "1"
                               << "3"
                               << "1" << true << false << false;
    // Empty text fails the shape, so neither rule adds a warning.
    QTest::newRow("both on: empty") << ""
                                    << "1"
                                    << "1"
                                    << "1" << false << false << false;
    // 5000 characters before the @ must pass a minimum of 50 without trouble.
    QTest::newRow("thousands of characters") << QString(5000, u'a') + "@host.org"
                                             << "1"
                                             << "50"
                                             << "1" << true << false << false;
}

void TestValidity::address() {
    QFETCH(QString, address);
    QFETCH(QString, minimumFlag);
    QFETCH(QString, minimumText);
    QFETCH(QString, noBlankFlag);
    // The three strings go into AddressRules in the order minimum flag, minimum text, no-blank
    // flag.
    const AddressValidity result =
        IsValidAddress(address, AddressRules{minimumFlag, minimumText, noBlankFlag});
    QTEST(result.valid, "valid");
    QTEST(result.minimumLengthWarning, "minimumWarning");
    QTEST(result.blankWarning, "blankWarning");
}

void TestValidity::url_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    // Eleven characters fail and the twelve of the next row pass, which places the length boundary
    // of IsValidURL between them.
    QTest::newRow("11 characters") << "http://a.bc" << false;
    QTest::newRow("12 characters") << "http://a.bcd" << true;
    QTest::newRow("https") << "https://a.bc" << true;
    QTest::newRow("capitals") << "HTTP://A.BCD" << true;
    QTest::newRow("no scheme, long") << "www.example.org/some/long/path" << false;
    QTest::newRow("other scheme") << "ftp://example.org" << false;
    // The scheme may stand after other text; a later dot then satisfies the dot rule.
    QTest::newRow("scheme not at start") << "see http://a.bcd" << true;
    QTest::newRow("no dot") << "http://localhost" << false;
    QTest::newRow("dot only in text before") << "a.http://host" << true;
    QTest::newRow("blanks count") << "  http://a.b" << true;
    // The line end counts too: 10 + 2 = 12.
    QTest::newRow("line ends count") << "http://a.b\r\n" << true;
    QTest::newRow("default text") << "http://" << false;
    QTest::newRow("empty") << "" << false;
}

void TestValidity::url() {
    QFETCH(QString, url);
    QTEST(IsValidURL(url), "valid");
}

// Only free functions are tested, so no application object is built.
QTEST_APPLESS_MAIN(TestValidity)
#include "test_validity.moc"
