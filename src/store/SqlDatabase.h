#pragma once

#include "store/DatabaseFiles.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

class SqlDatabase;

// What one statement may still do on a guarded connection: counted in steps of the library's
// virtual machine, started afresh by every statement.
struct WorkBudget {
    qint64 limit = 0;
    qint64 used = 0;
};

// The library's code and message from the last call: 0 and an empty text after success.
struct SqlErrorState {
    int code = 0;
    QString message;
    // Why a file beside the database was refused in that call (GuardedFiles), if one was: the
    // message then ends with the reason.
    DatabaseFiles::Verdict::Refusal refusal = DatabaseFiles::Verdict::Refusal::None;
    void record(sqlite3* db, int resultCode);
};

// One prepared statement. Values only ever reach SQL through the bind calls; the SQL text
// itself is fixed by the caller. Finalised when destroyed. Move-only.
//
// Index conventions follow the C library: bind indexes count from 1, column indexes
// count from 0.
class SqlStatement {
public:
    SqlStatement() = default;
    ~SqlStatement();
    SqlStatement(SqlStatement&& other) noexcept;
    SqlStatement& operator=(SqlStatement&& other) noexcept;
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    // False when the SQL could not be prepared (see errorCode/errorMessage).
    bool isValid() const { return stmt != nullptr; }

    // Binds text to the parameter at index (from 1).
    bool bindText(int index, const QString& value);

    // Runs one step. True when a row is available to read; false when the statement is
    // done or failed (hasError tells which).
    bool step();
    // Runs the statement to its end; true when it finished without error.
    bool execute();
    // Rewinds the statement so it can run again; bindings stay.
    bool reset();

    int columnCount() const;
    QString columnName(int index) const;
    // Text of the current row's column at index (from 0); empty for NULL or a bad index.
    QString columnText(int index) const;
    // True when the current row's column at index is NULL or the empty text.
    bool columnIsEmpty(int index) const;
    // Text of the current row's column of that name (case-insensitive); empty if none.
    QString columnText(const QString& name) const;

    bool hasError() const { return error.code != 0; }
    int errorCode() const { return error.code; }
    QString errorMessage() const { return error.message; }

private:
    friend class SqlDatabase;
    SqlStatement(sqlite3* db, const QString& sql, std::shared_ptr<WorkBudget> budget);
    void record(int resultCode) { error.record(db, resultCode); }

    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    SqlErrorState error;
    // Shared with the connection, which may close before its statements do.
    std::shared_ptr<WorkBudget> budget;
};

// One connection to an encrypted database file. Closed when destroyed. Move-only.
// Auto-commit is on unless a transaction was begun.
class SqlDatabase {
public:
    // How long a statement waits for another connection's lock before it fails.
    static constexpr int DefaultBusyTimeoutMs = 5000;

    enum class OpenMode {
        // Creates the file when it is missing; an existing file is opened unchanged.
        Create,
        // Opens an existing file only; a missing file is an error and is not created.
        Existing,
        // Opens an existing file for reading only: the file is never created or changed.
        ReadOnly,
    };

    // Bounds of a connection to a file that came from outside: the schema it holds is not
    // trusted, the library's defensive mode is on, its triggers and views never run, no value
    // may be longer than maxValueBytes, and one statement stops with an error after
    // maxStepsPerStatement steps of the library's virtual machine.
    struct Guard {
        int maxValueBytes = 0;
        qint64 maxStepsPerStatement = 0;
    };

    // Judges a file whose journal was just rolled back; true when it may be used.
    using RollbackCheck = std::function<bool(SqlDatabase&)>;

