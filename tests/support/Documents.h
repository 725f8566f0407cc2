#pragma once

#include "store/BuiltInKeys.h"
#include "store/ListDocument.h"
#include "store/SqlDatabase.h"

#include "support/Files.h"

#include <QByteArray>
#include <QDebug>
#include <QFileInfo>
#include <QProcess>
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
        // One transaction for all the rows: a commit each would sync the file once a row.
        if (!db.exec(QStringLiteral("BEGIN")))
            return failed(QStringLiteral("BEGIN"));
        for (const QString& entry : *rows) {
            if (!insert.bindText(1, entry) || !insert.execute() || !insert.reset())
                return failed(QStringLiteral("insert into ") + table.name);
        }
        if (!db.exec(QStringLiteral("COMMIT")))
            return failed(QStringLiteral("COMMIT"));
    }
    for (const QString& sql : statements) {
        if (!db.exec(sql))
            return failed(sql);
    }
    return true;
}

// Has a child (save_document with `arguments`) write the file at `path` and kills it in the middle
// of the write: the journal is begun and changed pages are already in the file. True when the
// write was cut off so; otherwise a warning names the step that failed.
inline bool killMidWrite(const QString& path, const QStringList& arguments) {
    const QByteArray whole = bytesOf(path);
    const auto failed = [](const QString& step) {
        qWarning().noquote() << "cutting a write off:" << step;
        return false;
    };
    QProcess child;
    child.start(QStringLiteral(PELLWICK_BUILD_DIR "/bin/save_document"), arguments);
    if (!child.waitForStarted(30000))
        return failed(QStringLiteral("the child did not start"));
    if (!child.waitForReadyRead(60000) || child.readAllStandardOutput() != "held\n")
        return failed(QStringLiteral("the child did not hold: ") +
                      QString::fromLocal8Bit(child.readAllStandardError()));
    child.kill();
    if (!child.waitForFinished(30000))
        return failed(QStringLiteral("the child did not end"));
    if (QFileInfo(path + QStringLiteral("-journal")).size() == 0)
        return failed(QStringLiteral("no journal"));
    // Only a rollback takes the new pages back out.
    if (bytesOf(path) == whole)
        return failed(QStringLiteral("the file did not change"));
    return true;
}

// Has a child (save_document --hold) replace the rows of the file's table Email with `rows` new
// ones, and kills it there (killMidWrite). `keyName` is "document" or "settings".
inline bool killMidSave(const QString& path, const QString& keyName, int rows = 3000) {
    return killMidWrite(path, {QStringLiteral("--hold"), path, keyName, QString::number(rows)});
}

// A document with the e-mail list `email` and a URL list whose last page no longer decrypts (the
// last page of the file, which a save of the e-mail list never writes), and a save of its e-mail
// list cut off (killMidSave): rolled back, it does not hold, yet its e-mail list reads.
// `keyName` as for killMidSave.
inline bool damagedAndCutOff(const QString& path, const QStringList& email,
                             const QString& keyName = QStringLiteral("document")) {
    QStringList urls;
    for (int i = 0; i < 50; ++i)
        urls << QStringLiteral("http://url%1.test/").arg(i);
    if (!craftDocument(path, email, urls, {},
                       keyName == QLatin1String("settings") ? BuiltInKeys::settingsKey()
                                                            : BuiltInKeys::documentKey()))
        return false;
    QByteArray bytes = bytesOf(path);
    bytes[bytes.size() - 300] = char(~bytes.at(bytes.size() - 300));
    return writeFile(path, bytes) && killMidSave(path, keyName);
}
