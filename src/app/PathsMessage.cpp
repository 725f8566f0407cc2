/*
 * Encodes a path list in QDataStream's Qt 6.0 form and decodes one incrementally. take() feeds the
 * arriving bytes through three states: the string count, each string's length, then its body.
 * readHeader gathers each 32-bit field across calls, and finishString turns the collected UTF-16BE
 * bytes into a QString. Once Complete or Malformed, the verdict stays.
 */
#include "app/PathsMessage.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace {
constexpr qsizetype HeaderSize = 4;
// QDataStream's mark for a null string.
constexpr quint32 NullString = 0xffffffff;
} // namespace

QByteArray PathsMessage::encode(const QStringList& paths) {
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << paths;
    return message;
}

bool PathsMessage::readHeader(QByteArrayView& bytes) {
    // Takes only what the field still lacks: with 1 byte held and 10 offered, 3 are moved and 7
    // stay in bytes for the next field.
    const qsizetype wanted = qMin(HeaderSize - header.size(), bytes.size());
    header.append(bytes.first(wanted));
    bytes = bytes.sliced(wanted);
    return header.size() == HeaderSize;
}

void PathsMessage::finishString() {
    // The length was checked to be even, so each pair of bytes makes one unit; a null string's
    // zero bytes give an empty string.
    QString text(current.size() / 2, Qt::Uninitialized);
    qFromBigEndian<char16_t>(current.constData(), text.size(), text.data());
    decoded << text;
    current.clear();
    stringBytesLeft = -1;
    --stringsLeft;
}

PathsMessage::Progress PathsMessage::take(QByteArrayView bytes) {
    if (progress != Progress::Incomplete) {
        if (!bytes.isEmpty())
            progress = Progress::Malformed;
        return progress;
    }
    // Counted before decoding, so size() includes bytes that later prove malformed.
    taken += bytes.size();
    // Each turn moves on by one field, or stops for want of bytes.
    while (true) {
        if (stringsLeft < 0) {
            if (!readHeader(bytes))
                return progress;
            stringsLeft = qFromBigEndian<quint32>(header.constData());
            header.clear();
        } else if (stringsLeft == 0) {
            // Only reached once every string is read: bytes left over in the same piece make the
            // message malformed.
            progress = bytes.isEmpty() ? Progress::Complete : Progress::Malformed;
            return progress;
        } else if (stringBytesLeft < 0) {
            if (!readHeader(bytes))
                return progress;
            const quint32 length = qFromBigEndian<quint32>(header.constData());
            header.clear();
            // An odd byte count cannot be UTF-16 units; the null mark is exempt.
            if (length != NullString && length % 2 != 0) {
                progress = Progress::Malformed;
                return progress;
            }
            stringBytesLeft = length == NullString ? 0 : length;
        } else {
            const qsizetype part = qsizetype(qMin<qint64>(stringBytesLeft, bytes.size()));
            current.append(bytes.first(part));
            bytes = bytes.sliced(part);
            stringBytesLeft -= part;
            if (stringBytesLeft > 0)
                return progress;
            finishString();
        }
    }
}
