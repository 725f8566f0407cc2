#include "store/ListDocument.h"

#include "store/BuiltInKeys.h"
#include "store/DatabaseFiles.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace ListDocument {

Table emailTable() {
    return {QStringLiteral("Email"), QStringLiteral("eAddress")};
}

Table urlTable() {
    return {QStringLiteral("URLs"), QStringLiteral("URL")};
}

QString createStatement(const Table& table) {
    return QStringLiteral("create table ") + table.name + QStringLiteral(" (") + table.column +
           QStringLiteral(" Text, x1 Text,x2 Text, x3 Text, x4 Text, x5 Text)");
}

QString selectStatement(const Table& table) {
    return QStringLiteral("SELECT ") + table.column + QStringLiteral(",x1,x2,x3,x4,x5 FROM ") +
           table.name;
}

namespace {

// One value of a document is at most this long: far more than any address or URL, and a
// crafted value cannot make a read take more memory than that.
constexpr int MaxValueBytes = 16 * 1024 * 1024;
// What one statement on a document may do, in steps of the library's virtual machine. Reading
// a table takes under one step per byte of the file, so a whole document always reads, while
// nothing can go on much longer than reading the document would.
constexpr qint64 BaseSteps = 20'000'000;
constexpr qint64 StepsPerFileByte = 4;

bool trustedSchema(SqlDatabase& db);

bool openDocument(SqlDatabase& db, const QString& path, SqlDatabase::OpenMode mode) {
    const SqlDatabase::Guard guard{MaxValueBytes,
                                   BaseSteps + StepsPerFileByte * QFileInfo(path).size()};
    return db.open(path, BuiltInKeys::documentKey(), mode, guard, trustedSchema);
}

// Stored SQL in one spelling: lower case, without quote characters, without blanks beside
// brackets and commas, and one blank for any other run of white space.
QString canonical(const QString& sql) {
    static const QString quotes = QStringLiteral("\"'`[]");
    static const QString tight = QStringLiteral("(),");
    QString out;
    out.reserve(sql.size());
    bool blank = false;
    for (const QChar c : sql.toLower()) {
        if (quotes.contains(c))
            continue;
        if (c.isSpace()) {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty() && !tight.contains(out.back()) && !tight.contains(c))
            out += QLatin1Char(' ');
        blank = false;
        out += c;
    }
    return out;
}

// Whether every piece of SQL the file holds makes an ordinary table, and Email and URLs exactly
// the tables this program creates. The library builds the schema from these texts, so the
// texts are what is judged, not the names beside them: a trigger, view, virtual table or index
// with SQL of its own is refused, and so is any text whose table this simple form cannot name.
// False also when the schema cannot be read.
bool trustedSchema(SqlDatabase& db) {
    static const QRegularExpression ordinaryTable(
        QStringLiteral("^create table ([^ ().,/*-]+)\\("));
    SqlStatement query = db.prepare(QStringLiteral("SELECT sql FROM sqlite_master"));
    if (!query.isValid())
        return false;
    while (query.step()) {
        // An index the library made for a constraint keeps no SQL.
        if (query.columnIsEmpty(0))
            continue;
        const QString sql = canonical(query.columnText(0));
        const QRegularExpressionMatch match = ordinaryTable.match(sql);
        if (!match.hasMatch())
            return false;
        for (const Table& table : {emailTable(), urlTable()}) {
            if (match.captured(1) == table.name.toLower() &&
                sql != canonical(createStatement(table)))
                return false;
        }
    }
    return !query.hasError();
}

} // namespace

ReadResult read(const QString& path, const Table& table) {
    if (!QFileInfo(path).isFile())
        return ReadResult();
    SqlDatabase db;
    const bool opened = openDocument(db, path, SqlDatabase::OpenMode::ReadOnly);
    const QStringList kept = db.keptCopies();
    ReadResult result = opened ? read(std::move(db), table) : ReadResult();
    result.keptCopies = kept;
    return result;
}

ReadResult read(SqlDatabase db, const Table& table) {
    ReadResult result;
    if (!db.isOpen() || !trustedSchema(db))
        return result;
    const bool hasTable = db.hasTable(table.name);
    if (db.hasError())
        return result;
    if (!hasTable) {
        result.status = ReadStatus::NoTable;
        return result;
    }
    SqlStatement query = db.prepare(selectStatement(table));
    if (!query.isValid())
        return result;
    while (query.step()) {
        // Empty fields at the end are left out: they read as empty all the same.
        int count = 6;
        while (count > 0 && query.columnIsEmpty(count - 1))
            --count;
        QStringList fields;
        fields.reserve(count);
        for (int i = 0; i < count; ++i)
            fields << query.columnText(i);
        result.records << fields;
    }
    if (query.hasError()) {
        result.records.clear();
        return result;
    }
    result.status = ReadStatus::Read;
    result.connection = std::move(db);
    return result;
}

namespace {

bool createMissingTables(SqlDatabase& db) {
    for (const Table& t : {emailTable(), urlTable()}) {
        if (!db.hasTable(t.name) && (db.hasError() || !db.exec(createStatement(t))))
            return false;
    }
    return true;
}

bool insertAll(SqlDatabase& db, const Table& table, const QStringList& entries) {
    SqlStatement insert =
        db.prepare(QStringLiteral("INSERT INTO ") + table.name + QStringLiteral(" (") +
                   table.column + QStringLiteral(",x1,x2,x3,x4,x5) VALUES (?1,'','','','','')"));
    if (!insert.isValid())
        return false;
    for (const QString& entry : entries) {
        if (!insert.bindText(1, entry) || !insert.execute() || !insert.reset())
            return false;
    }
    return true;
}

} // namespace

SaveStatus save(const QString& path, const Table& table, const QStringList& entries,
                SqlDatabase& connection, QStringList* keptCopies) {
    const bool existed = QFileInfo::exists(path);
    SqlDatabase db;
    const bool opened = openDocument(db, path, SqlDatabase::OpenMode::Create);
    if (keptCopies)
        *keptCopies = db.keptCopies();
    if (!opened)
        return existed ? SaveStatus::ReadError : SaveStatus::WriteError;
    // A journal that came beside the document since it was opened, and was refused, is read as
    // the document being unreadable, as it is at the open.
    const auto failed = [&db](SaveStatus status) {
        const bool refused = db.refusal() != DatabaseFiles::Verdict::Refusal::None;
        db.rollback();
        return refused ? SaveStatus::ReadError : status;
    };
    // The library rolled a journal back, at the open or at the write's own lock, which may have
    // cut the document back to a size it once had: writing now would report one table saved
    // over whatever the rollback took from the other, which the window never saw. The document
    // stays as the rollback left it, and the next save writes. The schema is judged inside the
    // transaction that writes, so it cannot change in between.
    if (!db.exec(QStringLiteral("BEGIN IMMEDIATE")) || db.rolledBack())
        return failed(SaveStatus::WriteError);
    if (!trustedSchema(db))
        return failed(SaveStatus::ReadError);
    if (!createMissingTables(db))
        return failed(SaveStatus::WriteError);
    if (!db.exec(QStringLiteral("DELETE FROM ") + table.name))
        return failed(SaveStatus::DeleteError);
    if (!insertAll(db, table, entries) || !db.commit())
        return failed(SaveStatus::WriteError);
    connection = std::move(db);
    return SaveStatus::Saved;
}

} // namespace ListDocument
