#pragma once

#include "store/SqlDatabase.h"

#include <QString>
#include <QStringList>

#include <optional>

// The two settings files in the settings folder: "Preferences1" with the one-row table
// Location (the main window's position) and "Preferences2" with the one-row table Prefs
// (forty text columns, the first seven the settings). All values are text.
namespace SettingsFiles {

inline constexpr int PrefsColumns = 40;

QString locationFileName(); // "Preferences1"
QString prefsFileName();    // "Preferences2"

// The user's application-data folder (honours XDG_DATA_HOME); empty when there is none.
QString dataFolder();
// The settings folder: the child of the data folder named appFolder; empty when there
// is no data folder.
QString settingsFolderPath(const QString& appFolder);
// Creates the folder with owner-only access when it is missing (parents as needed), and
// closes an existing one to others. True when a folder stands at that path afterwards.
bool makeFolder(const QString& path);
// Creates an empty file that only its owner may read and write, never through a link, for a
// settings file to be created in. False when something is already there or it cannot be
// made.
bool makePrivateFile(const QString& path);
// The user's Desktop folder, or the home folder when there is no Desktop folder.
QString desktopFolder();
// Whether the path names an existing folder by an absolute path (a file does not count).
bool isExistingFolder(const QString& path);
// The folder a default-folder setting stands for: the path itself when it names an
// existing folder, otherwise desktopFolder().
QString folderOrDesktop(const QString& path);

// The statements that create the two tables.
QString createLocationStatement();
QString createPrefsStatement();

// On a freshly created file: the table and its first row (left, top, "640", "480").
// False when a step failed.
bool createLocation(SqlDatabase& db, int left, int top);
// On a freshly created file: the table and its first row of forty empty texts.
bool createPrefs(SqlDatabase& db);

// Gives a file that lacks its table or its row (a zero-length file, or a crash between
// the create and the insert) the table and the first row that creation would have
// written. True when the file has its table and a row afterwards; false when a step failed
// (the connection or the failed statement tells why).
bool repairLocation(SqlDatabase& db, int left, int top);
bool repairPrefs(SqlDatabase& db);

// x1 and x2 of the first Location row; nothing when the SELECT fails or has no row.
std::optional<QStringList> readLocation(SqlDatabase& db);
// x1 to x40 of the first Prefs row; nothing when the SELECT fails or has no row.
std::optional<QStringList> readPrefs(SqlDatabase& db);

// What became of writing a settings row.
enum class RowWrite {
    Written,
    // The table cannot be read ("SELECT * FROM ..." gives no result): nothing was tried.
    NoRecordSet,
    // The row was not stored: a locked, read-only or full file, or no row to change.
    Failed,
};

// Sets x1 and x2 of the first Location row (x3 and x4 stay).
RowWrite writeLocation(SqlDatabase& db, const QString& left, const QString& top);
// Sets x1 to x7 of the first Prefs row to the values given (as given; missing ones empty)
// and x8 to x40 to the empty text.
RowWrite writePrefs(SqlDatabase& db, const QStringList& settings);

} // namespace SettingsFiles
