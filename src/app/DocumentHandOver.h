#pragma once

#include <QString>

// Reads the document through the Home window (FItem0, myDB2, Listbox4) and hands its
// entries to the Pellmail window (rows in Email) or else to the Pellweb window (rows in
// URLs), which takes the Home window's place with the file and a connection of its own.
// Every failure ends with a message and leaves every list window as it was.
void HandOverDocument(const QString& file);
