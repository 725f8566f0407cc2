// The list document: what a save writes, what a read gives, and that a failure of either
// leaves the file as it was.
#include "store/BuiltInKeys.h"
#include "store/ListDocument.h"
#include "store/SqlDatabase.h"
#include "support/Files.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The first column of every record of a table, read directly with the document key.
QStringList column(const QString& path, const QString& sql) {
    SqlDatabase db;
    if (!db.open(path, BuiltInKeys::documentKey(), SqlDatabase::OpenMode::Existing))
        return {QStringLiteral("<no document>")};
    SqlStatement query = db.prepare(sql);
    QStringList texts;
    while (query.step())
        texts << query.columnText(0);
    return texts;
}
} // namespace

class TestListDocument : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    int files = 0;
    QString newPath() { return dir.filePath(QStringLiteral("doc%1.pwk").arg(++files)); }

    void save(const QString& path, const ListDocument::Table& table, const QStringList& entries) {
        SqlDatabase connection;
        QCOMPARE(ListDocument::save(path, table, entries, connection),
                 ListDocument::SaveStatus::Saved);
        QVERIFY(connection.isOpen());
    }

private slots:
    void saveCreatesBothTablesWithTheirStatements() {
        const QString path = newPath();
        save(path, ListDocument::emailTable(), {QStringLiteral("a@b.test")});
        // The library keeps the statement's text, only its first two words in capitals.
        QCOMPARE(
            column(path, QStringLiteral("SELECT lower(substr(sql, 1, 12)) || substr(sql, "
                                        "13) FROM sqlite_master ORDER BY name")),
            (QStringList{
                QStringLiteral("create table Email (eAddress Text, x1 Text,x2 Text, x3 Text, "
                               "x4 Text, x5 Text)"),
                QStringLiteral(
                    "create table URLs (URL Text, x1 Text,x2 Text, x3 Text, x4 Text, x5 Text)"),
            }));
        QCOMPARE(column(path, QStringLiteral("SELECT x1||x2||x3||x4||x5 FROM Email")),
                 QStringList{QString()});
        QVERIFY(!bytesOf(path).startsWith("SQLite format 3"));
    }

    void roundTripKeepsTextsAndOrder() {
        const QString path = newPath();
        const QStringList entries = {QStringLiteral("  lead@blank.test"),
                                     QStringLiteral("o'brien@\"quoted\".test"),
                                     QStringLiteral("jürgen@müller.test $(touch x) `id`; -x"),
                                     QString(), QString(10000, QLatin1Char('a'))};
        save(path, ListDocument::emailTable(), entries);
        ListDocument::ReadResult read = ListDocument::read(path, ListDocument::emailTable());
        QCOMPARE(read.status, ListDocument::ReadStatus::Read);
        QStringList firsts;
        // The reserved fields are empty, so only the entry is kept.
        for (const QStringList& record : read.records) {
            QVERIFY(record.size() <= 1);
            firsts << record.value(0);
        }
        QCOMPARE(firsts, entries);
    }

    // The hand-over reads the URL table through the connection the Email read left open.
    void aSecondTableReadsThroughTheFirstReadsConnection() {
        const QString path = newPath();
        save(path, ListDocument::urlTable(), {QStringLiteral("http://one.test")});
        ListDocument::ReadResult email = ListDocument::read(path, ListDocument::emailTable());
        QCOMPARE(email.status, ListDocument::ReadStatus::Read);
        QVERIFY(email.records.isEmpty());
        ListDocument::ReadResult urls =
            ListDocument::read(std::move(email.connection), ListDocument::urlTable());
        QCOMPARE(urls.status, ListDocument::ReadStatus::Read);
        QCOMPARE(urls.records, QList<QStringList>{QStringList{QStringLiteral("http://one.test")}});
        QVERIFY(urls.connection.isOpen());
        QCOMPARE(ListDocument::read(SqlDatabase(), ListDocument::urlTable()).status,
                 ListDocument::ReadStatus::NotReadable);
    }

    void saveReplacesOnlyItsOwnTable() {
        const QString path = newPath();
        save(path, ListDocument::urlTable(), {QStringLiteral("http://one.test")});
        save(path, ListDocument::emailTable(),
             {QStringLiteral("a@b.test"), QStringLiteral("c@d.test")});
        save(path, ListDocument::emailTable(), {QStringLiteral("e@f.test")});
        QCOMPARE(column(path, QStringLiteral("SELECT eAddress FROM Email")),
                 QStringList{QStringLiteral("e@f.test")});
        QCOMPARE(column(path, QStringLiteral("SELECT URL FROM URLs")),
                 QStringList{QStringLiteral("http://one.test")});
    }

    void aSaveFailingMidwayKeepsTheOldRecords() {
        const QString path = newPath();
        save(path, ListDocument::emailTable(),
             {QStringLiteral("old1@x.test"), QStringLiteral("old2@x.test")});
        {
            SqlDatabase db;
            QVERIFY(db.open(path, BuiltInKeys::documentKey(), SqlDatabase::OpenMode::Existing));
            QVERIFY(db.exec(QStringLiteral(
                "CREATE TRIGGER refuse BEFORE INSERT ON Email WHEN NEW.eAddress = 'boom' "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        }
        SqlDatabase connection;
        QCOMPARE(ListDocument::save(path, ListDocument::emailTable(),
                                    {QStringLiteral("new@x.test"), QStringLiteral("boom")},
                                    connection),
                 ListDocument::SaveStatus::WriteError);
        QVERIFY(!connection.isOpen());
        QCOMPARE(column(path, QStringLiteral("SELECT eAddress FROM Email")),
                 (QStringList{QStringLiteral("old1@x.test"), QStringLiteral("old2@x.test")}));
    }

    void unreadableFilesAreNeitherReadNorChanged_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("readStatus");
        QTest::addColumn<int>("saveStatus");
        QTest::newRow("wrong key") << "wrong key" << int(ListDocument::ReadStatus::NotReadable)
                                   << int(ListDocument::SaveStatus::ReadError);
        QTest::newRow("plain SQLite") << "plain" << int(ListDocument::ReadStatus::NotReadable)
                                      << int(ListDocument::SaveStatus::ReadError);
        QTest::newRow("random bytes") << "random" << int(ListDocument::ReadStatus::NotReadable)
                                      << int(ListDocument::SaveStatus::ReadError);
        QTest::newRow("truncated") << "truncated" << int(ListDocument::ReadStatus::NotReadable)
                                   << int(ListDocument::SaveStatus::ReadError);
        QTest::newRow("no Email table") << "no table" << int(ListDocument::ReadStatus::NoTable)
                                        << int(ListDocument::SaveStatus::Saved);
    }

    void unreadableFilesAreNeitherReadNorChanged() {
        QFETCH(QString, kind);
        QFETCH(int, readStatus);
        QFETCH(int, saveStatus);
        const QString path = newPath();
        if (kind == QLatin1String("random") || kind == QLatin1String("truncated")) {
            QByteArray bytes;
            if (kind == QLatin1String("truncated")) {
                const QString whole = newPath();
                save(whole, ListDocument::emailTable(),
                     QStringList(200, QStringLiteral("a@b.test")));
                bytes = bytesOf(whole).left(1500);
            } else {
                for (int i = 0; i < 8192; ++i)
                    bytes.append(char((i * 7919 + 13) % 251));
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        } else if (kind == QLatin1String("plain")) {
            QCOMPARE(QProcess::execute(
                         QStringLiteral("python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); "
                                         "c.execute('create table Email (eAddress Text)'); "
                                         "c.execute(\"insert into Email values ('a@b.test')\"); "
                                         "c.commit()"),
                          path}),
                     0);
        } else {
            SqlDatabase db;
            const QByteArray key = kind == QLatin1String("wrong key") ? QByteArray("another key")
                                                                      : BuiltInKeys::documentKey();
            QVERIFY(db.open(path, key, SqlDatabase::OpenMode::Create));
            QVERIFY(db.exec(QStringLiteral("create table Other (a Text)")));
            QVERIFY(db.exec(QStringLiteral("insert into Other values ('keep')")));
        }
        const QByteArray before = bytesOf(path);

        ListDocument::ReadResult read = ListDocument::read(path, ListDocument::emailTable());
        QCOMPARE(int(read.status), readStatus);
        QVERIFY(read.records.isEmpty());
        QCOMPARE(bytesOf(path), before);

        if (saveStatus != int(ListDocument::SaveStatus::Saved)) {
            SqlDatabase connection;
            QCOMPARE(int(ListDocument::save(path, ListDocument::emailTable(),
                                            {QStringLiteral("a@b.test")}, connection)),
                     saveStatus);
            QCOMPARE(bytesOf(path), before);
        }
    }

    // A document written by a build on SQLCipher 3.4.1 opens with its rows, and a save into it
    // keeps the other table.
    void earlierDocumentOpens() {
        const QString path = newPath();
        QVERIFY(QFile::copy(QFINDTESTDATA("fixtures/old-format.pwk"), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        ListDocument::ReadResult email = ListDocument::read(path, ListDocument::emailTable());
        QCOMPARE(email.status, ListDocument::ReadStatus::Read);
        QCOMPARE(email.records, (QList<QStringList>{{QStringLiteral("first@old-format.test")},
                                                    {QStringLiteral("  blank.lead@old-format.test")},
                                                    {QStringLiteral("jürgen@müller.test")}}));
        save(path, ListDocument::urlTable(), {QStringLiteral("http://new.test/")});
        QCOMPARE(column(path, QStringLiteral("SELECT eAddress FROM Email")).size(), 3);
        QCOMPARE(column(path, QStringLiteral("SELECT URL FROM URLs")),
                 QStringList{QStringLiteral("http://new.test/")});
    }

    void readingNeverCreatesAFile() {
        const QString path = newPath();
        QCOMPARE(ListDocument::read(path, ListDocument::emailTable()).status,
                 ListDocument::ReadStatus::NotReadable);
        QVERIFY(!QFile::exists(path));
    }

    void anEmptyTableReadsAsNoRecords() {
        const QString path = newPath();
        save(path, ListDocument::urlTable(), {QStringLiteral("http://one.test")});
        ListDocument::ReadResult read = ListDocument::read(path, ListDocument::emailTable());
        QCOMPARE(read.status, ListDocument::ReadStatus::Read);
        QVERIFY(read.records.isEmpty());
    }

    void aDeletedDocumentIsWrittenAnew() {
        const QString path = newPath();
        SqlDatabase connection;
        QCOMPARE(ListDocument::save(path, ListDocument::emailTable(), {QStringLiteral("a@b.test")},
                                    connection),
                 ListDocument::SaveStatus::Saved);
        QVERIFY(QFile::remove(path));
        QCOMPARE(ListDocument::save(path, ListDocument::emailTable(), {QStringLiteral("c@d.test")},
                                    connection),
                 ListDocument::SaveStatus::Saved);
        QCOMPARE(column(path, QStringLiteral("SELECT eAddress FROM Email")),
                 QStringList{QStringLiteral("c@d.test")});
    }
};

QTEST_GUILESS_MAIN(TestListDocument)
#include "test_list_document.moc"
