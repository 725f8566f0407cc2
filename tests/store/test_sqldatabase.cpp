/*
 * Tests the encrypted SQLite wrapper end to end, each test building its own file in one temporary
 * directory through makeDatabase and then reopening it with SqlDatabase. Most tests first write a
 * file with one table t(a, b), then reopen it and check rows, error codes or file bytes. SQLCipher
 * behaviour is checked by comparing against raw sqlite3 calls on the same file. A guarded
 * connection's limits, lock waiting across two connections and statement lifetime are covered too.
 * Error codes are compared as the plain SQLite result numbers.
 */
#include "store/BuiltInKeys.h"
#include "store/SettingsFiles.h"
#include "store/SqlDatabase.h"
#include "support/Files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
// Keys of the tests' own; the built-in keys are only ever passed on, never printed.
const QByteArray testKey("test-key \xce\xb1\xce\xb2 #1");
// Differs from testKey, so a file written with it must fail to open with testKey in openFails.
const QByteArray otherKey("another test key");

// Reads up to the given number of leading bytes. A missing or unreadable file gives an empty
// array, so before-and-after comparisons still hold for a file that never exists.
QByteArray fileHead(const QString& path, int bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(bytes);
}
} // namespace

class TestSqlDatabase : public QObject {
    Q_OBJECT

private:
    // Shared by every test and removed with the test object; names must differ per test and per
    // data row, hence the data tag in most paths.
    QTemporaryDir dir;
    QString pathOf(const QString& name) const { return dir.filePath(name); }

    // A database with one table t(a, b) and the given rows of a.
    void makeDatabase(const QString& path, const QByteArray& key, const QStringList& rows) {
        SqlDatabase db;
        QVERIFY2(db.open(path, key, SqlDatabase::OpenMode::Create), qPrintable(db.errorMessage()));
        QVERIFY(db.exec(QStringLiteral("create table t (a Text, b Text)")));
        for (const QString& row : rows) {
            SqlStatement insert =
                db.prepare(QStringLiteral("INSERT INTO t (a, b) VALUES (?1, '')"));
            QVERIFY(insert.bindText(1, row));
            QVERIFY(insert.execute());
        }
    }

    // Steps until step() returns false and collects column 0, in the order the SELECT returns
    // them.
    QStringList rowsOf(SqlDatabase& db) {
        QStringList rows;
        SqlStatement select = db.prepare(QStringLiteral("SELECT a FROM t"));
        while (select.step())
            rows << select.columnText(0);
        return rows;
    }

private slots:
    // A temporary directory that could not be created would make every path below meaningless, so
    // the whole run stops here.
    void initTestCase() { QVERIFY(dir.isValid()); }

