#include "store/SqlDatabase.h"

#include "store/DatabaseFiles.h"
#include "store/GuardedFiles.h"

#include <QFile>

#include <sqlite3.h>

#include <utility>

namespace {
QString messageOf(sqlite3* db, int code) {
    if (code == SQLITE_OK)
        return QString();
    // The connection's message names the detail ("no such table: x"); without a
    // connection only the code's general text is left.
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

// Result codes that mean success for a step or a run.
bool succeeded(int code) {
    return code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE;
}

// The progress handler runs every this many virtual-machine steps.
constexpr int StepsPerProgressCall = 1000;

// Stops the running statement (SQLITE_INTERRUPT) once its budget is spent.
int spendBudget(void* context) {
    auto* budget = static_cast<WorkBudget*>(context);
    budget->used += StepsPerProgressCall;
    return budget->used > budget->limit ? 1 : 0;
}
} // namespace

void SqlErrorState::record(sqlite3* db, int resultCode, GuardedFiles::Channel* files) {
    const std::optional<DatabaseFiles::Verdict> refused =
        files ? std::exchange(files->refusal, std::nullopt) : std::nullopt;
    refusal = DatabaseFiles::Verdict::Refusal::None;
    if (succeeded(resultCode)) {
        code = 0;
        message.clear();
        return;
    }
    code = resultCode;
    message = messageOf(db, resultCode);
    if (refused) {
        refusal = refused->refusal;
        message += QStringLiteral(": ") + refused->reason;
    }
}

// ---- SqlStatement

SqlStatement::SqlStatement(sqlite3* connection, const QString& sql,
                           std::shared_ptr<WorkBudget> connectionBudget,
                           std::shared_ptr<GuardedFiles::Channel> connectionFiles)
    : db(connection), budget(std::move(connectionBudget)), files(std::move(connectionFiles)) {
    const QByteArray text = sql.toUtf8();
    record(sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr));
    if (error.code != 0 && stmt) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
}

SqlStatement::~SqlStatement() {
    sqlite3_finalize(stmt);
}

SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : db(std::exchange(other.db, nullptr)), stmt(std::exchange(other.stmt, nullptr)),
      error(std::exchange(other.error, {})), budget(std::move(other.budget)),
      files(std::move(other.files)) {}

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt);
        db = std::exchange(other.db, nullptr);
        stmt = std::exchange(other.stmt, nullptr);
        error = std::exchange(other.error, {});
        budget = std::move(other.budget);
        files = std::move(other.files);
    }
    return *this;
}

bool SqlStatement::bindText(int index, const QString& value) {
    if (!stmt)
        return false;
    const QByteArray text = value.toUtf8();
    record(sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT));
    return error.code == 0;
}

bool SqlStatement::step() {
    if (!stmt)
        return false;
    if (budget && !sqlite3_stmt_busy(stmt))
        budget->used = 0;
    const int code = sqlite3_step(stmt);
    record(code);
    return code == SQLITE_ROW;
}

bool SqlStatement::execute() {
    while (step()) {
    }
    return isValid() && !hasError();
}

bool SqlStatement::reset() {
    if (!stmt)
        return false;
    record(sqlite3_reset(stmt));
    return error.code == 0;
}

int SqlStatement::columnCount() const {
    return stmt ? sqlite3_column_count(stmt) : 0;
}

QString SqlStatement::columnName(int index) const {
    if (index < 0 || index >= columnCount())
        return QString();
    return QString::fromUtf8(sqlite3_column_name(stmt, index));
}

QString SqlStatement::columnText(int index) const {
    if (index < 0 || index >= columnCount())
        return QString();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
    const int bytes = sqlite3_column_bytes(stmt, index);
    return text ? QString::fromUtf8(text, bytes) : QString();
}

bool SqlStatement::columnIsEmpty(int index) const {
    if (index < 0 || index >= columnCount())
        return true;
    return sqlite3_column_bytes(stmt, index) == 0;
}

QString SqlStatement::columnText(const QString& name) const {
    for (int i = 0; i < columnCount(); ++i) {
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return columnText(i);
    }
    return QString();
}

// ---- SqlDatabase

SqlDatabase::~SqlDatabase() {
    close();
}

SqlDatabase::SqlDatabase(SqlDatabase&& other) noexcept
    : db(std::exchange(other.db, nullptr)), path(std::move(other.path)),
      error(std::exchange(other.error, {})), budget(std::move(other.budget)),
      files(std::move(other.files)), kept(std::move(other.kept)) {}

