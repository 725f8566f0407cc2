/*
 * Creates, repairs, reads and writes the two one-row settings tables through SqlDatabase, and
 * supplies the folder and file helpers the settings live in. The Prefs column lists are generated
 * from PrefsColumns, so the create, insert, select and update statements always name the same
 * forty columns. Creation and repair insert the one row, reads take the first row a SELECT
 * returns, and writes update only that row by its rowid. Both writers first check that the table
 * can be prepared and that the owner has not made the file read-only.
 */
#include "store/SettingsFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsFiles {

namespace {

// Each index from 1 to count replaces every %1 in `each`, for example ("x%1=?%1", ",", 3) gives
// "x1=?1,x2=?2,x3=?3".
QString columnList(const QString& each, const QString& separator, int count) {
    QStringList parts;
    for (int i = 1; i <= count; ++i)
        parts << each.arg(i);
    return parts.join(separator);
}

// "?1,?2,...": values are always bound, never pasted into the SQL.
QString placeholders(int count) {
    return columnList(QStringLiteral("?%1"), QStringLiteral(","), count);
}

bool insertLocationRow(SqlDatabase& db, int left, int top) {
    SqlStatement insert =
        db.prepare(QStringLiteral("INSERT INTO Location (x1,x2,x3,x4) VALUES (?1,?2,?3,?4)"));
    // The chain stops at the first failing bind, so execute never runs with a value missing.
    return insert.bindText(1, QString::number(left)) && insert.bindText(2, QString::number(top)) &&
           insert.bindText(3, QStringLiteral("640")) && insert.bindText(4, QStringLiteral("480")) &&
           insert.execute();
}

bool insertPrefsRow(SqlDatabase& db) {
    SqlStatement insert =
        db.prepare(QStringLiteral("INSERT INTO Prefs (%1) VALUES (%2)")
                       .arg(columnList(QStringLiteral("x%1"), QStringLiteral(","), PrefsColumns),
                            placeholders(PrefsColumns)));
    // Every column gets the empty text, never NULL.
    for (int i = 1; i <= PrefsColumns; ++i) {
        if (!insert.bindText(i, QLatin1String("")))
            return false;
    }
    return insert.execute();
}

// A file its owner made read-only is not written, even where the system would let this
// process (root, or a connection opened before the change) write it.
bool writeProtected(const SqlDatabase& db) {
    const QFileInfo file(db.filePath());
    // A missing file is not write-protected; only the owner's write bit is looked at.
    return file.exists() && !(file.permissions() & QFileDevice::WriteOwner);
}

// An UPDATE that ran without error but met no row stored nothing either.
RowWrite changedOneRow(const SqlDatabase& db, bool ran) {
    // With an empty table the rowid subquery gives NULL, the UPDATE meets no row, changes() is 0
    // and the result is Failed.
    return ran && db.changes() == 1 ? RowWrite::Written : RowWrite::Failed;
}

bool hasRow(SqlDatabase& db, const QString& countQuery) {
    SqlStatement count = db.prepare(countQuery);
    // The count comes back as text; false both for an empty table and for a count that could not
    // be run.
    return count.step() && count.columnText(0) != QLatin1String("0");
}

std::optional<QStringList> readFirstRow(SqlDatabase& db, const QString& query, int columns) {
    SqlStatement select = db.prepare(query);
    if (!select.step())
        return std::nullopt;
    QStringList values;
    for (int i = 0; i < columns; ++i)
        values << select.columnText(i);
    return values;
}

} // namespace

QString locationFileName() {
    return QStringLiteral("Preferences1");
}
QString prefsFileName() {
    return QStringLiteral("Preferences2");
}

QString dataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString settingsFolderPath(const QString& appFolder) {
    const QString base = dataFolder();
    // Empty when either the data folder or appFolder is empty.
    if (base.isEmpty() || appFolder.isEmpty())
        return QString();
    return QDir(base).filePath(appFolder);
}

