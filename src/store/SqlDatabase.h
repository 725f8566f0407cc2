#pragma once

#include "store/DatabaseFiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

class SqlDatabase;
namespace GuardedFiles {
struct Channel;
}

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
    // Why the file or one beside it was refused in that call (GuardedFiles), if one was: the
    // message then ends with the reason.
    DatabaseFiles::Verdict::Refusal refusal = DatabaseFiles::Verdict::Refusal::None;
    // Records the outcome of a call on the connection; a failure takes the refusal the file
    // layer reported on `files` meanwhile.
    void record(sqlite3* db, int resultCode, GuardedFiles::Channel* files);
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
    SqlStatement(sqlite3* db, const QString& sql, std::shared_ptr<WorkBudget> budget,
                 std::shared_ptr<GuardedFiles::Channel> files);
    void record(int resultCode) { error.record(db, resultCode, files.get()); }

    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    SqlErrorState error;
    // Shared with the connection, which may close before its statements do.
    std::shared_ptr<WorkBudget> budget;
    std::shared_ptr<GuardedFiles::Channel> files;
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

    // Judges a file whose journal was just rolled back, before the library's own check of every
    // page; true when it holds.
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
    // What lies at the file's path and beside it is judged as the library meets it (GuardedFiles,
    // DatabaseFiles), before the open for a clearer answer and again where the library opens a
    // journal, at the first read and at every later transaction: a file that is not a plain file,
    // a link on the way to it that the kernel's rule for shared sticky folders would not follow,
    // a "-wal", or a journal that no writer of the file could have made fails with
    // SQLITE_CANTOPEN and refusal() set, and nothing is changed; what the library takes for no
    // file beside it (DatabaseFiles::isThere) is no "-wal" or journal. What else the library
    // would play, discard or ignore it does: a journal of this file is rolled back at the first
    // read (in ReadOnly mode, where the library cannot, by a connection that may write, opened for
    // that alone first), and a file at the journal's name that holds no journal is removed.
    //
    // A rollback played stays played. Copies of the file and the journal are taken first, under
    // the library's lock, and judged after it within the same read: the file must pass
    // `afterRollback` and then `PRAGMA quick_check`. Where it does, the copies go; where it does
    // not, the file opens all the same, as a damaged file opens, and the copies are kept beside it
    // under names that say what they are (keptCopies()). Where no copy can be taken, the library
    // rolls the journal back all the same and its result stands, as it would without this
    // program's net. A recovery that was cut off left its copies under names of their own; a
    // connection that may write removes them at its open where it can have the library's
    // exclusive lock at once.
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
    // Why the last call failed on the file or one beside it that the rules refuse; None when it
    // did not.
    DatabaseFiles::Verdict::Refusal refusal() const { return error.refusal; }
    // Whether the library rolled a journal back on this connection since it opened.
    bool rolledBack() const;
    // Where the last open kept the copies of a file that did not hold after its rollback (see
    // open()), the file's first and then its journal's; empty when it kept none.
    QStringList keptCopies() const { return kept; }

private:
    void record(int resultCode) { error.record(db, resultCode, files.get()); }
    void fail(int code, const QString& message);
    // Opens the connection with its key and bounds, without reading the file yet.
    bool connect(const QByteArray& key, OpenMode mode, const std::optional<Guard>& guard);
    // The first read, which checks the key and is where the library rolls a journal back, and
    // what follows a rollback.
    bool readFirst(const RollbackCheck& afterRollback);
    bool readSchema();
    bool holdsAfterRollback(const RollbackCheck& afterRollback);
    bool passesQuickCheck();
    // Removes the copies a recovery that was cut off left, where no other can be under way.
    void removeCopiesLeftBehind();
    // Closes the connection and keeps the report of what failed.
    bool closeAfterFailure();
    bool applyGuard(const Guard& guard);
    // A new statement starts with the whole budget.
    void restartBudget();

    sqlite3* db = nullptr;
    QString path;
    SqlErrorState error;
    std::shared_ptr<WorkBudget> budget;
    // Shared with the file layer through the file the library has open, and with statements.
    std::shared_ptr<GuardedFiles::Channel> files;
    QStringList kept;
};
