/*
 * Supplies the list-document readers with their two fixed queries, a regular-file check that
 * follows links, and an open of an existing document with the built-in document key.
 */
#include "store/DocumentReading.h"

#include "store/BuiltInKeys.h"

#include <QFile>

#include <sys/stat.h>

namespace DocumentReading {

QString emailQuery() {
    return QStringLiteral("SELECT eAddress,x1,x2,x3,x4,x5 FROM Email");
}

QString urlQuery() {
    return QStringLiteral("SELECT URL,x1,x2,x3,x4,x5 FROM URLs");
}

bool isPlainFile(const QString& path) {
    // An empty path is refused before any stat is made.
    if (path.isEmpty())
        return false;
    struct stat status {};
    // stat follows a symbolic link to what it names.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool open(SqlDatabase& db, const QString& path) {
    if (!db.open(path, BuiltInKeys::documentKey(), SqlDatabase::OpenMode::Existing))
        return false;
    db.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    return true;
}

} // namespace DocumentReading