    void createAndReopen_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("test key") << testKey;
        QTest::newRow("settings key") << BuiltInKeys::settingsKey();
        QTest::newRow("document key") << BuiltInKeys::documentKey();
    }
    void createAndReopen() {
        QFETCH(QByteArray, key);
        // Each key gets its own file, for example reopen-test key, so rows do not collide.
        const QString path = pathOf(QStringLiteral("reopen-%1").arg(QTest::currentDataTag()));
        makeDatabase(path, key, {QStringLiteral("one"), QStringLiteral("two")});

        SqlDatabase db;
        QVERIFY2(db.open(path, key, SqlDatabase::OpenMode::Existing),
                 qPrintable(db.errorMessage()));
        QVERIFY(db.isOpen());
        QVERIFY(db.hasTable(QStringLiteral("t")));
        QVERIFY(!db.hasTable(QStringLiteral("missing")));
        QCOMPARE(rowsOf(db), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    }

    // Files are written in SQLCipher 3's format, which earlier builds read: SQLCipher 4's own
    // defaults do not open them, its compatibility setting does.
    void writesSqlCipher3Format() {
        const QString path = pathOf(QStringLiteral("format"));
        makeDatabase(path, testKey, {QStringLiteral("one")});
        SqlDatabase db;
        QVERIFY(db.open(path, testKey, SqlDatabase::OpenMode::Existing));
        SqlStatement version = db.prepare(QStringLiteral("PRAGMA cipher_version"));
        QVERIFY(version.step());
        // Only the major part of the version is compared: for "4.5.6", section() gives "4", which
        // passes.
        QVERIFY2(version.columnText(0).section(QLatin1Char('.'), 0, 0).toInt() >= 4,
                 qPrintable(version.columnText(0)));

        // Bypasses SqlDatabase so the file is read with the library's bare settings plus one
        // chosen statement. It is opened read-only so these probes cannot change the file.
        const auto opensWith = [&](const char* setting) {
            sqlite3* raw = nullptr;
            sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_key(raw, testKey.constData(), int(testKey.size()));
            // Silences the library's log output, which a failed key would otherwise produce.
            sqlite3_exec(raw, "PRAGMA cipher_log_level = NONE", nullptr, nullptr, nullptr);
            sqlite3_exec(raw, setting, nullptr, nullptr, nullptr);
            const int code = sqlite3_exec(raw, "SELECT count(*) FROM t", nullptr, nullptr, nullptr);
            sqlite3_close(raw);
            return code == SQLITE_OK;
        };
        // "SELECT 1" changes no setting, so this is the default SQLCipher 4 configuration, which
        // must fail to read the file.
        QVERIFY(!opensWith("SELECT 1"));
        QVERIFY(opensWith("PRAGMA cipher_compatibility = 3"));
    }

    // A settings file written by a build on SQLCipher 3.4.1 keeps its values.
    void earlierSettingsFileOpens() {
        const QString path = pathOf(QStringLiteral("Preferences2"));
        // Works on a copy so opening and reading cannot alter the fixture itself.
        QVERIFY(QFile::copy(QFINDTESTDATA("fixtures/old-format-prefs"), path));
        SqlDatabase db;
        QVERIFY2(db.open(path, BuiltInKeys::settingsKey(), SqlDatabase::OpenMode::Existing),
                 qPrintable(db.errorMessage()));
        const std::optional<QStringList> prefs = SettingsFiles::readPrefs(db);
        QVERIFY(prefs);
        // Only the first eight values are compared; any further entries are not checked.
        QCOMPARE(prefs->mid(0, 8),
                 (QStringList{QStringLiteral("1"), QStringLiteral("/tmp/old-format"),
                              QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("1"),
                              QStringLiteral("old@format.test"),
                              QStringLiteral("http://old-format.test/"), QString()}));
    }

    // A guarded connection stops a statement that goes on past its budget, refuses a value
    // past its length and never runs a trigger or a view the file holds.
    void guardedConnectionKeepsItsBounds_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("expectedCode");
        QTest::newRow("endless query")
            << QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) "
                              "SELECT count(*) FROM c")
            << 9; // SQLITE_INTERRUPT
        QTest::newRow("long value") << QStringLiteral("SELECT zeroblob(2000000)") << 18; // TOOBIG
        QTest::newRow("view") << QStringLiteral("SELECT * FROM v") << 1;
        QTest::newRow("trigger") << QStringLiteral("INSERT INTO t VALUES ('new', '')") << 0;
    }
    void guardedConnectionKeepsItsBounds() {
        QFETCH(QString, sql);
        QFETCH(int, expectedCode);
        const QString path = pathOf(QStringLiteral("guarded-%1").arg(QTest::currentDataTag()));
        // Each data row gets its own file, so the view, trigger and marker table are created once
        // per file.
        makeDatabase(path, testKey, {QStringLiteral("old")});
        {
            SqlDatabase db;
            QVERIFY(db.open(path, testKey, SqlDatabase::OpenMode::Existing));
            QVERIFY(db.exec(QStringLiteral("create table marker (a Text)")));
            QVERIFY(db.exec(QStringLiteral("create view v AS SELECT a FROM t")));
            QVERIFY(db.exec(QStringLiteral("create trigger m AFTER INSERT ON t BEGIN "
                                           "INSERT INTO marker VALUES ('ran'); END")));
        }
        SqlDatabase db;
        QVERIFY(db.open(path, testKey, SqlDatabase::OpenMode::Existing,
                        SqlDatabase::Guard{1000000, 5000000}));
        // The code tells which bound stopped the statement: the budget interrupts it, the
        // length limit finds it too big, a view is refused, a trigger does not run.
        db.exec(sql);
        QCOMPARE(db.errorCode(), expectedCode);
        // What is within the bounds still runs, statement after statement.
        QCOMPARE(rowsOf(db).first(), QStringLiteral("old"));
        SqlStatement marks = db.prepare(QStringLiteral("SELECT count(*) FROM marker"));
        QVERIFY(marks.step());
        // Zero markers shows the trigger never fired, even though the insert itself succeeded.
        QCOMPARE(marks.columnText(0), QStringLiteral("0"));
    }

    void notPlainSqlite() {
        const QString path = pathOf(QStringLiteral("plain-check"));
        makeDatabase(path, testKey, {QStringLiteral("visible text")});
        const QByteArray head = fileHead(path, 16);
        // Fewer than 16 bytes would mean the file was barely written, making the next check
        // vacuous.
        QCOMPARE(head.size(), 16);
        // Every unencrypted SQLite file starts with this header string.
        QVERIFY(!head.startsWith("SQLite format 3"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The row's text must not appear anywhere in the raw file, not just in its header.
        QVERIFY(!file.readAll().contains("visible text"));
    }

    // Each of these fails at open, with the library's own code and message, and leaves
    // the file as it was.
    void openFails_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("content"); // 0 database with another key, 1 plain text, 2 missing
        QTest::addColumn<int>("expectedCode");
        QTest::newRow("wrong key") << QStringLiteral("wrongkey") << 0 << 26;
        QTest::newRow("plain file") << QStringLiteral("plain.txt") << 1 << 26;
        // 26 is SQLITE_NOTADB and 14 is SQLITE_CANTOPEN.
        QTest::newRow("missing file") << QStringLiteral("missing") << 2 << 14;
    }
    void openFails() {
        QFETCH(QString, name);
        QFETCH(int, content);
        QFETCH(int, expectedCode);
        const QString path = pathOf(name);
        if (content == 0)
            makeDatabase(path, otherKey, {QStringLiteral("x")});
        else if (content == 1)
            QVERIFY(writeFile(path, QByteArray(2048, 'a') + "plain text, not a database\n"));
        // Taken before the open attempt, so the check below proves the failed open wrote nothing.
        // For the missing file both reads are empty.
        const QByteArray before = fileHead(path, 1 << 20);

        SqlDatabase db;
        QVERIFY(!db.open(path, testKey, SqlDatabase::OpenMode::Existing));
        QVERIFY(!db.isOpen());
        QVERIFY(db.hasError());
        QCOMPARE(db.errorCode(), expectedCode);
        QVERIFY(!db.errorMessage().isEmpty());
        // Confirms that Existing mode does not create a missing file.
        QCOMPARE(QFile::exists(path), content != 2);
        QCOMPARE(fileHead(path, 1 << 20), before);
    }

    // A zero-length file is an empty database: it opens, has no tables, and can be built on.
    void zeroLengthFile() {
        const QString path = pathOf(QStringLiteral("empty"));
        QVERIFY(writeFile(path, QByteArray()));
        SqlDatabase db;
        QVERIFY2(db.open(path, testKey, SqlDatabase::OpenMode::Existing),
                 qPrintable(db.errorMessage()));
        QVERIFY(!db.hasTable(QStringLiteral("t")));
        QVERIFY(db.exec(QStringLiteral("create table t (a Text, b Text)")));
        QVERIFY(db.hasTable(QStringLiteral("t")));
    }

    void boundTextRoundTrips_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("quotes") << QStringLiteral("it's \"quoted\" ''");
        QTest::newRow("injection") << QStringLiteral("x'); DROP TABLE t; --");
        QTest::newRow("drop") << QStringLiteral("'; DROP TABLE t");
        QTest::newRow("unicode") << QStringLiteral("naïve αβγ ✓");
        // A null QString is stored and then looked up, so the select below must still find it.
        QTest::newRow("empty") << QString();
    }
    void boundTextRoundTrips() {
        QFETCH(QString, value);
        const QString path = pathOf(QStringLiteral("bound-%1").arg(QTest::currentDataTag()));
        makeDatabase(path, testKey, {value});
        SqlDatabase db;
        QVERIFY(db.open(path, testKey, SqlDatabase::OpenMode::Existing));
        QVERIFY(db.hasTable(QStringLiteral("t")));

        SqlStatement select = db.prepare(QStringLiteral("SELECT a, b FROM t WHERE a = ?1"));
        QVERIFY(select.bindText(1, value));
        QVERIFY(select.step());
        QCOMPARE(select.columnText(0), value);
        // The name is given in a different case than the column, and must still match.
        QCOMPARE(select.columnText(QStringLiteral("A")), value);
        QCOMPARE(select.columnName(1), QStringLiteral("b"));
        // An index past the last column, or an unknown name, gives a null string rather than
        // failing.
        QVERIFY(select.columnText(5).isNull());
        QVERIFY(select.columnText(QStringLiteral("nope")).isNull());
        QVERIFY(!select.step());
        // Running out of rows is not an error.
        QVERIFY(!select.hasError());
    }

    void rollbackKeepsOldRows() {
        const QString path = pathOf(QStringLiteral("rollback"));
        makeDatabase(path, testKey, {QStringLiteral("old")});
        SqlDatabase db;
        QVERIFY(db.open(path, testKey, SqlDatabase::OpenMode::Existing));
        QVERIFY(db.begin());
        QVERIFY(db.exec(QStringLiteral("DELETE FROM t")));
        SqlStatement insert = db.prepare(QStringLiteral("INSERT INTO t (a, b) VALUES (?1, '')"));
        QVERIFY(insert.bindText(1, QStringLiteral("new")));
        QVERIFY(insert.execute());
        // Both the delete and the insert made inside the transaction are undone.
        QVERIFY(db.rollback());
        QCOMPARE(rowsOf(db), QStringList{QStringLiteral("old")});

        QVERIFY(db.begin());
        QVERIFY(db.exec(QStringLiteral("DELETE FROM t")));
        QVERIFY(db.commit());
        // Closing and reopening shows that the committed delete is on disk, not just in this
        // connection.
        db.close();
        QVERIFY(db.open(path, testKey, SqlDatabase::OpenMode::Existing));
        QCOMPARE(rowsOf(db), QStringList());
    }

    void errorsAreReported() {
        const QString path = pathOf(QStringLiteral("errors"));
        makeDatabase(path, testKey, {});
        SqlDatabase db;
        QVERIFY(db.open(path, testKey, SqlDatabase::OpenMode::Existing));
        SqlStatement bad = db.prepare(QStringLiteral("SELECT * FROM nowhere"));
        QVERIFY(!bad.isValid());
        // 1 is SQLITE_ERROR. The failed prepare records the error on the connection, and the
        // message names the missing table.
        QCOMPARE(db.errorCode(), 1);
        QVERIFY(db.errorMessage().contains(QStringLiteral("nowhere")));
        // An invalid statement's step() just returns false.
        QVERIFY(!bad.step());
        QVERIFY(db.exec(QStringLiteral("SELECT 1")));
        // A successful exec clears the earlier error code.
        QCOMPARE(db.errorCode(), 0);
        // Table t already exists, so creating it again fails.
        QVERIFY(!db.exec(QStringLiteral("create table t (a Text)")));
        QCOMPARE(db.errorCode(), 1);

        // Never opened: exec and prepare fail and leave an error instead of crashing.
        SqlDatabase closed;
        QVERIFY(!closed.exec(QStringLiteral("SELECT 1")));
        QVERIFY(!closed.prepare(QStringLiteral("SELECT 1")).isValid());
        QVERIFY(closed.hasError());
    }

    // A writer waits for another connection's write lock instead of failing at once.
    void writerWaitsForALock_data() {
        QTest::addColumn<int>("busyTimeoutMs");
        QTest::addColumn<bool>("written");
        // -1 keeps the connection's own busy timeout; 0 sets no wait at all.
        QTest::newRow("default wait") << -1 << true;
        QTest::newRow("no wait") << 0 << false;
    }
    void writerWaitsForALock() {
        QFETCH(int, busyTimeoutMs);
        QFETCH(bool, written);
        const QString path = pathOf(QStringLiteral("locked%1").arg(busyTimeoutMs));
        makeDatabase(path, testKey, {QStringLiteral("old")});
        SqlDatabase holder;
        SqlDatabase writer;
        QVERIFY(holder.open(path, testKey, SqlDatabase::OpenMode::Existing));
        QVERIFY(writer.open(path, testKey, SqlDatabase::OpenMode::Existing));
        if (busyTimeoutMs >= 0)
            writer.setBusyTimeout(busyTimeoutMs);
        // BEGIN IMMEDIATE takes the write lock, so the writer's UPDATE cannot proceed until the
        // holder rolls back.
        QVERIFY(holder.exec(QStringLiteral("BEGIN IMMEDIATE")));
        // The lock goes once the writer is done, or at the latest after a while well within the
        // default wait: a writer that waits gets it then, one that does not failed before.
        std::mutex mutex;
        std::condition_variable writerDone;
        bool done = false;
        // Waits until the writer reports done or 2000 ms pass, then rolls back, releasing the
        // lock. A waiting writer is still blocked, so the timeout fires. A non-waiting writer has
        // already failed and woken this thread.
        std::thread releaser([&] {
            std::unique_lock<std::mutex> lock(mutex);
            writerDone.wait_for(lock, std::chrono::milliseconds(2000), [&done] { return done; });
            holder.rollback();
        });
        // Result, code and change count are taken right away, before anything else can change
        // them.
        const bool updated = writer.exec(QStringLiteral("UPDATE t SET a='new'"));
        const int code = writer.errorCode();
        const int changed = writer.changes();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // Set under the mutex so the releaser's predicate cannot miss it between checking and
            // waiting.
            done = true;
        }
        writerDone.notify_one();
        releaser.join();
        QCOMPARE(updated, written);
        // 5 is SQLITE_BUSY.
        QCOMPARE(code, written ? 0 : 5); // SQLITE_BUSY
        QCOMPARE(changed, written ? 1 : 0);
        QCOMPARE(rowsOf(writer),
                 QStringList{written ? QStringLiteral("new") : QStringLiteral("old")});
    }

    // A statement may outlive its connection object without harm.
    void statementOutlivesConnection() {
        const QString path = pathOf(QStringLiteral("outlive"));
        makeDatabase(path, testKey, {QStringLiteral("kept")});
        // Declared outside the block so it is still alive after the SqlDatabase is destroyed.
        SqlStatement select;
        {
            SqlDatabase db;
            QVERIFY(db.open(path, testKey, SqlDatabase::OpenMode::Existing));
            select = db.prepare(QStringLiteral("SELECT a FROM t"));
        }
        // Requires the statement to keep whatever it needs to keep stepping after its connection
        // object has gone.
        QVERIFY(select.step());
        QCOMPARE(select.columnText(0), QStringLiteral("kept"));
    }
};

// Runs the tests without creating a GUI application. The moc include below supplies the Q_OBJECT
// code for the class, which is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSqlDatabase)
#include "test_sqldatabase.moc"
