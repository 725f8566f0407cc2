#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

class CopyFile;
struct stat;

// The rules every encrypted file of this program follows, with the files the library keeps
// beside it ("-journal", "-wal", "-shm"): nothing that could block an open, nothing another
// user placed there, no write-ahead log (this program writes none), and no journal rolled into
// a file it was not written for or cannot be written. The file layer under the library
// (GuardedFiles) judges each journal by these rules where the library opens it; inspect()
// judges the same before a connection opens, for a clearer answer.
namespace DatabaseFiles {

struct Verdict {
    enum Kind {
        // Nothing the library would roll back.
        Clean,
        // A journal of this very file, which the library rolls back at the first read.
        OwnJournal,
        // Not to be opened at all; `refusal` says why, `reason` in words.
        Refused,
    };
    enum class Refusal {
        None,
        // The file, or a file beside it, is a link, a pipe, a folder or the like; or a journal
        // with a second name, through which it could be written or kept.
        NotPlainFile,
        // A link on the way to the file lies in a sticky folder open to others and is neither
        // this user's nor the folder owner's: the kernel's rule for such folders never follows it.
        SharedFolderLink,
        // A "-journal" or "-wal" beside the file belongs to a user who could not write the file:
        // neither this process's user, nor the file's owner, nor one its mode lets write it.
        OtherOwner,
        // A "-wal" with something in it lies beside the file. This program never writes one,
        // so it is another file's, or left by a program that has no business with this file.
        WriteAheadLog,
        // The journal cannot be opened for reading.
        JournalUnreadable,
        // The journal names a further journal: a write over several files.
        SeveralFiles,
        // The journal carries another file's page 1, or lies beside a path that no longer names
        // the file the library has open.
        OtherFile,
        // The journal holds pages but would play no page 1, so whose it is cannot be told.
        NoPageOne,
        // The journal does not start as a journal does.
        NotAJournal,
        // The file's own journal, but the file or its folder cannot be written, or the journal
        // could not be removed from its sticky folder, so the journal cannot be rolled back; read
        // as it stands, the file would show a write half done.
        NotWritable,
        // A journal of the file stands where the library is to begin a new one: writing over it
        // would lose it.
        InTheWay,
    };
    Kind kind = Clean;
    Refusal refusal = Refusal::None;
    QString reason;
};

// The file the library works on for `path`: the path with its links resolved, as the file layer
// resolves it for the library, so its journal is the one beside the real file. Nothing when a
// link on the way is one the kernel's rule for shared sticky folders would not follow
// (LinkRule).
std::optional<QString> resolved(const QString& path);

// Judges the file at `path` (missing is clean: creating it is the caller's choice) and the
// files beside it. Reads only; never blocks, whatever stands at those paths. A journal that
// another connection is still writing is judged like one left behind: this program writes a
// file from one connection at a time, and holds no lock on it while it opens another (closing
// the descriptor read here would drop this process's locks on the file).
Verdict inspect(const QString& path);

// Judges the journal open at the descriptor `journal` (`info` its status) beside `file`
// (`fileInfo` its status), whose page 1 starts with `salt`: a plain file with one name, of a
// user who may write the file (this process's user, the file's owner, or one the file's mode
// lets write it, groups counted, access lists not read), one that names no further journal,
// and, when the library would play it, one that carries this file's page 1 or holds no page at
// all (a first write cut off, which the library plays by cutting the file back to the size it
// had), beside a file this process may write and in a folder it may remove the journal from.
Verdict judgeJournal(int journal, const struct stat& info, const QString& file,
                     const struct stat& fileInfo, const QByteArray& salt);

// Copies of a file and its journal, taken where the library opens the journal to roll it back,
// so that both can be put back when the result does not hold. They are a net, never a gate:
// where they cannot be taken (no room, a folder where they cannot be made), the journal is
// played without them. The copies lie beside the file (the rollback needs that folder writable
// anyway) under names of their own from the start, so a process cut off leaves them for whoever
// mends the file by hand; they go when this object does, unless they are kept: then they stay
// where kept() says.
class Copies {
public:
    enum class Outcome {
        // The journal is still there, so nothing was written. The library deletes it only once
        // a rollback is done: one cut off short left a pair it plays again, and otherwise the
        // journal is another connection's, which writes the file now.
        Untouched,
        // Both are as they were when copied.
        PutBack,
        // Something failed and the copies are kept. Wherever it stopped, the file holds what
        // the rollback left, or its journal is back beside it, a pair the library rolls back at
        // the next open.
        Failed,
    };

    // Reads `length` bytes of the file at `offset` into `into`; false when it cannot.
    using FileReader = std::function<bool(char* into, qint64 length, qint64 offset)>;

    // Copies the `size` bytes of the file at `path` (the device and inode named, read through
    // `readFile`, the very handle the rollback writes through) and the journal open at the
    // descriptor `journal` (`journalInfo` its status), and syncs both copies (and their folder,
    // where it can be synced); check isValid(). What was written of copies not valid is removed
    // with this object.
    Copies(const QString& path, dev_t device, ino_t inode, qint64 size, const FileReader& readFile,
           int journal, const struct stat& journalInfo);
    ~Copies();
    Copies(const Copies&) = delete;
    Copies& operator=(const Copies&) = delete;

    bool isValid() const { return valid; }
    // Puts both back as they were before the library rolled the journal back. Nothing is written
    // unless the file at the path is still the file copied, it can be written and no other
    // connection holds a lock on it; then the journal is put back first, written beside and
    // renamed, and only then the file is written over in place, nothing truncated before, so a
    // cut at any point leaves a pair that rolls back. On failure the copies are kept.
    Outcome restore();
    // Keeps the copies where kept() says.
    void keep();
    // Where the copies are.
    QStringList kept() const;

private:
    bool putBack();
    bool putJournalBack();
    bool writeFileBack(int fd);

    QString file;
    dev_t fileDevice = 0;
    ino_t fileInode = 0;
    std::unique_ptr<CopyFile> fileCopy;
    std::unique_ptr<CopyFile> journalCopy;
    // The journal's mode and owner, which the one put back takes again.
    quint32 journalMode = 0600;
    quint32 journalOwner = 0;
    quint32 journalGroup = 0;
    bool valid = false;
};

} // namespace DatabaseFiles
