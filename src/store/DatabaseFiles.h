#pragma once

#include <QFileDevice>
#include <QString>

#include <memory>

class QTemporaryFile;

// The rules every encrypted file of this program follows, with the files the library keeps
// beside it ("-journal", "-wal", "-shm"), before any connection opens it: nothing that could
// block an open, and no journal rolled into a file it was not written for.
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
// both can be put back byte for byte when the result does not hold. The copies lie beside the
// file (the rollback needs that folder writable anyway) and go when this object does.
class Copies {
public:
    // Copies the file at `path` (resolved) and its journal; check isValid().
    explicit Copies(const QString& path);
    ~Copies();
    Copies(const Copies&) = delete;
    Copies& operator=(const Copies&) = delete;

    bool isValid() const { return valid; }
    // Writes both back as they were; true when every byte was written.
    bool restore();

private:
    QString file;
    std::unique_ptr<QTemporaryFile> fileCopy;
    std::unique_ptr<QTemporaryFile> journalCopy;
    QFileDevice::Permissions journalPermissions;
    bool valid = false;
};

} // namespace DatabaseFiles
