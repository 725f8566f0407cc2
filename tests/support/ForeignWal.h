#pragma once

#include "store/ListDocument.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

// Needs the library's C API with its key calls: link PkgConfig::SQLCIPHER and define
// SQLITE_HAS_CODEC.
// A "-wal" that another database with the same key left, as a copy or a sync tool may bring
// it: a write of 50 rows that was never copied into its own file.
inline bool writeForeignWal(const QString& to, const QByteArray& key) {
    const QString other = to + QStringLiteral("-source");
    sqlite3* db = nullptr;
    bool done = sqlite3_open_v2(QFile::encodeName(other).constData(), &db,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
                sqlite3_key(db, key.constData(), int(key.size())) == SQLITE_OK;
    const QStringList statements = {
        QStringLiteral("PRAGMA cipher_log_level = NONE"),
        QStringLiteral("PRAGMA cipher_compatibility = 3"),
        QStringLiteral("PRAGMA journal_mode = WAL"),
        QStringLiteral("PRAGMA wal_autocheckpoint = 0"),
        ListDocument::createStatement(ListDocument::emailTable()),
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "50) INSERT INTO Email SELECT 'wal' || i || '@x.test', '', '', '', '', '' "
                       "FROM n"),
    };
    for (const QString& sql : statements)
        done = done &&
               sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    done = done && QFileInfo(other + QStringLiteral("-wal")).size() > 0 &&
           QFile::copy(other + QStringLiteral("-wal"), to);
    sqlite3_close(db);
    return done;
}
