/*
 * Checks the text helpers InStr, NthField, Len, Trim, Val and Str through data-driven Qt tests.
 * Each _data function fills a table of rows, and its partner fetches one row per run and compares
 * the helper's result with the expected one. Positions and field indexes are 1-based. Positions
 * and lengths count characters, and matching ignores case.
 */
#include "checks/TextFunctions.h"

#include <QTest>

using namespace Text;

class TestTextFunctions : public QObject {
    Q_OBJECT
private slots:
    void inStr_data();
    void inStr();
    void nthField_data();
    void nthField();
    void lenTrim();
    void val_data();
    void val();
    void str_data();
    void str();
};

// Positions are 1-based, and 0 means not found. A start below 1 acts as 1: the -3 row finds "c" at
// 3. A start past the end gives 0.
void TestTextFunctions::inStr_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("find");
    QTest::addColumn<int>("expected");
    QTest::newRow("first position") << 1 << "abc"
                                    << "a" << 1;
    QTest::newRow("later position") << 1 << "user@host.org"
                                    << "@" << 5;
    QTest::newRow("ignores case") << 1 << "HTTP://X"
                                  << "http://" << 1;
    QTest::newRow("absent") << 1 << "abc"
                            << "d" << 0;
    QTest::newRow("empty source") << 1 << ""
                                  << "a" << 0;
    QTest::newRow("start skips earlier") << 2 << "a.b.c"
                                         << "." << 2;
    // With start 3 on "a.b.c" the search begins at the 'b', so it skips the dot at 2 and finds the
    // one at 4.
    QTest::newRow("start past first") << 3 << "a.b.c"
                                      << "." << 4;
    QTest::newRow("start past end") << 9 << "a.b.c"
                                    << "." << 0;
    QTest::newRow("start below 1") << -3 << "abc"
                                   << "c" << 3;
    QTest::newRow("longer than source") << 1 << "ab"
                                        << "abc" << 0;
    // Case folding reaches beyond ASCII: "É" matches "é", so the match starts at 2, after the "x".
    QTest::newRow("non-ASCII case") << 1 << "xÉcole"
                                    << "école" << 2;
    // Positions count characters, like Len: the emoji is one.
    QTest::newRow("after a pair of UTF-16 units") << 1 << "\U0001F600a"
                                                  << "a" << 2;
    // The start is counted in characters too: position 2 is the 'a' right after the emoji, not the
    // emoji's second UTF-16 unit.
    QTest::newRow("start after a pair") << 2 << "\U0001F600aba"
                                        << "a" << 2;
}

void TestTextFunctions::inStr() {
    QFETCH(int, start);
    QFETCH(QString, source);
    QFETCH(QString, find);
    QFETCH(int, expected);
    // The two-argument form has no start, so it is compared only on rows whose start is 1, where
    // both forms must agree.
    QCOMPARE(InStr(start, source, find), expected);
    if (start == 1)
        QCOMPARE(InStr(source, find), expected);
}

// Fields are 1-based and split at each occurrence of the separator, matched without case. Index 0,
// or any index past the last field, gives an empty string, and fields keep their blanks.
void TestTextFunctions::nthField_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first field") << "user@host.org"
                                 << "@" << 1 << "user";
    QTest::newRow("second field") << "user@host.org"
                                  << "@" << 2 << "host.org";
    QTest::newRow("between two separators") << "a@b@c"
                                            << "@" << 2 << "b";
    QTest::newRow("no separator: whole text") << "plain"
                                              << "@" << 1 << "plain";
    QTest::newRow("no separator: no second field") << "plain"
                                                   << "@" << 2 << "";
    QTest::newRow("past the last") << "a@b"
                                   << "@" << 3 << "";
    QTest::newRow("empty first field") << "@host"
                                       << "@" << 1 << "";
    QTest::newRow("not trimmed") << " a @ b "
                                 << "@" << 2 << " b ";
    QTest::newRow("separator ignores case") << "oneXtwo"
                                            << "x" << 2 << "two";
    // A separator of several characters splits as a whole: ", " leaves "c" as the third field of
    // "a, b, c".
    QTest::newRow("longer separator") << "a, b, c"
                                      << ", " << 3 << "c";
    QTest::newRow("index 0") << "a@b"
                             << "@" << 0 << "";
    QTest::newRow("empty text") << ""
                                << "@" << 1 << "";
}

void TestTextFunctions::nthField() {
    QFETCH(QString, source);
    QFETCH(QString, separator);
    QFETCH(int, index);
    QFETCH(QString, expected);
    QCOMPARE(NthField(source, separator, index), expected);
}

// Len counts characters, so "é" plus an emoji is 2. Trim strips blanks, tabs, carriage returns and
// line ends at both ends but keeps the inner blank, and all-blank text trims to empty.
void TestTextFunctions::lenTrim() {
    QCOMPARE(Len(QString()), 0);
    QCOMPARE(Len(QStringLiteral("a b\r\n")), 5);
    QCOMPARE(Len(QStringLiteral("é\U0001F600")), 2);
    QCOMPARE(Trim(QStringLiteral(" \t\r\nhttp://a b\n ")), QStringLiteral("http://a b"));
    QCOMPARE(Trim(QStringLiteral("   ")), QString());
}

// Val reads the number at the start, after leading blanks, and ignores the rest. Text without a
// leading number, or with one too large for a double, gives 0.
void TestTextFunctions::val_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("integer") << "5" << 5.0;
    QTest::newRow("leading blanks") << "  12" << 12.0;
    QTest::newRow("trailing text") << "12abc" << 12.0;
    QTest::newRow("decimal") << "1.5" << 1.5;
    QTest::newRow("trailing dot") << "7." << 7.0;
    QTest::newRow("leading dot") << ".5" << 0.5;
    QTest::newRow("negative") << "-3" << -3.0;
    QTest::newRow("plus") << "+4" << 4.0;
    QTest::newRow("exponent") << "1e2" << 100.0;
    // An "e" with no digits after it is not an exponent, so "3e" reads as 3.
    QTest::newRow("bare exponent mark") << "3e" << 3.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("not a number") << "abc" << 0.0;
    QTest::newRow("text first") << "x5" << 0.0;
    // The comma is not a digit, so reading stops there and "1,000" gives 1.
    QTest::newRow("thousands comma stops") << "1,000" << 1.0;
    QTest::newRow("overflow") << "1e999" << 0.0;
}

void TestTextFunctions::val() {
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(Val(text), expected);
}

// Whole values print without a decimal point or trailing zeros.
void TestTextFunctions::str_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << 640.0 << "640";
    QTest::newRow("negative whole") << -12.0 << "-12";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("fraction") << 1.25 << "1.25";
}

void TestTextFunctions::str() {
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(Str(value), expected);
    // The cast keeps only whole values unchanged: 640.0 stays 640 and is checked again through the
    // int overload, while 1.25 casts to 1 and is skipped.
    if (value == static_cast<int>(value))
        QCOMPARE(Str(static_cast<int>(value)), expected);
}

QTEST_APPLESS_MAIN(TestTextFunctions)
#include "test_textfunctions.moc"