SqlDatabase& SqlDatabase::operator=(SqlDatabase&& other) noexcept {
    if (this != &other) {
        close();
        db = std::exchange(other.db, nullptr);
        path = std::move(other.path);
        error = std::exchange(other.error, {});
        budget = std::move(other.budget);
        files = std::move(other.files);
        kept = std::move(other.kept);
    }
    return *this;
}

bool SqlDatabase::open(const QString& filePath, const QByteArray& key, OpenMode mode,
                       const std::optional<Guard>& guard, const RollbackCheck& afterRollback) {
    close();
    path = filePath;
    kept.clear();
    const DatabaseFiles::Verdict beside = DatabaseFiles::inspect(filePath);
    if (beside.kind == DatabaseFiles::Verdict::Refused) {
        fail(SQLITE_CANTOPEN, QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN)) +
                                  QStringLiteral(": ") + beside.reason);
        error.refusal = beside.refusal;
        return false;
    }
    if (connect(key, mode, guard) && readFirst(afterRollback)) {
        if (mode != OpenMode::ReadOnly)
            removeCopiesLeftBehind();
        return true;
    }
    // The library plays or removes a journal only on a connection that may write: one opens for
    // that alone, and then this one again.
    if (mode != OpenMode::ReadOnly || sqlite3_extended_errcode(db) != SQLITE_READONLY_ROLLBACK)
        return closeAfterFailure();
    close();
    SqlDatabase recovery;
    const bool recovered = recovery.open(filePath, key, OpenMode::Existing, guard, afterRollback);
    kept = recovery.kept;
    if (!recovered) {
        error = recovery.error;
        return false;
    }
    return (connect(key, mode, guard) && readFirst(afterRollback)) || closeAfterFailure();
}

bool SqlDatabase::readFirst(const RollbackCheck& afterRollback) {
    // In one read transaction: the lock the library keeps once it played a journal lasts until
    // the file was judged and the copies dealt with, so no other connection plays a journal of
    // the file, or removes copies, meanwhile.
    files->copiesWanted = true;
    bool read = exec(QStringLiteral("BEGIN")) && readSchema();
    files->copiesWanted = false;
    std::unique_ptr<RecoveryCopies> copies = std::move(files->copies);
    if (copies && !(read && holdsAfterRollback(afterRollback)))
        kept += copies->keep();
    // Those that go, go before the lock does.
    copies.reset();
    read = read && exec(QStringLiteral("COMMIT"));
    // Whatever journal was played, the copy from before is the file as it was.
    if (!read && !kept.isEmpty())
        error.message += QStringLiteral("; the file as it was before its journal was rolled back "
                                        "is kept as ") +
                         kept.join(QStringLiteral(", and that journal as "));
    return read;
}

bool SqlDatabase::holdsAfterRollback(const RollbackCheck& afterRollback) {
    return (!afterRollback || afterRollback(*this)) && passesQuickCheck();
}

void SqlDatabase::removeCopiesLeftBehind() {
    const QString file = QFile::decodeName(sqlite3_db_filename(db, "main"));
    if (!RecoveryCopies::leftBehind(file))
        return;
    // Under the library's exclusive lock, where it can be had at once: no recovery of the file
    // can be under way then.
    sqlite3_busy_timeout(db, 0);
    if (exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
        RecoveryCopies::removeLeftBehind(file);
        exec(QStringLiteral("COMMIT"));
    }
    sqlite3_busy_timeout(db, DefaultBusyTimeoutMs);
    error = {};
}

bool SqlDatabase::rolledBack() const {
    return files && files->rollbacksPlayed > 0;
}

void SqlDatabase::fail(int code, const QString& message) {
    error.code = code;
    error.message = message;
    error.refusal = DatabaseFiles::Verdict::Refusal::None;
}

bool SqlDatabase::closeAfterFailure() {
    // Keep the library's report, then let the handle go (the open call hands one back even
    // when it fails).
    const SqlErrorState failure = error;
    close();
    error = failure;
    return false;
}

bool SqlDatabase::passesQuickCheck() {
    SqlStatement check = prepare(QStringLiteral("PRAGMA quick_check"));
    return check.step() && check.columnText(0) == QLatin1String("ok") && !check.step() &&
           !check.hasError();
}

