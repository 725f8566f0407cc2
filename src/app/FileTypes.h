#pragma once

#include <QString>
#include <QStringList>

// A document file type as the file dialogs know it. On Linux the desktop learns of the
// types from the installed shared-mime-info XML; in the process, registering a type makes
// its name usable in dialog filter texts ("Pelldoc;").
struct FileType {
    QString Name;
    QString Extensions;
    QString MacType;
    QString MacCreator;

    // Registers the type under its name (once) and returns the name.
    QString toName() const;
};

namespace FileTypeRegistry {
// The registered type of that name, or nullptr.
const FileType* find(const QString& name);
// Turns a filter text of type names joined by ";" into Qt name filters such as
// "Pelldoc (*.pwk)". Names that are not registered are skipped.
QStringList nameFilters(const QString& filterText);
void clear();
} // namespace FileTypeRegistry

namespace FileTypes1 {
extern FileType* ppwk;
void _Initialize();
} // namespace FileTypes1

namespace FileTypes2 {
extern FileType* pPellform;
void _Initialize();
// The filter text of every open dialog.
QString All();
} // namespace FileTypes2
