#pragma once

#include "store/BuiltInKeys.h"
#include "store/ListDocument.h"
#include "store/SqlDatabase.h"

#include <QByteArray>
#include <QDebug>
#include <QString>
#include <QStringList>

#include <optional>

// A document written straight through the library, as another program (or one meaning harm)
// may write it: created with the key, then the two list tables with their rows where given (no
// value: no such table), then each statement (fixed SQL of the test) as it stands. True when
// every step worked; otherwise a warning names the step that failed.
inline bool craftDocument(const QString& path, const std::optional<QStringList>& email,
                          const std::optional<QStringList>& urls,
                          const QStringList& statements = {},
                          const QByteArray& key = BuiltInKeys::documentKey()) {
    SqlDatabase db;
    const auto failed = [&db](const QString& step) {
        qWarning().noquote() << "crafting a document:" << step << "failed:" << db.errorMessage();
        return false;
    };
    if (!db.open(path, key, SqlDatabase::OpenMode::Create))
        return failed(QStringLiteral("open"));
    for (const auto& [table, rows] : {std::pair{ListDocument::emailTable(), email},
                                      std::pair{ListDocument::urlTable(), urls}}) {
        if (!rows)
            continue;
        if (!db.exec(ListDocument::createStatement(table)))
            return failed(ListDocument::createStatement(table));
        SqlStatement insert = db.prepare(QStringLiteral("INSERT INTO %1 (%2,x1,x2,x3,x4,x5) "
                                                        "VALUES (?1,'','','','','')")
                                             .arg(table.name, table.column));
        for (const QString& entry : *rows) {
            if (!insert.bindText(1, entry) || !insert.execute() || !insert.reset())
                return failed(QStringLiteral("insert into ") + table.name);
        }
    }
    for (const QString& sql : statements) {
        if (!db.exec(sql))
            return failed(sql);
    }
    return true;
}
