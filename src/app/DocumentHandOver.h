#pragma once

#include <QString>

namespace DocumentHandOver {
// The messages of the hand-over, shared with the windows that read documents themselves.
QString readErrorMessage(); // "An error has occurred in reading the data file"
QString noDataMessage();    // "The file contains no data"
// A database file without the table read: "An error occured", two line ends and
// "The file could not be found."
QString missingTableMessage();
} // namespace DocumentHandOver

// Reads the document through the Home window (FItem0, myDB2, Listbox4) and hands its
// entries to the Pellmail window (rows in Email) or else to the Pellweb window (rows in
// URLs), which takes the Home window's place with the file and a connection of its own.
// Every failure ends with a message and leaves every list window as it was.
void HandOverDocument(const QString& file);
