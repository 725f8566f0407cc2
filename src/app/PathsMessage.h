#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

// What a later start sends the running instance: its document paths as a QDataStream
// QStringList (Qt_6_0 format: a 32-bit count, then per string a 32-bit byte length and
// UTF-16BE units, big-endian throughout). The reader takes the bytes as they arrive and
// keeps only what it has decoded, so each byte is looked at once however the message is
// cut up on its way.
class PathsMessage {
public:
    static QByteArray encode(const QStringList& paths);

    enum class Progress {
        Incomplete,
        Complete,
        // Not a message of ours: a bad length, or bytes beyond its end.
        Malformed,
    };
    // Takes the next bytes of the message.
    Progress take(QByteArrayView bytes);

    // The paths, once complete.
    const QStringList& paths() const { return decoded; }
    // Bytes taken so far.
    qint64 size() const { return taken; }

private:
    // Reads a 32-bit length into `header` from the front of `bytes`; true once it is whole.
    bool readHeader(QByteArrayView& bytes);
    void finishString();

    Progress progress = Progress::Incomplete;
    qint64 taken = 0;
    QByteArray header;
    // -1 until the count is known.
    qint64 stringsLeft = -1;
    // -1 while the next string's length is still to come.
    qint64 stringBytesLeft = -1;
    QByteArray current;
    QStringList decoded;
};
