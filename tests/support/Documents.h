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
// may write it: created with the key, then the two list tables with their rows where given,
// then each statement as it stands.
struct DocumentRecipe {
    std::optional<QStringList> email; // no value: no Email table
    std::optional<QStringList> urls;  // no value: no URLs table
    QStringList statements;           // fixed SQL of the test, run after the tables
    QByteArray key = BuiltInKeys::documentKey();
};

// True when every step worked; otherwise a warning names the step that failed.
inline bool craftDocument(const QString& path, const DocumentRecipe& recipe) {
    SqlDatabase db;
    const auto failed = [&db](const QString& step) {
        qWarning().noquote() << "crafting a document:" << step << "failed:" << db.errorMessage();
        return false;
    };
    if (!db.open(path, recipe.key, SqlDatabase::OpenMode::Create))
        return failed(QStringLiteral("open"));
    for (const auto& [table, rows] : {std::pair{ListDocument::emailTable(), recipe.email},
                                      std::pair{ListDocument::urlTable(), recipe.urls}}) {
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
    for (const QString& sql : recipe.statements) {
        if (!db.exec(sql))
            return failed(sql);
    }
    return true;
}
