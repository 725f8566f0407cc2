#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

// Whether this process can open the file for writing.
inline bool writable(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite);
}

inline bool chattr(const char* flag, const QString& path) {
    QProcess run;
    run.start(QStringLiteral("chattr"), {QString::fromLatin1(flag), path});
    return run.waitForFinished(10000) && run.exitStatus() == QProcess::NormalExit &&
           run.exitCode() == 0;
}

inline bool makeWritable(const QString& path) {
    if (!writable(path))
        chattr("-i", path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return writable(path);
}

// Read-only for this process as on a read-only file system while it lives, however the test
// function is left: the immutable flag stops even root; where it cannot be set (not root),
// permissions stop the user. Keep the file in the test's own folder: a flag left by a test
// that died goes with that folder (tests/TestFolders.cmake).
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path) : path(path) {
        chattr("+i", path);
        if (writable(path))
            QFile::setPermissions(path, QFile::ReadOwner);
    }
    ~ReadOnlyFile() { makeWritable(path); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool isReadOnly() const { return !writable(path); }

private:
    QString path;
};
