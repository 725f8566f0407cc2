/*
 * Checks that the type registry turns semicolon-separated filter texts into file-dialog name
 * filters, and that the installed desktop entry and MIME XML declare the pwk type. initTestCase
 * empties the registry and then registers both type groups, so every row sees only those types.
 */
#include "app/FileTypes.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

class TestFileTypes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Clearing first keeps types registered elsewhere out of the expected filter lists.
        FileTypeRegistry::clear();
        FileTypes1::_Initialize();
        FileTypes2::_Initialize();
    }

    void filterTextsBecomeDialogFilters_data() {
        QTest::addColumn<QString>("filterText");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("open") << FileTypes2::All() << QStringList{"Pelldoc (*.pwk)"};
        // A type named twice gives one filter, labelled with the text as given.
        QTest::newRow("save as, same type twice")
            << QStringLiteral("application/pwk;application/pwk")
            << QStringList{"application/pwk (*.pwk)"};
        QTest::newRow("unknown type skipped")
            << QStringLiteral("nothing;Pelldoc") << QStringList{"Pelldoc (*.pwk)"};
        QTest::newRow("empty") << QString() << QStringList{};
    }

    void filterTextsBecomeDialogFilters() {
        QFETCH(QString, filterText);
        QFETCH(QStringList, expected);
        QCOMPARE(FileTypeRegistry::nameFilters(filterText), expected);
    }

    // The desktop learns of the document type from these two installed files.
    void desktopFilesAreValid() {
        const QString source = QStringLiteral(PELLWICK_FIXTURES_DIR "/../../data/");
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed");
        QProcess validate;
        validate.start(validator, {source + "pellwick.desktop"});
        QVERIFY(validate.waitForFinished(30000));
        // Any warning fails the check even when the exit code is 0, because the validator must
        // print nothing.
        QCOMPARE(validate.readAll(), QByteArray());
        QCOMPARE(validate.exitCode(), 0);

        // Plain substring checks, not an XML parse: attribute spacing or quoting must match
        // exactly.
        QFile mime(source + "pellwick-mime.xml");
        QVERIFY(mime.open(QIODevice::ReadOnly));
        const QByteArray xml = mime.readAll();
        QVERIFY(xml.contains("type=\"application/pwk\""));
        QVERIFY(xml.contains("pattern=\"*.pwk\""));
    }
};

QTEST_GUILESS_MAIN(TestFileTypes)
#include "test_file_types.moc"
