// The list document: what a save writes, what a read gives, and that a failure of either
// leaves the file as it was.
#include "store/BuiltInKeys.h"
#include "store/ListDocument.h"
#include "store/SqlDatabase.h"
#include "support/Documents.h"
#include "support/Files.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// The first column of every record of a table, read directly with the document key.
QStringList column(const QString& path, const QString& sql) {
    // Opens the document with the same key the store uses and gives column 0 of each row in step
    // order. If the open fails, it gives one marker text in place of the rows, so a QCOMPARE
    // against expected rows fails and shows why.
    SqlDatabase db;
    if (!db.open(path, BuiltInKeys::documentKey(), SqlDatabase::OpenMode::Existing))
        return {QStringLiteral("<no document>")};
    SqlStatement query = db.prepare(sql);
    QStringList texts;
    while (query.step())
        texts << query.columnText(0);
    return texts;
}

// The irregular spacing ("x1 Text,x2 Text") is kept as written, because the first test compares
// the schema text stored in the file against exactly these strings.
const QString emailStatement = QStringLiteral(
    "create table Email (eAddress Text, x1 Text,x2 Text, x3 Text, x4 Text, x5 Text)");
const QString urlStatement =
    QStringLiteral("create table URLs (URL Text, x1 Text,x2 Text, x3 Text, x4 Text, x5 Text)");
// The two tables as this program makes them, with a row each, and a table a trigger may mark.
const QStringList ordinaryTables = {
    emailStatement,
    urlStatement,
    QStringLiteral("insert into Email values ('a@b.test','','','','','')"),
    QStringLiteral("insert into URLs values ('http://a.test','','','','','')"),
    QStringLiteral("create table Marker (what Text)"),
};
// A recursive query with no stopping condition. It yields six columns to match the six of Email
// and URLs, so it fits a view of either shape, and reading it to its end never finishes.
const QString endless = QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                                       "FROM c) SELECT n, n, n, n, n, n FROM c");
} // namespace

// Each slot makes its own files in one shared temporary directory, so no test sees another's
// document.
class TestListDocument : public QObject {
    Q_OBJECT

private:
    // QTemporaryDir removes itself and everything in it when the test object is destroyed.
    QTemporaryDir dir;
    // Counts the paths handed out so far. Paths and victim file names are built from it, so every
    // name in the directory differs.
    int files = 0;
    // The counter is incremented before use, so the first path is doc1.pwk, then doc2.pwk, and so
    // on.
    QString newPath() { return dir.filePath(QStringLiteral("doc%1.pwk").arg(++files)); }

