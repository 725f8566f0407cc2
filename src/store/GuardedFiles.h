#pragma once

#include "store/DatabaseFiles.h"
#include "store/RecoveryCopies.h"

#include <QtGlobal>

#include <memory>
#include <optional>

// The library's own file layer under another name, which decides what the library may open
// beside a file. A check made before a connection opens can be raced: a journal can come after
// it, between two transactions of a connection, or while a connection is held for long. So
// every journal is judged here, on the very descriptor the library then reads and writes, and
// this is the one judgement of journals:
// - a journal the library opens to play it must pass DatabaseFiles::judgeJournal, while the
//   library holds the file's exclusive lock; a journal that fails is never played, the
//   statement fails with SQLITE_CANTOPEN, and both files stay as they are. A file there with no
//   journal's header, of a writer who may write the file, is the library's to remove;
// - where the library begins a new journal, whatever already stands at its name must be a
//   plain file of a writer who may write the file that the library would not play; anything
//   else is never written into;
// - whether a journal or a write-ahead log is there at all is answered as the checks before an
//   open answer it (DatabaseFiles::isThere), so the two never disagree: what the library takes
//   for no file it never opens;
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

// What the layer tells the connection whose file it opened. Each connection has its own, handed
// to the layer at the open (Opening); the file the library opens keeps it for as long as it is
// open, so what happens at any later statement reaches it too.
struct Channel {
    // Journals of the file the library was let play.
    quint64 rollbacksPlayed = 0;
    // The last refusal the layer made, until the connection takes it.
    std::optional<DatabaseFiles::Verdict> refusal;
    // While set, a journal is copied before the library plays it; the copies come here.
    bool copiesWanted = false;
    std::unique_ptr<RecoveryCopies> copies;
};

// Hands `channel` to the layer while this lives: the connection opened on this thread meanwhile
// (sqlite3_open_v2 with the layer's name) reports to it.
class Opening {
public:
    explicit Opening(Channel* channel);
    ~Opening();
    Opening(const Opening&) = delete;
    Opening& operator=(const Opening&) = delete;

private:
    Channel* outer;
};

} // namespace GuardedFiles
