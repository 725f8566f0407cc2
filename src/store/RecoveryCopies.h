#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CopyFile;

// Copies of a file and its journal, taken where the library opens the journal to roll it back,
// holding the file's exclusive lock. They are a net, never a gate and never an undo: where they
// cannot be taken (no room, a folder where they cannot be made), the journal is played without
// them, and whatever the rollback leaves stands. Where the result holds, they go; where it does
// not, they are kept under names beside the file that say what they are, for whoever mends it.
//
// Until then they lie beside the file under hidden names of their own, so that a process cut off
// midway leaves them where the next recovery of the file finds and removes them: for "list.pwk",
// ".list.pwk.recovering" and ".list.pwk-journal.recovering" while a recovery runs, and
// "list.pwk.before-recovery" and "list.pwk-journal.before-recovery" once kept. The journal's copy
// is made after the file's, removed before it and kept after it, so a journal's copy left hidden
// alone belongs to a pair that was being kept.
class RecoveryCopies {
public:
    // Reads `length` bytes of the file at `offset` into `into`; false when it cannot.
    using FileReader = std::function<bool(char* into, qint64 length, qint64 offset)>;

    // Copies the `size` bytes of the file at `path` (read through `readFile`, the very handle the
    // rollback writes through) and the `journalSize` bytes of the journal open at the descriptor
    // `journal`, and syncs both copies (and their folder, where it can be synced); check
    // isValid(). What was written of copies not valid goes with this object.
    RecoveryCopies(const QString& path, qint64 size, const FileReader& readFile, int journal,
                   qint64 journalSize);
    // Removes copies not kept, the journal's first.
    ~RecoveryCopies();
    RecoveryCopies(const RecoveryCopies&) = delete;
    RecoveryCopies& operator=(const RecoveryCopies&) = delete;

    bool isValid() const { return valid; }
    // Keeps both under the names that say what they are, never over anything that stands there.
    // The paths they are kept at, the file's copy first: none where it could be given no name.
    QStringList keep();

    // Whether a recovery of the file at `path` that was cut off left its copies beside it.
    static bool leftBehind(const QString& path);
    // Removes them, or, of a pair cut off while it was kept, gives the journal's copy its kept
    // name too: this user's plain files only, following no links. Only while the library's
    // exclusive lock on the file is held, so that no recovery of it is under way.
    static void removeLeftBehind(const QString& path);

private:
    QString file;
    std::unique_ptr<CopyFile> fileCopy;
    std::unique_ptr<CopyFile> journalCopy;
    bool valid = false;
};
