#include "store/ListDocument.h"

#include "store/BuiltInKeys.h"

#include <QFileInfo>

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

ReadResult read(const QString& path, const Table& table) {
    if (!QFileInfo(path).isFile())
        return ReadResult();
    SqlDatabase db;
    if (!db.open(path, BuiltInKeys::documentKey(), SqlDatabase::OpenMode::ReadOnly))
        return ReadResult();
    return read(std::move(db), table);
}

ReadResult read(SqlDatabase db, const Table& table) {
    ReadResult result;
    if (!db.isOpen())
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
                SqlDatabase& connection) {
    const bool existed = QFileInfo::exists(path);
    SqlDatabase db;
    if (!db.open(path, BuiltInKeys::documentKey(), SqlDatabase::OpenMode::Create))
        return existed ? SaveStatus::ReadError : SaveStatus::WriteError;
    if (!db.begin())
        return SaveStatus::WriteError;
    if (!createMissingTables(db)) {
        db.rollback();
        return SaveStatus::WriteError;
    }
    if (!db.exec(QStringLiteral("DELETE FROM ") + table.name)) {
        db.rollback();
        return SaveStatus::DeleteError;
    }
    if (!insertAll(db, table, entries) || !db.commit()) {
        db.rollback();
        return SaveStatus::WriteError;
    }
    connection = std::move(db);
    return SaveStatus::Saved;
}

} // namespace ListDocument
