#include "store/RollbackJournal.h"

#include "store/PositionalIo.h"

namespace RollbackJournal {

namespace {

const QByteArray magic = QByteArray::fromHex("d9d505f920a163d7");
// Magic, record count, nonce, page count, sector size, page size.
constexpr qint64 HeaderFields = 28;
// A record count that means "as many records as the rest of the file holds".
constexpr quint32 CountFromSize = 0xFFFFFFFF;
// The page holding the byte the library locks on is never written, so never journaled.
constexpr qint64 LockByte = 0x40000000;

quint32 be32(const QByteArray& bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) { return quint32(quint8(bytes.at(at + i))); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

bool powerOfTwoWithin(quint32 value, quint32 low, quint32 high) {
    return value >= low && value <= high && (value & (value - 1)) == 0;
}

bool readAt(int fd, qint64 offset, qint64 length, QByteArray& out) {
    out.resize(qsizetype(length));
    return offset >= 0 && PositionalIo::readAt(fd, out.data(), length, offset) == length;
}

// The library's record checksum: the segment's nonce plus every 200th byte of the image,
// counted from its end.
quint32 checksum(const QByteArray& image, quint32 nonce) {
    quint32 sum = nonce;
    for (qsizetype i = image.size() - 200; i > 0; i -= 200)
        sum += quint8(image.at(i));
    return sum;
}

// A journal of a write over several files ends with the name of a further journal and then the
// magic, whatever comes before.
bool namesAnotherJournal(int fd, qint64 size) {
    QByteArray tail;
    return size >= magic.size() && readAt(fd, size - magic.size(), magic.size(), tail) &&
           tail == magic;
}

} // namespace

QByteArray pathOf(const QByteArray& file) {
    return file + "-journal";
}

bool isHot(int journal, qint64 size) {
    char first = 0;
    return size > 0 && PositionalIo::readAt(journal, &first, 1, 0) == 1 && first != 0;
}

Owner judge(int journal, qint64 size, const QByteArray& salt, qint64 fileSize) {
    QByteArray header;
    if (size == 0)
        return Owner::NotHot;
    if (!readAt(journal, 0, 1, header))
        return Owner::Unreadable;
    if (header.at(0) == 0)
        return Owner::NotHot;
    if (namesAnotherJournal(journal, size))
        return Owner::SeveralFiles;
    if (size < magic.size())
        return Owner::NotAJournal;
    if (!readAt(journal, 0, magic.size(), header))
        return Owner::Unreadable;
    if (header != magic)
        return Owner::NotAJournal;
    if (!readAt(journal, 0, HeaderFields, header))
        return Owner::Unreadable;
    const quint32 sectorSize = be32(header, 20);
    const quint32 pageSize = be32(header, 24);
    if (!powerOfTwoWithin(sectorSize, 32, 65536) || !powerOfTwoWithin(pageSize, 512, 65536) ||
        qint64(sectorSize) > size)
        return Owner::Unreadable;
    const quint32 pagesBefore = be32(header, 16);
    const qint64 recordSize = qint64(pageSize) + 8;
    const qint64 lockPage = LockByte / pageSize + 1;

    bool pageOne = false;
    bool anyRecord = false;
    const auto played = [&] {
        if (pageOne)
            return Owner::ThisFile;
        if (!anyRecord)
            return Owner::HeaderAlone;
        return fileSize == qint64(pagesBefore) * pageSize ? Owner::SameLength : Owner::NoPageOne;
    };
    qint64 offset = 0;
    // Each pass reads one segment; the loop ends where playback would.
    while (offset + sectorSize <= size) {
        if (!readAt(journal, offset, HeaderFields, header) || !header.startsWith(magic))
            break;
        const quint32 nonce = be32(header, 12);
        offset += sectorSize;
        qint64 records = be32(header, 8);
        if (records == CountFromSize)
            records = (size - offset) / recordSize;
        for (qint64 i = 0; i < records; ++i) {
            QByteArray record;
            if (!readAt(journal, offset, recordSize, record))
                return played();
            anyRecord = true;
            offset += recordSize;
            const qint64 page = be32(record, 0);
            if (page == 0 || page == lockPage)
                return played();
            if (page > pagesBefore)
                continue;
            const QByteArray image = record.mid(4, pageSize);
            if (checksum(image, nonce) != be32(record, 4 + pageSize))
                return played();
            if (page == 1) {
                if (image.left(SaltBytes) != salt)
                    return Owner::OtherFile;
                pageOne = true;
            }
        }
        // The next header starts on the next sector boundary.
        offset = (offset + sectorSize - 1) / sectorSize * sectorSize;
    }
    return played();
}

} // namespace RollbackJournal