bool makeFolder(const QString& path) {
    if (path.isEmpty())
        return false;
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileInfo info(path);
    if (info.exists()) {
        // Made by an earlier version, or by hand, open to others: the settings are the user's.
        struct stat folder {};
        const QByteArray name = QFile::encodeName(path);
        // Only a folder with some group or other bit set is changed, to 0700; a failed chmod is
        // not reported.
        if (::stat(name.constData(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
            (folder.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            ::chmod(name.constData(), S_IRWXU);
        // The answer comes from the check made before the chmod: a file at that path gives false.
        return info.isDir();
    }
    // Missing parents are made with default permissions; only the last folder is owner-only.
    QDir().mkpath(info.absolutePath());
    // Created with its permissions in one step, so it is never readable by others.
    QDir().mkdir(path, ownerOnly);
    return QFileInfo(path).isDir();
}

bool makePrivateFile(const QString& path) {
    // O_EXCL with O_NOFOLLOW fails when anything, a link included, already has the name; the umask
    // can only narrow 0600.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

QString desktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return QDir(desktop).absolutePath();
    return QDir::homePath();
}

bool isExistingFolder(const QString& path) {
    const QFileInfo info(path);
    // A relative path is refused even when it names an existing folder.
    return !path.isEmpty() && info.isAbsolute() && info.isDir();
}

QString folderOrDesktop(const QString& path) {
    return isExistingFolder(path) ? QFileInfo(path).absoluteFilePath() : desktopFolder();
}

QString createLocationStatement() {
    return QStringLiteral("create table Location (x1 Text,x2 Text, x3 Text, x4 Text)");
}

QString createPrefsStatement() {
    return QStringLiteral("create table Prefs (%1)")
        .arg(columnList(QStringLiteral("x%1 Text"), QStringLiteral(","), PrefsColumns));
}

bool createLocation(SqlDatabase& db, int left, int top) {
    // The row is inserted only when the table was created.
    return db.exec(createLocationStatement()) && insertLocationRow(db, left, top);
}

bool createPrefs(SqlDatabase& db) {
    return db.exec(createPrefsStatement()) && insertPrefsRow(db);
}

bool repairLocation(SqlDatabase& db, int left, int top) {
    const bool hasTable = db.hasTable(QStringLiteral("Location"));
    // hasTable records its query's error, so an unreadable schema stops the repair rather than
    // adding a second table.
    if (db.hasError())
        return false;
    if (!hasTable)
        return createLocation(db, left, top);
    if (hasRow(db, QStringLiteral("SELECT count(*) FROM Location")))
        return true;
    return insertLocationRow(db, left, top);
}

bool repairPrefs(SqlDatabase& db) {
    const bool hasTable = db.hasTable(QStringLiteral("Prefs"));
    if (db.hasError())
        return false;
    if (!hasTable)
        return createPrefs(db);
    if (hasRow(db, QStringLiteral("SELECT count(*) FROM Prefs")))
        return true;
    return insertPrefsRow(db);
}

std::optional<QStringList> readLocation(SqlDatabase& db) {
    // Only x1 and x2; x3 and x4 are never read back.
    return readFirstRow(db, QStringLiteral("SELECT x1,x2 FROM Location"), 2);
}

std::optional<QStringList> readPrefs(SqlDatabase& db) {
    return readFirstRow(
        db,
        QStringLiteral("SELECT %1 FROM Prefs")
            .arg(columnList(QStringLiteral("x%1"), QStringLiteral(","), PrefsColumns)),
        PrefsColumns);
}

RowWrite writeLocation(SqlDatabase& db, const QString& left, const QString& top) {
    // The SELECT is prepared only, not run, to learn whether the table can be read before any
    // write.
    if (!db.prepare(QStringLiteral("SELECT * FROM Location")).isValid())
        return RowWrite::NoRecordSet;
    if (writeProtected(db))
        return RowWrite::Failed;
    // The first row of the table, as "SELECT * FROM Location" returns it.
    SqlStatement update = db.prepare(QStringLiteral(
        "UPDATE Location SET x1=?1,x2=?2 WHERE rowid=(SELECT rowid FROM Location LIMIT 1)"));
    const bool ran = update.bindText(1, left) && update.bindText(2, top) && update.execute();
    return changedOneRow(db, ran);
}

RowWrite writePrefs(SqlDatabase& db, const QStringList& settings) {
    if (!db.prepare(QStringLiteral("SELECT * FROM Prefs")).isValid())
        return RowWrite::NoRecordSet;
    if (writeProtected(db))
        return RowWrite::Failed;
    SqlStatement update = db.prepare(
        QStringLiteral("UPDATE Prefs SET %1 WHERE rowid=(SELECT rowid FROM Prefs LIMIT 1)")
            .arg(columnList(QStringLiteral("x%1=?%1"), QStringLiteral(","), PrefsColumns)));
    bool bound = true;
    // A failed bind stops further binding. Settings past the seventh are ignored and missing ones
    // bind the empty text: with five settings, x6 and x7 become empty.
    for (int i = 1; i <= PrefsColumns; ++i)
        bound = bound && update.bindText(i, i <= 7 ? settings.value(i - 1, QLatin1String(""))
                                                   : QLatin1String(""));
    return changedOneRow(db, bound && update.execute());
}

} // namespace SettingsFiles
