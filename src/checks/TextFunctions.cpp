#include "checks/TextFunctions.h"

#include <QRegularExpression>

#include <cmath>

namespace Text {

int InStr(const QString& source, const QString& find) {
    return InStr(1, source, find);
}

int InStr(int start, const QString& source, const QString& find) {
    if (start < 1)
        start = 1;
    if (find.isEmpty())
        return start <= source.size() + 1 ? start : 0;
    const qsizetype at = source.indexOf(find, start - 1, Qt::CaseInsensitive);
    return at < 0 ? 0 : static_cast<int>(at) + 1;
}

QString NthField(const QString& source, const QString& separator, int index) {
    if (separator.isEmpty() || index < 1)
        return QString();
    qsizetype from = 0;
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
    return ok && std::isfinite(value) ? value : 0;
}

QString Str(double value) {
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    return QString::number(value, 'g', 15);
}

QString Str(int value) {
    return QString::number(value);
}

} // namespace Text
