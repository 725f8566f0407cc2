#pragma once

#include <QString>

// A file of this process's own, made under a name no file had in a folder, open for reading and
// writing, that only its owner may read. Made, renamed and removed through the folder it was
// made in, so no link on the way is ever followed and nothing that stands at a name is ever
// replaced. It keeps its name for as long as it lives, so whatever is written to it can be found
// by that name even when the process is cut off; it is removed when this goes, unless it was
// given a name to keep.
class CopyFile {
public:
    // Makes the file `name` in `folder`; check isOpen().
    CopyFile(const QString& folder, const QString& name);
    ~CopyFile();
    CopyFile(const CopyFile&) = delete;
    CopyFile& operator=(const CopyFile&) = delete;

    bool isOpen() const { return fd >= 0; }
    int handle() const { return fd; }
    // Gives the file a name in its folder that begins with `name`: `name` itself, or where that
    // is taken, `name` with a random ending, and keeps it there. The path it is kept at; empty
    // where no name could be given (the file then goes with this object).
    QString keepAs(const QString& name);
    // Gives the file `from` in the folder open at `folder` (`folderPath`) a name as keepAs() does,
    // never over anything that stands there. The path it is kept at; empty where none was given.
    static QString rename(int folder, const QString& folderPath, const QString& from,
                          const QString& name);

private:
    QString folderPath;
    QString current;
    int folder = -1;
    int fd = -1;
    bool kept = false;
};
