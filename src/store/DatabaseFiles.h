#pragma once

#include "store/LinkRule.h"

#include <QByteArray>
#include <QString>

struct stat;

// The rules every encrypted file of this program follows, with the files the library keeps
// beside it ("-journal", "-wal"): nothing that could block an open, no write-ahead log (this
// program writes none), and nothing played back that no writer of the file could have made. The
// library's own recovery is the rule: what it would play, discard or ignore is refused only where
// no writer of the file could have made it. The file layer under the library (GuardedFiles)
// judges each journal by these rules where the library opens it; inspect() judges before a
// connection opens, for a clearer answer, and judges nothing the library would not open or play.
namespace DatabaseFiles {

struct Verdict {
    enum Kind {
        // Nothing the library would play or discard.
        Clean,
        // A journal of this very file, which the library rolls back at the first read.
        OwnJournal,
        // A file at the journal's name that the library takes for a journal to play and finds no
        // journal's header in: it plays nothing and removes it.
        NotAJournal,
        // Not to be opened at all; `refusal` says why, `reason` in words.
        Refused,
    };
    enum class Refusal {
        None,
        // The file, or a journal beside it, is a link, a pipe, a folder or the like; or a journal
        // with a second name, through which it could be written or kept.
        NotPlainFile,
        // A link on the way to the file lies in a sticky folder open to others and is neither
        // this user's nor the folder owner's: the kernel's rule for such folders never follows it.
        SharedFolderLink,
        // The path cannot be resolved otherwise: its links lead round in a loop, one cannot be
        // read, or the working folder it starts from is gone.
        UnresolvedPath,
        // A journal beside the file belongs to a user who could not write the file (FileWriters).
        OtherOwner,
        // A "-wal" lies beside the file that the library takes for one (isThere): it would read
        // the file in a mode this program never writes, from frames that another user could write.
        WriteAheadLog,
        // The journal cannot be opened or read, or starts as a journal does with a header that
        // cannot be played.
        JournalUnreadable,
        // The journal names a further journal: a write over several files.
        SeveralFiles,
        // The journal carries another file's page 1, or lies beside a path that no longer names
        // the file the library has open.
        OtherFile,
        // The journal would play pages but no page 1, and the file's length is not the one it
        // records (RollbackJournal::Owner::NoPageOne).
        NoPageOne,
        // The journal is one the library would play or remove, but the file or its folder cannot
        // be written, or the journal could not be removed from its sticky folder; read as it
        // stands, the file could show a write half done.
        NotWritable,
        // A journal of the file stands where the library is to begin a new one: writing over it
        // would lose it.
        InTheWay,
    };
    Kind kind = Clean;
    Refusal refusal = Refusal::None;
    QString reason;
};

// The one builder of refusals.
Verdict refused(Verdict::Refusal refusal, const QString& reason);
// Something that is not a plain file stands at `path`.
Verdict notPlainFile(const QString& path);
// `path` could not be resolved (LinkRule::resolve): what happened.
Verdict unresolved(LinkRule::Failure failure, const QString& path);
// What an open at `path` that failed (errno) tells of the thing that stands there.
Verdict openFailed(const QString& path);
// A "-wal" lies beside the file.
Verdict writeAheadLog();

// Whether the library takes a file to be at `path`, as its own layer asks on a machine that
// protects links in shared folders (fs.protected_symlinks), whatever this machine's setting:
// links are followed, except one the kernel's rule for sticky folders open to others refuses
// (LinkRule), and a plain file of no bytes is none. What it takes for no file it never opens, so
// nothing there is judged: the checks before an open and the file layer both ask this.
bool isThere(const QByteArray& path);

// Judges the file at `path` (missing is clean: creating it is the caller's choice) and the
// files beside it, as the library will meet them. Reads only; never blocks, whatever stands at
// those paths. A journal that another connection is still writing is judged like one left
// behind: this program writes a file from one connection at a time, and holds no lock on it while
// it opens another (closing the descriptor the salt is read through would drop this process's
// locks on it).
Verdict inspect(const QString& path);

// Judges the journal open at the descriptor `journal` (`info` its status) beside `file`
// (`fileInfo` its status), whose page 1 starts with `salt`: a plain file with one name, of a user
// who may write the file (FileWriters), one that names no further journal, and, when the library
// would play or remove it, one that carries this file's page 1, carries no page 1 beside a file
// as long as it records (a write whose cache spilled before it changed page 1), holds no page at
// all (a first write cut off, which the library plays by cutting the file back to the size it
// had) or starts with no journal's header (which the library removes), beside a file this
// process may write and in a folder it may remove the journal from.
Verdict judgeJournal(int journal, const struct stat& info, const QByteArray& file,
                     const struct stat& fileInfo, const QByteArray& salt);

// Syncs the folder of `path`, so that names made or changed in it last. As the library's own
// layer treats it, a folder that cannot be synced (one this user may not read, or a file system
// that syncs no folders) is no failure: the files in it are synced all the same.
void syncFolderOf(const QString& path);

} // namespace DatabaseFiles
