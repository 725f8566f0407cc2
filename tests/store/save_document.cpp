// The child that the tests kill in the middle of a write, or run as another user. Four ways to
// run it:
//   save_document <document> <rows> <prefix>
//     saves a list of e-mail addresses (the prefix, a number, "@x.test") into the document, as a
//     window's Save does;
//   save_document --hold <file> <document|settings> [rows]
//     opens the file with that built-in key and starts to replace the rows of its table Email
//     (made in the same write where the file has none yet: a first write) with `rows` new ones
//     (3000 when not given) through a cache of a few pages, so that the journal has its header
//     and new pages are already in the file; then says "held" on standard output and waits to
//     be killed;
//   save_document --update <file> <document|settings>
//     as another program writes the file, through the library's own calls alone: opens it with
//     that built-in key and starts to change every address of its table Email to capitals,
//     through a cache of a few pages, so that changed pages are already in the file and the
//     journal holds no page 1 (the update changes neither the file's length nor page 1); then says
//     "held" and waits to be killed;
//   save_document --read <document>
//     reads the document's Email list as a window does and says how many rows it shows, or
//     "not readable".
#include "store/BuiltInKeys.h"
#include "store/ListDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>

namespace {
QByteArray keyNamed(const QString& keyName) {
    return keyName == QLatin1String("settings") ? BuiltInKeys::settingsKey()
                                                : BuiltInKeys::documentKey();
}

int holdUntilKilled() {
    std::puts("held");
    std::fflush(stdout);
    // Killed long before this; the bound only keeps a forgotten child from staying.
    QThread::sleep(120);
    return 3;
}

int hold(const QString& path, const QString& keyName, int rows) {
    const QByteArray key = keyNamed(keyName);
    SqlDatabase db;
    if (!db.open(path, key, SqlDatabase::OpenMode::Existing) ||
        !db.exec(QStringLiteral("PRAGMA cache_size = 8")) ||
        !db.exec(QStringLiteral("BEGIN IMMEDIATE")) ||
        !db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Email (eAddress Text, x1 Text,x2 "
                                "Text, x3 Text, x4 Text, x5 Text)")) ||
        !db.exec(QStringLiteral("DELETE FROM Email")))
        return 1;
    SqlStatement insert = db.prepare(
        QStringLiteral("INSERT INTO Email (eAddress,x1,x2,x3,x4,x5) VALUES (?1,'','','','','')"));
    for (int i = 0; i < rows; ++i) {
        if (!insert.bindText(1, QStringLiteral("held%1@x.test").arg(i)) || !insert.execute() ||
            !insert.reset())
            return 1;
    }
    return holdUntilKilled();
}

int update(const QString& path, const QString& keyName) {
    const QByteArray key = keyNamed(keyName);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK ||
        sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK)
        return 1;
    for (const char* sql :
         {"PRAGMA cipher_log_level = NONE", "PRAGMA cipher_compatibility = 3",
          "PRAGMA cache_size = 2", "BEGIN", "UPDATE Email SET eAddress = upper(eAddress)"}) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            return 1;
    }
    return holdUntilKilled();
}
int read(const QString& path) {
    const ListDocument::ReadResult read = ListDocument::read(path, ListDocument::emailTable());
    if (read.status != ListDocument::ReadStatus::Read) {
        std::puts("not readable");
        return 1;
    }
    std::printf("%lld rows\n", static_cast<long long>(read.records.size()));
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--read"))
        return read(args.at(2));
    if (args.size() == 4 && args.at(1) == QLatin1String("--update"))
        return update(args.at(2), args.at(3));
    if ((args.size() == 4 || args.size() == 5) && args.at(1) == QLatin1String("--hold"))
        return hold(args.at(2), args.at(3), args.size() == 5 ? args.at(4).toInt() : 3000);
    if (args.size() != 4)
        return 2;
    QStringList entries;
    const int rows = args.at(2).toInt();
    entries.reserve(rows);
    for (int i = 0; i < rows; ++i)
        entries << args.at(3) + QString::number(i) + QStringLiteral("@x.test");
    SqlDatabase connection;
    return ListDocument::save(args.at(1), ListDocument::emailTable(), entries, connection) ==
                   ListDocument::SaveStatus::Saved
               ? 0
               : 1;
}
