#pragma once

#include <QString>

// A file made under a fresh hidden name beside another, open for reading and writing, that only
// its owner may read. It keeps its name for as long as it lives, so whatever is written to it
// can be found by that name even when the process is cut off; it is removed when this goes,
// unless it was kept or renamed.
class CopyFile {
public:
    // Makes the file beside `beside`; check isOpen().
    explicit CopyFile(const QString& beside);
    ~CopyFile();
    CopyFile(const CopyFile&) = delete;
    CopyFile& operator=(const CopyFile&) = delete;

    bool isOpen() const { return fd >= 0; }
    int handle() const { return fd; }
    QString fileName() const { return name; }
    // Leaves the file where it is when this goes.
    void keep() { kept = true; }
    // Gives the file the name `to`, replacing what stood there; it is then kept.
    bool renameTo(const QString& to);

private:
    QString name;
    int fd = -1;
    bool kept = false;
};