    SqlDatabase() = default;
    ~SqlDatabase();
    SqlDatabase(SqlDatabase&& other) noexcept;
    SqlDatabase& operator=(SqlDatabase&& other) noexcept;
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    // Opens the file with the key (raw bytes), then reads the schema once: a wrong key or
    // a file that is no database only shows at the first read. On failure the connection
    // stays closed and errorCode/errorMessage hold what the library reported. A statement
    // meeting another connection's lock waits up to DefaultBusyTimeoutMs before it fails.
    // Files are read and written in SQLCipher 3's format, which every earlier file has and
    // every earlier build reads. With a guard the connection runs within its bounds from
    // before the first read on.
    //
    // The file and what lies beside it must pass DatabaseFiles::inspect first: a file that is
    // not a plain file, a link on the way to it that the kernel's rule for shared sticky folders
    // would not follow, a "-journal", "-wal" or "-shm" that is not one, a "-journal" or "-wal"
    // of a user who could not write the file, a "-wal" with anything in it, a journal that is
    // not shown to be this file's, or this file's journal beside a file this process cannot
    // write (or in a sticky folder it may not remove the journal from) fails with
    // SQLITE_CANTOPEN, and nothing is changed. The same rules decide again where the library
    // opens a journal (GuardedFiles), at this first read and at every later transaction: a
    // journal that came after the checks is never played, and the call fails with
    // SQLITE_CANTOPEN and refusal() set. The connection never reads a "-wal" either, one that
    // comes later included. A journal of this file is rolled back by the library at the first
    // read (not in ReadOnly mode, where the library refuses the file instead), after copies of
    // the file and the journal were taken and synced under the library's lock; the file must
    // then pass `PRAGMA quick_check` and `afterRollback`, or the file and the journal are put
    // back as they were (DatabaseFiles::Copies) and the open fails with SQLITE_CORRUPT. Where no
    // copy can be taken, the library rolls the journal back all the same and its result stands,
    // as it would without this program's net. Where
    // putting them back fails, the message names the copies kept. A check that meets another
    // connection's lock is no verdict: nothing is put back, the copies are kept and named, and
    // the open fails with SQLITE_BUSY.
    bool open(const QString& path, const QByteArray& key, OpenMode mode,
              const std::optional<Guard>& guard = std::nullopt,
              const RollbackCheck& afterRollback = {});
    void close();
    bool isOpen() const { return db != nullptr; }
    QString filePath() const { return path; }

    // Runs fixed SQL (no values from outside); true on success.
    bool exec(const QString& sql);
    // Prepares one statement; check isValid() on the result.
    SqlStatement prepare(const QString& sql);
    // True when the table exists in this database; false also when the schema could not
    // be read, which hasError() then tells.
    bool hasTable(const QString& name);

    // Replaces the wait for another connection's lock (DefaultBusyTimeoutMs at open).
    bool setBusyTimeout(int milliseconds);

    bool begin();
    bool commit();
    bool rollback();

    // Rows changed by the last INSERT, UPDATE or DELETE that ran on this connection.
    int changes() const;

    // The library's code and message from the last call made through this object (open,
    // exec, prepare, hasTable, begin, commit, rollback): 0 and an empty text after success.
    // Errors of a statement's own steps are kept by the statement.
    bool hasError() const { return error.code != 0; }
    int errorCode() const { return error.code; }
    QString errorMessage() const { return error.message; }
    // Why the last call failed on a file beside the database that the rules refuse; None when
    // it did not.
    DatabaseFiles::Verdict::Refusal refusal() const { return error.refusal; }
    // Whether the library rolled a journal back in the last open or exec.
    bool rolledBack() const { return playedRollback; }

private:
    void record(int resultCode) { error.record(db, resultCode); }
    void fail(int code, const QString& message);
    // Opens the connection with its key and bounds, without reading the file yet.
    bool connect(const QByteArray& key, OpenMode mode, const std::optional<Guard>& guard);
    // The first read, which checks the key and is where the library rolls a journal back.
    bool readSchema();
    // Closes the connection and keeps the report of what failed.
    bool closeAfterFailure();
    // Judges the file after the library rolled a journal back, and puts it back when it does not
    // hold.
    bool checkRollback(DatabaseFiles::Copies& copies, const RollbackCheck& afterRollback);
    bool passesQuickCheck();
    bool applyGuard(const Guard& guard);
    // A new statement starts with the whole budget.
    void restartBudget();

    sqlite3* db = nullptr;
    QString path;
    SqlErrorState error;
    std::shared_ptr<WorkBudget> budget;
    bool playedRollback = false;
};
