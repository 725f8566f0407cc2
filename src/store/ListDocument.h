#pragma once

#include "store/SqlDatabase.h"

#include <QList>
#include <QString>
#include <QStringList>

// The list document: an encrypted database file with the document key and two tables,
// Email (the e-mail list) and URLs (the URL list), each a text column for the entry and
// five reserved text columns written empty. A window saves and reads its own table only.
//
// Documents come from anywhere, so nothing stored in one ever runs: before every read and
// every write the schema must show Email and URLs, where present, as ordinary tables with
// exactly their six text columns, and no trigger, view, virtual table or index with SQL of
// its own; any other document is refused as unreadable. Connections to documents are guarded
// (SqlDatabase::Guard) so that no read holds the caller for long or fills its memory.
namespace ListDocument {

// One of the two list tables.
struct Table {
    QString name;   // "Email", "URLs"
    QString column; // "eAddress", "URL"
};
Table emailTable();
Table urlTable();

// The statements that create the two tables, and the query every reader runs.
QString createStatement(const Table& table);
QString selectStatement(const Table& table);

enum class ReadStatus {
    Read,
    // Missing, not a database, not opening with the document key, or refused by its schema.
    NotReadable,
    // A document without the table asked for.
    NoTable,
};

struct ReadResult {
    ReadStatus status = ReadStatus::NotReadable;
    // Every record of the table in stored order: its six fields as text, those empty at the
    // end left out.
    QList<QStringList> records;
    // The read-only connection the records came through (open when status is Read).
    SqlDatabase connection;
    // Where the copies were kept of a document that did not hold after its rollback (see
    // read()), whatever the status; the user is to be told.
    QStringList keptCopies;
};

// Reads a table of an existing document without creating the file. The one change it may
// make: a write of this document that was cut off left its journal beside it, and the
// document is rolled back to its last complete contents before it is read (a file at the
// journal's name that holds no journal is removed). A rollback stays played: where the document
// does not hold after it, it is read as any damaged document is read, and copies of it and its
// journal from before the rollback are kept beside it (keptCopies). A journal that no writer of
// the document could have made, one beside a document this process cannot write, a "-wal", a
// link another user placed in a shared sticky folder on the way to it, or anything at its name
// or at its journal's that is not a plain file leaves the document NotReadable and unchanged
// (see SqlDatabase::open); what the library takes for no file there (DatabaseFiles::isThere) is
// left alone.
ReadResult read(const QString& path, const Table& table);
// Reads a table through a connection that read() left open on a document, so that a second
// table costs no second opening; the connection comes back in the result.
ReadResult read(SqlDatabase connection, const Table& table);

enum class SaveStatus {
    Saved,
    // The document exists but does not open with the document key, its schema is refused, or
    // what lies beside it is (as for read()); nothing was written.
    ReadError,
    // The old records could not be deleted.
    DeleteError,
    // The file could not be created, or a write failed; the file keeps its old records. Also
    // when the library rolled back a journal beside the document on the way (a write cut off
    // earlier, or one that came since): nothing was written over what the rollback left, and
    // the next save writes.
    WriteError,
};

// Replaces the records of `table` in the document at `path` with one record per entry, in
// order, in one transaction: on any failure nothing of the document changes but what a rollback
// of its journal by the library changed. The file is created when missing; both tables are
// created when missing; the other table is never touched. On success `connection` is the open
// connection to the file; on failure it is left as it was. Where the rollback left a document
// that does not hold, `keptCopies` (where given) names the copies kept, as for read().
SaveStatus save(const QString& path, const Table& table, const QStringList& entries,
                SqlDatabase& connection, QStringList* keptCopies = nullptr);

} // namespace ListDocument
