#pragma once

#include <QByteArray>

// Reads a rollback journal ("<file>-journal") the way the library plays it back after a
// write was cut off, without playing anything: which pages it would write, and whose they
// are. A journal is a chain of segments, each a header (magic, record count, checksum nonce,
// page count before the write, sector size, page size; padded to the sector size) followed by
// records (page number, the page's old image, checksum). Playback stops at the first header
// or record that does not hold, and skips pages past the first segment's page count. This is
// the one reader of journals: the checks before a connection opens and the file layer under
// the library both judge by it.
namespace RollbackJournal {

enum class Owner {
    // Nothing the library would play back: an empty journal, or one whose header was never
    // finished (it starts with a zero byte), which the library leaves alone.
    NotHot,
    // Its first 8 bytes are not a journal's magic: the library finds no header, plays nothing
    // and removes it.
    NotAJournal,
    // Every image of page 1 it would play carries the salt given.
    ThisFile,
    // An image of page 1 carries another salt: the journal was written for another file.
    OtherFile,
    // It would play no image of page 1, and the file is as long as the journal says it was
    // before the write: a write grows or shrinks a file only through page 1, which holds its
    // length, so one that had not changed page 1 yet (its cache spilled) left such a journal.
    SameLength,
    // It would play no image of page 1, and the file is not as long as the journal says it was:
    // it was written for another file.
    NoPageOne,
    // A header and no record at all: a first write cut off, when the file had no page to keep.
    // The library plays it by cutting the file back to the size the header records.
    HeaderAlone,
    // It names a further journal: a write over several files, which this program never makes.
    // Played back, it could have the library delete the file it names.
    SeveralFiles,
    // It starts as a journal does, but its header cannot be read or holds impossible sizes.
    Unreadable,
};

// How many bytes of a file's page 1 (and of the image of it in a journal) are its salt:
// SQLCipher keeps them in the clear at the start of the file.
inline constexpr int SaltBytes = 16;

// The journal the library keeps beside `file`.
QByteArray pathOf(const QByteArray& file);

// Whether the library takes the journal open at `journal` (`size` bytes long) for one to play:
// one whose first byte is not zero.
bool isHot(int journal, qint64 size);

// Judges the journal open at the descriptor `journal` (`size` bytes long; read at offsets, so
// its position does not matter) against the file it lies beside: the salt of its page 1 and its
// length in bytes.
Owner judge(int journal, qint64 size, const QByteArray& salt, qint64 fileSize);

} // namespace RollbackJournal
