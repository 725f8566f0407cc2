#pragma once

#include "store/DatabaseFiles.h"

#include <QtGlobal>

#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_file;

// The library's own file layer under another name, which decides what the library may open
// beside a file. A check made before a connection opens can be raced: a journal can come after
// it, between two transactions of a connection, or while a connection is held for long. So
// every journal is judged here, on the very descriptor the library then reads and writes:
// - a journal the library opens to roll it back must pass DatabaseFiles::judgeJournal, while
//   the library holds the file's exclusive lock; a journal that fails is never played, the
//   statement fails with SQLITE_CANTOPEN, and both files stay as they are;
// - where the library begins a new journal, whatever already stands at its name must be a
//   plain file of the right owner that the library would not play; anything else is never
//   written into;
// - a write-ahead log ("-wal") is never opened. This program never writes one, yet the library
//   reads any "-wal" it finds beside a file as the file's own, at every read, and copies its
//   pages into the file when a connection that may write closes;
// - a connection's own file is opened as carefully, at every connection's open: a pipe, socket
//   or device at its name fails the open at once, and its path is resolved under the kernel's
//   rule for links in shared sticky folders (LinkRule), whatever the machine's setting.
// No journal is ever opened through a link, or so that a pipe could hold the caller.
namespace GuardedFiles {

// The layer's name, for sqlite3_open_v2; the layer is registered at the first call.
const char* name();

// While it lives, a rollback of the connection's file on this thread is copied first
// (DatabaseFiles::Copies), where the library opens the journal and holds its lock; where no copy
// can be kept, the journal is played without one, as the library alone would play it.
class RollbackCopies {
public:
    explicit RollbackCopies(sqlite3* connection);
    ~RollbackCopies();
    RollbackCopies(const RollbackCopies&) = delete;
    RollbackCopies& operator=(const RollbackCopies&) = delete;

    // The copies of the rollback the library made meanwhile; none when it made none.
    std::unique_ptr<DatabaseFiles::Copies> take() { return std::move(copies); }

    // Where the copies of a rollback of `file` (the library's handle of it) go on this thread;
    // null when none are asked for.
    static std::unique_ptr<DatabaseFiles::Copies>* slotFor(const sqlite3_file* file);

private:
    sqlite3_file* database = nullptr;
    std::unique_ptr<DatabaseFiles::Copies> copies;
    RollbackCopies* outer = nullptr;
};

// How many journals the library was let play on this thread so far: a call that changes it
// rolled a file back.
quint64 rollbacksPlayed();

// The refusal the layer made last on this thread, once: each call that a refusal may have
// failed takes it.
std::optional<DatabaseFiles::Verdict> takeRefusal();

} // namespace GuardedFiles
