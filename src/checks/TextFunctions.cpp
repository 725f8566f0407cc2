/*
 * Text helpers with positions counted from 1 in characters, where a UTF-16 surrogate pair is one
 * character. InStr translates between character positions and UTF-16 indexes through unitIndex and
 * Len.
 */
#include "checks/TextFunctions.h"

#include <QRegularExpression>

#include <cmath>

namespace Text {

int InStr(const QString& source, const QString& find) {
    return InStr(1, source, find);
}

namespace {
// UTF-16 index of the character at 0-based character position `chars` (the end when past it).
qsizetype unitIndex(const QString& text, int chars) {
    qsizetype i = 0;
    for (; i < text.size() && chars > 0; ++i, --chars) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    // Running out of text with characters still to skip returns size + 1, which InStr rejects. In
    // "ab", position 3 maps to index 2 (a search at the end), and position 4 maps to 3.
    return chars > 0 ? text.size() + 1 : i;
}
} // namespace

int InStr(int start, const QString& source, const QString& find) {
    // Positions count characters, like Len, so that a pair of UTF-16 units is one position.
    if (start < 1)
        start = 1;
    // An empty search text is found at start itself while start is at most one past the end: "abc"
    // with start 4 gives 4, and with start 5 gives 0.
    if (find.isEmpty())
        return start <= Len(source) + 1 ? start : 0;
    const qsizetype from = unitIndex(source, start - 1);
    if (from > source.size())
        return 0;
    const qsizetype at = source.indexOf(find, from, Qt::CaseInsensitive);
    // The UTF-16 hit index is turned back into a character position.
    return at < 0 ? 0 : Len(source.left(at)) + 1;
}

QString NthField(const QString& source, const QString& separator, int index) {
    if (separator.isEmpty() || index < 1)
        return QString();
    qsizetype from = 0;
    // Skips index - 1 separators: "a@b@c" with index 3 gives "c", and with index 4 gives empty.
    for (int field = 1; field < index; ++field) {
        const qsizetype at = source.indexOf(separator, from, Qt::CaseInsensitive);
        if (at < 0)
            return QString();
        from = at + separator.size();
    }
    const qsizetype end = source.indexOf(separator, from, Qt::CaseInsensitive);
    return end < 0 ? source.mid(from) : source.mid(from, end - from);
}

QString Trim(const QString& source) {
    return source.trimmed();
}

int Len(const QString& source) {
    // Characters, not UTF-16 units: a surrogate pair counts once.
    int count = 0;
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (source.at(i).isHighSurrogate() && i + 1 < source.size() &&
            source.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

double Val(const QString& source) {
    static const QRegularExpression leadingNumber(
        QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const auto match = leadingNumber.match(source);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    // " -2.5kg" gives -2.5; a leading number too large for a double, such as "1e999", gives 0.
    return ok && std::isfinite(value) ? value : 0;
}

QString Str(double value) {
    // Whole values below 1e15 print as integers, so 3.0 prints as "3"; other values use 15
    // significant digits, so 0.1 prints as "0.1".
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    return QString::number(value, 'g', 15);
}

QString Str(int value) {
    return QString::number(value);
}

} // namespace Text
