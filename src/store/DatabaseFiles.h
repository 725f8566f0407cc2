#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <sys/types.h>

class QTemporaryFile;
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
        // The file, or a file beside it, is a link, a pipe, a folder or the like.
        NotPlainFile,
        // A "-journal" or "-wal" beside the file belongs to a user who neither owns the file nor
        // runs this process.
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
        // The journal would play no page 1, so whose it is cannot be told.
        NoPageOne,
        // The journal does not start as a journal does.
        NotAJournal,
        // The file's own journal, but the file or its folder cannot be written, so the journal
        // cannot be rolled back; read as it stands, the file would show a write half done.
        NotWritable,
        // The file's own journal, but no copy of the file and the journal could be kept before
        // rolling it back.
        NoCopy,
        // A journal of the file stands where the library is to begin a new one: writing over it
        // would lose it.
        InTheWay,
    };
    Kind kind = Clean;
    Refusal refusal = Refusal::None;
    QString reason;
};

// The file the library works on for `path`: the path with its links resolved, as the library
// resolves it, so its journal is the one beside the real file.
QString resolved(const QString& path);

// Judges the file at `path` (missing is clean: creating it is the caller's choice) and the
// files beside it. Reads only; never blocks, whatever stands at those paths. A journal that
// another connection is still writing is judged like one left behind: this program writes a
// file from one connection at a time, and holds no lock on it while it opens another (closing
// the descriptor read here would drop this process's locks on the file).
Verdict inspect(const QString& path);

// Judges the journal open at the descriptor `journal` (`info` its status) beside `file`, whose
// owner is `fileOwner` and whose page 1 starts with `salt`: a plain file of the file's owner or
// of this process's user, one that names no further journal, and, when the library would play
// it, one that carries this file's page 1 beside a file this process may write.
Verdict judgeJournal(int journal, const struct stat& info, const QString& file, uid_t fileOwner,
                     const QByteArray& salt);

// Copies of a file and its journal, taken where the library opens the journal to roll it back,
// so that both can be put back when the result does not hold. The copies lie beside the file
// (the rollback needs that folder writable anyway) and go when this object does, unless they
// are kept: then they stay where kept() says, for whoever mends the file by hand.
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
    // descriptor `journal` (`journalInfo` its status), and syncs both copies; check isValid().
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
    std::unique_ptr<QTemporaryFile> fileCopy;
    std::unique_ptr<QTemporaryFile> journalCopy;
    // The journal's mode and owner, which the one put back takes again.
    quint32 journalMode = 0600;
    quint32 journalOwner = 0;
    quint32 journalGroup = 0;
    bool valid = false;
};

} // namespace DatabaseFiles
