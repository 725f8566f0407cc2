#pragma once

#include <QString>

// The messages of reading a document, shared by the document hand-over and the list windows'
// own File > Open.
namespace DocumentMessages {
QString readErrorMessage(); // "An error has occurred in reading the data file"
QString noDataMessage();    // "The file contains no data"
// A database file without the table read: "An error occured", two line ends and
// "The file could not be found."
QString missingTableMessage();
} // namespace DocumentMessages
