#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryFile;

// The rules every encrypted file of this program follows, with the files the library keeps
// beside it ("-journal", "-wal", "-shm"), before any connection opens it: nothing that could
// block an open, nothing another user placed there, no write-ahead log (this program writes
// none), and no journal rolled into a file it was not written for or cannot be written.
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
        // The journal carries another file's page 1.
        OtherFile,
        // The journal would play no page 1, so whose it is cannot be told.
        NoPageOne,
        // The journal does not start as a journal does.
        NotAJournal,
        // The file's own journal, but the file or its folder cannot be written, so the journal
        // cannot be rolled back; read as it stands, the file would show a write half done.
        NotWritable,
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

// Copies of a file and its journal, taken before the library rolls the journal back, so that
// both can be put back when the result does not hold. The copies lie beside the file (the
// rollback needs that folder writable anyway) and go when this object does, unless putting them
// back failed: then they stay where kept() says, for whoever mends the file by hand.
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

    // Copies the file at `path` (resolved) and its journal; check isValid().
    explicit Copies(const QString& path);
    ~Copies();
    Copies(const Copies&) = delete;
    Copies& operator=(const Copies&) = delete;

    bool isValid() const { return valid; }
    // Puts both back as they were before the library rolled the journal back. Nothing is written
    // unless the file can be, and no other connection holds a lock on it; then the journal is
    // put back first, written beside and renamed, and only then the file is written over in
    // place, nothing truncated before, so a cut at any point leaves a pair that rolls back.
    Outcome restore();
    // The copies' paths once a restore failed.
    QStringList kept() const;

private:
    bool putBack();
    bool putJournalBack();
    bool writeFileBack(int fd);

    QString file;
    std::unique_ptr<QTemporaryFile> fileCopy;
    std::unique_ptr<QTemporaryFile> journalCopy;
    // The journal's mode and owner, which the one put back takes again.
    quint32 journalMode = 0600;
    quint32 journalOwner = 0;
    quint32 journalGroup = 0;
    bool valid = false;
};

} // namespace DatabaseFiles
