#pragma once

#include <QString>
#include <QStringList>

// The messages of reading a document, shared by the document hand-over and the list windows'
// own File > Open and Save.
namespace DocumentMessages {
QString readErrorMessage(); // "An error has occurred in reading the data file"
QString noDataMessage();    // "The file contains no data"
// A database file without the table read: "An error occured", two line ends and
// "The file could not be found."
QString missingTableMessage();
// A file recovered from a write that was cut off did not hold together afterwards: names the
// copies of it and its journal from before the recovery, kept beside it.
QString keptCopiesMessage(const QStringList& copies);
} // namespace DocumentMessages
