#pragma once

#include "store/SqlDatabase.h"

#include <QString>

// Reading a list document (an encrypted database file with the tables Email and URLs) as
// the document hand-over does. Reading never creates or changes the file.
namespace DocumentReading {

// The two queries every reader runs; only the first field of each row is an entry.
QString emailQuery(); // "SELECT eAddress,x1,x2,x3,x4,x5 FROM Email"
QString urlQuery();   // "SELECT URL,x1,x2,x3,x4,x5 FROM URLs"

// Whether a plain file stands at the path. A folder, a pipe or a device is no document,
// and opening a pipe would wait for a writer that never comes.
bool isPlainFile(const QString& path);

// Opens an existing document with the document key; never creates one. The connection
// waits a few seconds for a lock held by another connection instead of failing at once.
bool open(SqlDatabase& db, const QString& path);

} // namespace DocumentReading
