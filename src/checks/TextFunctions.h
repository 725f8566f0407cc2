#pragma once

#include <QString>

// The text functions the checks are written in: positions count from 1, searches ignore
// case, lengths count characters.
namespace Text {
// Position (from 1) of the first occurrence of `find` in `source` at or after `start`,
// ignoring case; 0 when not found.
int InStr(const QString& source, const QString& find);
int InStr(int start, const QString& source, const QString& find);
// The field `index` (from 1) of `source` split at `separator`; empty past the last field or
// for an empty separator. The separator is matched ignoring case.
QString NthField(const QString& source, const QString& separator, int index);
// Without leading and trailing white space.
QString Trim(const QString& source);
int Len(const QString& source);
// The number at the start of the text (after leading blanks), 0 when there is none.
double Val(const QString& source);
// A number as text, without a trailing ".0" for whole numbers.
QString Str(double value);
QString Str(int value);
} // namespace Text
