#pragma once

#include <QByteArray>

class QIODevice;

// Reads a rollback journal ("<file>-journal") the way the library plays it back after a
// write was cut off, without playing anything: which pages it would write, and whose they
// are. A journal is a chain of segments, each a header (magic, record count, checksum nonce,
// page count before the write, sector size, page size; padded to the sector size) followed by
// records (page number, the page's old image, checksum). Playback stops at the first header
// or record that does not hold, and skips pages past the first segment's page count.
namespace RollbackJournal {

enum class Owner {
    // Nothing the library would play back: an empty journal, or one whose header was never
    // finished (it starts with a zero byte), which the library leaves alone.
    NotHot,
    // Every image of page 1 it would play carries the salt given.
    ThisFile,
    // An image of page 1 carries another salt: the journal was written for another file.
    OtherFile,
    // It would play no image of page 1, so whose it is cannot be told.
    NoPageOne,
    // A header and no record at all: a first write cut off, when the file had no page to keep.
    // The library plays it by cutting the file back to the size the header records.
    HeaderAlone,
    // Its first header is no journal header.
    Unreadable,
};

// How many bytes of a file's page 1 (and of the image of it in a journal) are its salt:
// SQLCipher keeps them in the clear at the start of the file.
inline constexpr int SaltBytes = 16;

// Judges the journal read from `journal` (positioned anywhere; `size` bytes long) against
// the salt of the file it lies beside.
Owner judge(QIODevice& journal, qint64 size, const QByteArray& salt);

} // namespace RollbackJournal