bool SqlDatabase::connect(const QByteArray& key, OpenMode mode, const std::optional<Guard>& guard) {
    int flags = mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (mode == OpenMode::Create)
        flags |= SQLITE_OPEN_CREATE;
    const QByteArray name = path.toUtf8();
    files = std::make_shared<GuardedFiles::Channel>();
    {
        const GuardedFiles::Opening opening(files.get());
        record(sqlite3_open_v2(name.constData(), &db, flags, GuardedFiles::name()));
    }
    if (error.code == 0)
        record(sqlite3_busy_timeout(db, DefaultBusyTimeoutMs));
    if (error.code == 0)
        record(sqlite3_key(db, key.constData(), int(key.size())));
    // The library writes every page it cannot decrypt to standard error; a file that is no
    // database of ours is an answer here, reported by the caller. The level is the library's
    // own, for the whole process, and the key above first sets it.
    if (error.code == 0)
        exec(QStringLiteral("PRAGMA cipher_log_level = NONE"));
    // SQLCipher 3's format: earlier files open, and earlier builds read what this one writes.
    // With a key built into the program, 4's slower key derivation would protect nothing.
    if (error.code == 0)
        exec(QStringLiteral("PRAGMA cipher_compatibility = 3"));
    if (error.code == 0 && guard)
        applyGuard(*guard);
    return error.code == 0;
}

bool SqlDatabase::readSchema() {
    restartBudget();
    SqlStatement probe = prepare(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (probe.isValid() && !probe.step() && probe.hasError())
        error = probe.error;
    return error.code == 0;
}

bool SqlDatabase::applyGuard(const Guard& guard) {
    int unused = 0;
    const auto set = [&](int option, int value) {
        if (error.code == 0)
            record(sqlite3_db_config(db, option, value, &unused));
    };
    set(SQLITE_DBCONFIG_DEFENSIVE, 1);
    set(SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0);
    set(SQLITE_DBCONFIG_ENABLE_TRIGGER, 0);
    set(SQLITE_DBCONFIG_ENABLE_VIEW, 0);
    if (error.code != 0)
        return false;
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, guard.maxValueBytes);
    budget = std::make_shared<WorkBudget>();
    budget->limit = guard.maxStepsPerStatement;
    sqlite3_progress_handler(db, StepsPerProgressCall, spendBudget, budget.get());
    return true;
}

void SqlDatabase::restartBudget() {
    if (budget)
        budget->used = 0;
}

void SqlDatabase::close() {
    if (db) {
        // Defers the real close until the last statement of this connection is finalised.
        // Such a statement keeps the budget its progress handler counts in.
        sqlite3_close_v2(db);
        db = nullptr;
    }
    budget.reset();
    files.reset();
    error = {};
}

bool SqlDatabase::exec(const QString& sql) {
    if (!db) {
        error.code = SQLITE_MISUSE;
        error.message = QString::fromUtf8(sqlite3_errstr(SQLITE_MISUSE));
        return false;
    }
    const QByteArray text = sql.toUtf8();
    restartBudget();
    record(sqlite3_exec(db, text.constData(), nullptr, nullptr, nullptr));
    return error.code == 0;
}

SqlStatement SqlDatabase::prepare(const QString& sql) {
    if (!db) {
        error.code = SQLITE_MISUSE;
        error.message = QString::fromUtf8(sqlite3_errstr(SQLITE_MISUSE));
        SqlStatement none;
        none.error.code = error.code;
        none.error.message = error.message;
        return none;
    }
    // Preparing may read the schema, which counts against the statement.
    restartBudget();
    SqlStatement statement(db, sql, budget, files);
    error = statement.error;
    return statement;
}

bool SqlDatabase::hasTable(const QString& name) {
    SqlStatement query = prepare(QStringLiteral(
        "SELECT count(*) FROM sqlite_master WHERE type='table' AND lower(name)=lower(?1)"));
    const bool found =
        query.bindText(1, name) && query.step() && query.columnText(0) != QLatin1String("0");
    // A schema that cannot be read is an error of this call, not a missing table.
    error = query.error;
    return found;
}

int SqlDatabase::changes() const {
    return db ? sqlite3_changes(db) : 0;
}

bool SqlDatabase::setBusyTimeout(int milliseconds) {
    if (!db)
        return false;
    record(sqlite3_busy_timeout(db, milliseconds));
    return error.code == 0;
}

bool SqlDatabase::begin() {
    return exec(QStringLiteral("BEGIN"));
}
bool SqlDatabase::commit() {
    return exec(QStringLiteral("COMMIT"));
}
bool SqlDatabase::rollback() {
    return exec(QStringLiteral("ROLLBACK"));
}