    // A save that must succeed. As with any QtTest helper, a failing QCOMPARE here returns only
    // from this helper; the calling slot keeps running, though the test is already marked failed.
    void save(const QString& path, const ListDocument::Table& table, const QStringList& entries) {
        SqlDatabase connection;
        QCOMPARE(ListDocument::save(path, table, entries, connection),
                 ListDocument::SaveStatus::Saved);
        // A successful save hands back an open connection through its out-parameter.
        QVERIFY(connection.isOpen());
    }

private slots:
    // A save into a new file creates both tables, even though only the Email list is given.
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
        // One row, whose five reserved fields join into one empty text, so each was written as
        // empty text.
        QCOMPARE(column(path, QStringLiteral("SELECT x1||x2||x3||x4||x5 FROM Email")),
                 QStringList{QString()});
        // The file does not begin with the header of a plain SQLite file, so the document key was
        // applied when it was written.
        QVERIFY(!bytesOf(path).startsWith("SQLite format 3"));
    }

    void roundTripKeepsTextsAndOrder() {
        const QString path = newPath();
        // The entries cover leading blanks, both kinds of quote, shell metacharacters, non-ASCII
        // text, an empty entry, a 40000-character entry, and 1 << 20 = 1048576 copies of é (two
        // bytes each in UTF-8). Each must come back unchanged and in this order.
        const QStringList entries = {QStringLiteral("  lead@blank.test"),
                                     QStringLiteral("o'brien@\"quoted\".test"),
                                     QStringLiteral("jürgen@müller.test $(touch x) `id`; -x"),
                                     QString(),
                                     QString(40000, QLatin1Char('a')),
                                     QString(1 << 20, QChar(0x00e9))};
        save(path, ListDocument::emailTable(), entries);
        ListDocument::ReadResult read = ListDocument::read(path, ListDocument::emailTable());
        QCOMPARE(read.status, ListDocument::ReadStatus::Read);
        QStringList firsts;
        // The reserved fields are empty, so only the entry is kept.
        for (const QStringList& record : read.records) {
            QVERIFY(record.size() <= 1);
            // value(0) yields an empty QString for an empty record, so the empty entry matches
            // whether its record holds one empty field or none.
            firsts << record.value(0);
        }
        QCOMPARE(firsts, entries);
    }

    // The hand-over reads the URL table through the connection the Email read left open.
    void aSecondTableReadsThroughTheFirstReadsConnection() {
        // Only the URL list is saved. The Email table still exists, because a save creates both
        // tables.
        const QString path = newPath();
        save(path, ListDocument::urlTable(), {QStringLiteral("http://one.test")});
        ListDocument::ReadResult email = ListDocument::read(path, ListDocument::emailTable());
        QCOMPARE(email.status, ListDocument::ReadStatus::Read);
        // An existing but empty table reads as Read with no records, not as NoTable.
        QVERIFY(email.records.isEmpty());
        // The overload taking a connection moves it in and reuses it, rather than opening the file
        // again.
        ListDocument::ReadResult urls =
            ListDocument::read(std::move(email.connection), ListDocument::urlTable());
        QCOMPARE(urls.status, ListDocument::ReadStatus::Read);
        QCOMPARE(urls.records, QList<QStringList>{QStringList{QStringLiteral("http://one.test")}});
        // After that read, the connection is handed back still open.
        QVERIFY(urls.connection.isOpen());
        // A default-constructed connection was never opened, so a read through it reports
        // NotReadable.
        QCOMPARE(ListDocument::read(SqlDatabase(), ListDocument::urlTable()).status,
                 ListDocument::ReadStatus::NotReadable);
    }

    // Two saves into Email, with a URL save before them. The second Email save must replace the
    // two rows with one, and the URL row must outlast both.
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

    // The old two-row list is in place before a save is made to fail on its second row.
    void aSaveFailingMidwayKeepsTheOldRecords() {
        const QString path = newPath();
        save(path, ListDocument::emailTable(),
             {QStringLiteral("old1@x.test"), QStringLiteral("old2@x.test")});
        // A value beyond the longest one a document takes fails its insert.
        SqlDatabase connection;
        QCOMPARE(ListDocument::save(
                     path, ListDocument::emailTable(),
                     {QStringLiteral("new@x.test"), QString(17 * 1024 * 1024, QLatin1Char('a'))},
                     connection),
                 ListDocument::SaveStatus::WriteError);
        // A failed save closes the connection it was given rather than handing it back open.
        QVERIFY(!connection.isOpen());
        // The first new row was already sent before the failure, yet neither it nor a gap shows:
        // the old rows stay as one unit.
        QCOMPARE(column(path, QStringLiteral("SELECT eAddress FROM Email")),
                 (QStringList{QStringLiteral("old1@x.test"), QStringLiteral("old2@x.test")}));
    }

    // Five ways a file can fail to be a readable list document. The four unreadable kinds are
    // refused by both read and save. A document with the right key but no Email table reads as
    // NoTable.
    void unreadableFilesAreNeitherReadNorChanged_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("readStatus");
        QTest::addColumn<int>("saveStatus");
        // A correct document encrypted with a key other than the document key.
        QTest::newRow("wrong key") << "wrong key" << int(ListDocument::ReadStatus::NotReadable)
                                   << int(ListDocument::SaveStatus::ReadError);
        // An unencrypted SQLite file with an Email table, made outside this program.
        QTest::newRow("plain SQLite") << "plain" << int(ListDocument::ReadStatus::NotReadable)
                                      << int(ListDocument::SaveStatus::ReadError);
        QTest::newRow("random bytes") << "random" << int(ListDocument::ReadStatus::NotReadable)
                                      << int(ListDocument::SaveStatus::ReadError);
        // The front part of a real document, cut off partway through.
        QTest::newRow("truncated") << "truncated" << int(ListDocument::ReadStatus::NotReadable)
                                   << int(ListDocument::SaveStatus::ReadError);
        // Its save status is Saved only to mark the row; the save below is skipped for it, because
        // a save into such a document is allowed.
        QTest::newRow("no Email table") << "no table" << int(ListDocument::ReadStatus::NoTable)
                                        << int(ListDocument::SaveStatus::Saved);
    }

    void unreadableFilesAreNeitherReadNorChanged() {
        QFETCH(QString, kind);
        QFETCH(int, readStatus);
        QFETCH(int, saveStatus);
        const QString path = newPath();
        // The random and truncated kinds are both raw bytes written straight into the file.
        if (kind == QLatin1String("random") || kind == QLatin1String("truncated")) {
            QByteArray bytes;
            if (kind == QLatin1String("truncated")) {
                const QString whole = newPath();
                // 200 rows, to give a real document bulk before it is cut.
                save(whole, ListDocument::emailTable(),
                     QStringList(200, QStringLiteral("a@b.test")));
                // left(1500) keeps at most the first 1500 bytes.
                bytes = bytesOf(whole).left(1500);
            } else {
                // Bytes from a fixed formula, the same on every run: for i = 0, (0 + 13) % 251 =
                // 13; for i = 1, 7932 % 251 = 151.
                for (int i = 0; i < 8192; ++i)
                    bytes.append(char((i * 7919 + 13) % 251));
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        } else if (kind == QLatin1String("plain")) {
            // The plain file is made by Python's sqlite3 module, so python3 must be on PATH.
            // QProcess::execute returns the exit code, and -2 if the program could not start, so
            // anything but 0 fails here.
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
            // Both remaining kinds hold only a table named Other. "wrong key" encrypts it with a
            // different key; "no table" uses the document key.
            const QByteArray key = kind == QLatin1String("wrong key") ? QByteArray("another key")
                                                                      : BuiltInKeys::documentKey();
            QVERIFY(craftDocument(path, std::nullopt, std::nullopt,
                                  {QStringLiteral("create table Other (a Text)"),
                                   QStringLiteral("insert into Other values ('keep')")},
                                  key));
        }
        // A snapshot of the file taken before any read or save. Each check after an attempt
        // compares the file against it, byte for byte.
        const QByteArray before = bytesOf(path);

        ListDocument::ReadResult read = ListDocument::read(path, ListDocument::emailTable());
        QCOMPARE(int(read.status), readStatus);
        QVERIFY(read.records.isEmpty());
        QCOMPARE(bytesOf(path), before);

        // The save is only attempted for the kinds expected to refuse it.
        if (saveStatus != int(ListDocument::SaveStatus::Saved)) {
            SqlDatabase connection;
            QCOMPARE(int(ListDocument::save(path, ListDocument::emailTable(),
                                            {QStringLiteral("a@b.test")}, connection)),
                     saveStatus);
            // A refused save must leave the file byte for byte as it was.
            QCOMPARE(bytesOf(path), before);
        }
    }

    // A document written by a build on SQLCipher 3.4.1 opens with its rows, and a save into it
    // keeps the other table.
    void earlierDocumentOpens() {
        const QString path = newPath();
        // Work on a copy, so the fixture in the source tree is never written.
        QVERIFY(QFile::copy(QFINDTESTDATA("fixtures/old-format.pwk"), path));
        // Makes the copy readable and writable by its owner, whatever permissions the copy
        // received, so the save below can write it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        ListDocument::ReadResult email = ListDocument::read(path, ListDocument::emailTable());
        // The older document must read without any step beforehand, and its rows keep their order,
        // leading blanks and non-ASCII text.
        QCOMPARE(email.status, ListDocument::ReadStatus::Read);
        QCOMPARE(email.records,
                 (QList<QStringList>{{QStringLiteral("first@old-format.test")},
                                     {QStringLiteral("  blank.lead@old-format.test")},
                                     {QStringLiteral("jürgen@müller.test")}}));
        save(path, ListDocument::urlTable(), {QStringLiteral("http://new.test/")});
        // Saving the URL list keeps the three Email rows the older build wrote.
        QCOMPARE(column(path, QStringLiteral("SELECT eAddress FROM Email")).size(), 3);
        QCOMPARE(column(path, QStringLiteral("SELECT URL FROM URLs")),
                 QStringList{QStringLiteral("http://new.test/")});
    }

    // Documents built to harm whoever opens them. Each is refused by every reader and every
    // save, at once: nothing stored in it runs and the file stays as it was.
    void craftedDocumentsAreRefusedUnchanged_data() {
        QTest::addColumn<QStringList>("statements");
        // Adds to the ordinary tables a trigger on the given operation and table. If it ever
        // fired, it would leave a 'ran' row in Marker and empty URLs, so any run would show in the
        // file's bytes.
        const auto trigger = [](const char* when, const char* table) {
            return ordinaryTables +
                   QStringList{
                       QStringLiteral("CREATE TRIGGER t AFTER %1 ON %2 BEGIN "
                                      "INSERT INTO Marker VALUES ('ran'); DELETE FROM URLs; END")
                           .arg(QLatin1String(when), QLatin1String(table))};
        };
        // An fts4 table is filled, then its segment data is overwritten with arbitrary bytes.
        // Email is an fts4 table whose content comes from a view over it.
        QTest::newRow("corrupted full-text table behind a view") << QStringList{
            urlStatement,
            QStringLiteral("CREATE VIRTUAL TABLE ft USING fts4(a)"),
            QStringLiteral("INSERT INTO ft VALUES ('one two three')"),
            QStringLiteral("UPDATE ft_segdir SET root = x'0102030405060708090a'"),
            QStringLiteral("CREATE VIEW v AS SELECT a AS eAddress, a AS x1, a AS x2, "
                           "a AS x3, a AS x4, a AS x5 FROM ft"),
            QStringLiteral("CREATE VIRTUAL TABLE Email USING "
                           "fts4(content=\"v\", eAddress, x1, x2, x3, x4, x5)")};
        QTest::newRow("endless view") << QStringList{
            urlStatement,
            QStringLiteral("CREATE VIEW Email (eAddress, x1, x2, x3, x4, x5) AS ") + endless};
        // hex(zeroblob(100000000)) is 200000000 zeros; replacing each of the 100000000 "00" pairs
        // with "abcd" makes 400000000 characters for a single row.
        QTest::newRow("view of a multiplied value") << QStringList{
            urlStatement, QStringLiteral("CREATE VIEW Email AS SELECT "
                                         "replace(hex(zeroblob(100000000)), '00', 'abcd') AS "
                                         "eAddress, '' AS x1, '' AS x2, '' AS x3, '' AS x4, "
                                         "'' AS x5")};
        // Email and URLs are ordinary here. Only an unrelated view is added, so a schema with
        // anything beyond the expected objects is refused.
        QTest::newRow("view beside the tables")
            << ordinaryTables + QStringList{QStringLiteral("CREATE VIEW v AS ") + endless};
        // Four rows cover each operation a save performs (insert, delete) on each of the two
        // tables.
        QTest::newRow("trigger on insert into Email") << trigger("INSERT", "Email");
        QTest::newRow("trigger on delete from Email") << trigger("DELETE", "Email");
        QTest::newRow("trigger on insert into URLs") << trigger("INSERT", "URLs");
        QTest::newRow("trigger on delete from URLs") << trigger("DELETE", "URLs");
        QTest::newRow("virtual Email")
            << QStringList{urlStatement, QStringLiteral("CREATE VIRTUAL TABLE Email USING "
                                                        "fts5(eAddress, x1, x2, x3, x4, x5)")};
        // Email is a view that shows the URL rows.
        QTest::newRow("Email view of the URLs") << QStringList{
            urlStatement,
            QStringLiteral("insert into URLs values ('http://a.test','','','','','')"),
            QStringLiteral("CREATE VIEW Email AS SELECT URL AS eAddress, x1, x2, x3, "
                           "x4, x5 FROM URLs")};
        // Email has two of the six columns a document's table has.
        QTest::newRow("Email with other columns") << QStringList{
            urlStatement, QStringLiteral("create table Email (eAddress Text, x1 Text)")};
        // The check rejects exactly the value the save below tries to write.
        QTest::newRow("Email with a check") << QStringList{
            urlStatement,
            QStringLiteral("create table Email (eAddress Text CHECK (eAddress <> "
                           "'new@x.test'), x1 Text,x2 Text, x3 Text, x4 Text, x5 Text)")};
        // x1 is a generated column that would compute the same 400000000-character text on each
        // read.
        QTest::newRow("Email with a generated column") << QStringList{
            urlStatement,
            QStringLiteral("create table Email (eAddress Text, x1 Text AS "
                           "(replace(hex(zeroblob(100000000)), '00', 'abcd')),x2 Text, "
                           "x3 Text, x4 Text, x5 Text)")};
        // The index is over an expression rather than a plain column.
        QTest::newRow("index over an expression")
            << ordinaryTables +
                   QStringList{QStringLiteral("CREATE INDEX i ON Email (eAddress || x1)")};
    }

    void craftedDocumentsAreRefusedUnchanged() {
        QFETCH(QStringList, statements);
        const QString path = newPath();
        // The crafted document is written with the default arguments of the support helper.
        QVERIFY(craftDocument(path, std::nullopt, std::nullopt, statements));
        const QByteArray before = bytesOf(path);

        // Every kind must be refused for both tables, for reading and for saving.
        for (const ListDocument::Table& table :
             {ListDocument::emailTable(), ListDocument::urlTable()}) {
            const ListDocument::ReadResult read = ListDocument::read(path, table);
            QCOMPARE(read.status, ListDocument::ReadStatus::NotReadable);
            QVERIFY(read.records.isEmpty());
            // Refused at the look at the schema, before any statement reached a table: one that
            // the connection's guard stopped would give DeleteError or WriteError.
            SqlDatabase connection;
            // The value written here is the one the check row forbids. A refusal must come before
            // any insert, or the status would be an error other than ReadError.
            QCOMPARE(ListDocument::save(path, table, {QStringLiteral("new@x.test")}, connection),
                     ListDocument::SaveStatus::ReadError);
            // A refused save hands back a closed connection.
            QVERIFY(!connection.isOpen());
        }
        // Four attempts (a read and a save for each table) and the file is still byte for byte as
        // made.
        QCOMPARE(bytesOf(path), before);
        // No rollback journal was left beside the document, so no write began.
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    }

    // A journal beside a document that this program cannot have written: a pipe would block
    // whoever opens it, and a journal naming a further journal would have the library delete
    // the file it names. The document is refused and nothing changes.
    void foreignJournalsAreRefused_data() {
        // Two kinds of foreign journal are put beside an otherwise valid document.
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("journal naming another file") << "names a file";
    }

    void foreignJournalsAreRefused() {
        QFETCH(QString, kind);
        const QString path = newPath();
        // A valid document is saved first, so any refusal comes from the journal alone.
        save(path, ListDocument::emailTable(), {QStringLiteral("a@b.test")});
        // The library looks for a rollback journal at the document's path plus "-journal".
        const QString journal = path + QStringLiteral("-journal");
        // The victim file carries the same counter as the document, so each data row has its own.
        const QString victim = dir.filePath(QStringLiteral("victim-%1").arg(files));
        // The victim holds known content, so its survival can be checked after the attempts.
        QVERIFY(writeFile(victim, "precious"));
        if (kind == QLatin1String("pipe")) {
            // Creates a named pipe with owner-only permissions. Opening a pipe for reading waits
            // until a writer appears.
            QCOMPARE(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);
        } else {
            // A journal of no pages whose last record names the victim as its further journal.
            const QByteArray magic = QByteArray::fromHex("d9d505f920a163d7");
            // Big-endian four bytes, highest byte first: 512 gives 00 00 02 00.
            const auto be32 = [](quint32 v) {
                const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
                return QByteArray(b, 4);
            };
            const QByteArray name = QFile::encodeName(victim);
            // Adds up the name's bytes, each taken as unsigned, with quint32 wrap-around.
            quint32 sum = 0;
            for (const char c : name)
                sum += quint8(c);
            QByteArray bytes = magic + be32(0) + be32(0) +
                               be32(quint32(QFileInfo(path).size() / 1024)) + be32(512) +
                               be32(1024);
            // Pads the header out to 512 bytes with zeros.
            bytes.resize(512, '\0');
            bytes +=
                be32(0x40000000 / 1024 + 1) + name + be32(quint32(name.size())) + be32(sum) + magic;
            QVERIFY(writeFile(journal, bytes));
        }
        const QByteArray before = bytesOf(path);

        QCOMPARE(ListDocument::read(path, ListDocument::emailTable()).status,
                 ListDocument::ReadStatus::NotReadable);
        SqlDatabase connection;
        QCOMPARE(ListDocument::save(path, ListDocument::emailTable(), {QStringLiteral("c@d.test")},
                                    connection),
                 ListDocument::SaveStatus::ReadError);
        // The file the journal names must still exist after both attempts.
        QVERIFY(QFile::exists(victim));
        QCOMPARE(bytesOf(path), before);
    }

    // A save killed at a random point in the middle of a long write: the document then reads
    // with its whole old list, never with a part of the new one or not at all; a save let run to
    // its end reads with the whole new one.
    void aKilledSaveLeavesTheOldOrTheNewList() {
        // Many rows make a save long enough to be stopped partway.
        constexpr int Rows = 100000;
        const auto list = [](const QString& prefix) {
            QStringList texts;
            for (int i = 0; i < Rows; ++i)
                texts << prefix + QString::number(i) + QStringLiteral("@x.test");
            return texts;
        };
        const QStringList oldList = list(QStringLiteral("old"));
        const QStringList newList = list(QStringLiteral("new"));
        const auto firstFields = [](const ListDocument::ReadResult& read) {
            QStringList texts;
            for (const QStringList& record : read.records)
                texts << record.value(0);
            return texts;
        };
        const QString path = newPath();
        save(path, ListDocument::emailTable(), oldList);

        // The seed is printed, so a failing round can be repeated by seeding the generator with
        // it.
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        for (int round = 0; round < 5; ++round) {
            // The new rows written when the save is killed.
            const int written = int(random.bounded(1, Rows + 1));
            QVERIFY(killMidSave(path, QStringLiteral("document"), written));
            const ListDocument::ReadResult read =
                ListDocument::read(path, ListDocument::emailTable());
            QCOMPARE(read.status, ListDocument::ReadStatus::Read);
            const QStringList texts = firstFields(read);
            // On failure, the message gives the stop point and how many rows were read, to tell a
            // partial list from a wrong one.
            QVERIFY2(texts == oldList,
                     qPrintable(QStringLiteral("killed after %1 new rows: %2 rows")
                                    .arg(written)
                                    .arg(texts.size())));
        }

        // The tool writes Rows entries with the prefix "new" into the same document, this time
        // left to finish.
        QProcess child;
        child.start(QStringLiteral(PELLWICK_BUILD_DIR "/bin/save_document"),
                    {path, QString::number(Rows), QStringLiteral("new")});
        // Allows 30 seconds to start and 60 to finish before the test fails.
        QVERIFY(child.waitForStarted(30000));
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        // A completed save must give every new row, in order.
        QCOMPARE(firstFields(ListDocument::read(path, ListDocument::emailTable())), newList);
    }

    // A process started with its standard descriptors closed saves and reads documents as any
    // other does: the library parks /dev/null on such a descriptor before it opens a file.
    void aStartWithoutStandardDescriptorsOpensDocuments() {
        // First a save of three rows with the prefix "closed", then a read of the same path with
        // --read.
        const QString path = newPath();
        for (const QStringList& arguments :
             {QStringList{path, QStringLiteral("3"), QStringLiteral("closed")},
              QStringList{QStringLiteral("--read"), path}}) {
            QProcess child;
            // The modifier runs in the child after fork and before exec, so only the started tool
            // loses descriptors 0, 1 and 2.
            child.setChildProcessModifier([] {
                for (int fd = 0; fd <= 2; ++fd)
                    ::close(fd);
            });
            child.start(QStringLiteral(PELLWICK_BUILD_DIR "/bin/save_document"), arguments);
            QVERIFY(child.waitForFinished(60000));
            // A crash would give CrashExit, so the tool must end normally with code 0.
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
        }
        // The three rows of the first run were stored, even with the descriptors closed.
        QCOMPARE(column(path, QStringLiteral("SELECT eAddress FROM Email")).size(), 3);
    }

    void readingNeverCreatesAFile() {
        const QString path = newPath();
        // A missing file reads as NotReadable.
        QCOMPARE(ListDocument::read(path, ListDocument::emailTable()).status,
                 ListDocument::ReadStatus::NotReadable);
        // The read neither made nor left a file at the path.
        QVERIFY(!QFile::exists(path));
    }

    // Only URLs gets a row; the empty Email table must read as Read with no records.
    void anEmptyTableReadsAsNoRecords() {
        const QString path = newPath();
        save(path, ListDocument::urlTable(), {QStringLiteral("http://one.test")});
        ListDocument::ReadResult read = ListDocument::read(path, ListDocument::emailTable());
        QCOMPARE(read.status, ListDocument::ReadStatus::Read);
        QVERIFY(read.records.isEmpty());
    }

    void aDeletedDocumentIsWrittenAnew() {
        const QString path = newPath();
        // The same connection object is passed to both saves.
        SqlDatabase connection;
        QCOMPARE(ListDocument::save(path, ListDocument::emailTable(), {QStringLiteral("a@b.test")},
                                    connection),
                 ListDocument::SaveStatus::Saved);
        // The file is deleted while the connection from the first save may still be open.
        QVERIFY(QFile::remove(path));
        // The second save must write a new file at the path, not into the deleted one.
        QCOMPARE(ListDocument::save(path, ListDocument::emailTable(), {QStringLiteral("c@d.test")},
                                    connection),
                 ListDocument::SaveStatus::Saved);
        // Only the second entry is in the new file.
        QCOMPARE(column(path, QStringLiteral("SELECT eAddress FROM Email")),
                 QStringList{QStringLiteral("c@d.test")});
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestListDocument)
#include "test_list_document.moc"
