#include "store/CopyFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

CopyFile::CopyFile(const QString& beside) {
    const QFileInfo info(beside);
    QByteArray pattern =
        QFile::encodeName(info.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        name = QFile::decodeName(pattern);
}

CopyFile::~CopyFile() {
    if (fd < 0)
        return;
    ::close(fd);
    if (!kept)
        ::unlink(QFile::encodeName(name).constData());
}

bool CopyFile::renameTo(const QString& to) {
    if (fd < 0 ||
        ::rename(QFile::encodeName(name).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    name = to;
    kept = true;
    return true;
}
