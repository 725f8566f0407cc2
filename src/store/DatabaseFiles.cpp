#include "store/DatabaseFiles.h"

#include "store/RollbackJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DatabaseFiles {

namespace {

const QString journalSuffix = QStringLiteral("-journal");

// A file opened for reading without following a last link and without waiting on a pipe,
// then confirmed to be a plain file: what stands at the path cannot change in between.
class PlainFile {
public:
    explicit PlainFile(const QString& path, bool followLink) {
        const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
        const int fd = ::open(QFile::encodeName(path).constData(), flags);
        struct stat info {};
        if (fd < 0)
            return;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return;
        }
        file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    }
    bool isOpen() const { return file.isOpen(); }
    QFile& device() { return file; }

private:
    QFile file;
};

// Whether something stands at `path` that is not a plain file (a link counts as not plain).
bool notPlain(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

// A journal naming a further journal belongs to a write over several files, which this
// program never makes; playing it back could delete the file it names. Such a journal ends
// with that name and then the journal magic.
bool namesAnotherJournal(QFile& journal) {
    static const QByteArray magic = QByteArray::fromHex("d9d505f920a163d7");
    const qint64 size = journal.size();
    return size >= magic.size() && journal.seek(size - magic.size()) &&
           journal.read(magic.size()) == magic;
}

Verdict refused(Verdict::Refusal refusal, const QString& reason) {
    return {Verdict::Refused, refusal, reason};
}

Verdict notPlainFile(const QString& path) {
    return refused(Verdict::Refusal::NotPlainFile,
                   QFileInfo(path).fileName() + QStringLiteral(" is not a plain file"));
}

bool copyInto(QFile& from, QFile& to) {
    if (!from.seek(0))
        return false;
    while (!from.atEnd()) {
        const QByteArray chunk = from.read(1 << 20);
        if (chunk.isEmpty() || to.write(chunk) != chunk.size())
            return false;
    }
    return to.flush();
}

} // namespace

QString resolved(const QString& path) {
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? path : real;
}

Verdict inspect(const QString& path) {
    const QString file = resolved(path);
    struct stat info {};
    const bool exists = ::stat(QFile::encodeName(file).constData(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode))
        return notPlainFile(file);
    for (const QString& suffix : {journalSuffix, QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (notPlain(file + suffix))
            return notPlainFile(file + suffix);
    }

    // The library deletes a journal beside an empty file without playing it: a first write cut
    // off before it reached the file, or a journal left over from another file of that name.
    // Nothing of the file can be lost, and a settings file is then made afresh.
    if (!exists || info.st_size == 0 || !QFileInfo::exists(file + journalSuffix))
        return {};
    PlainFile journal(file + journalSuffix, false);
    if (!journal.isOpen())
        return refused(Verdict::Refusal::JournalUnreadable,
                       QStringLiteral("its journal cannot be read"));
    if (journal.device().size() == 0)
        return {};
    if (namesAnotherJournal(journal.device()))
        return refused(Verdict::Refusal::SeveralFiles,
                       QStringLiteral("its journal belongs to a write over several files"));
    PlainFile database(file, true);
    const QByteArray salt =
        database.isOpen() ? database.device().read(RollbackJournal::SaltBytes) : QByteArray();
    switch (RollbackJournal::judge(journal.device(), journal.device().size(), salt)) {
    case RollbackJournal::Owner::NotHot:
        return {};
    case RollbackJournal::Owner::ThisFile:
        return {Verdict::OwnJournal, Verdict::Refusal::None, QString()};
    case RollbackJournal::Owner::OtherFile:
        return refused(Verdict::Refusal::OtherFile,
                       QStringLiteral("its journal was written for another file"));
    case RollbackJournal::Owner::NoPageOne:
        return refused(Verdict::Refusal::NoPageOne,
                       QStringLiteral("its journal does not show which file it belongs to"));
    case RollbackJournal::Owner::Unreadable:
        break;
    }
    return refused(Verdict::Refusal::NotAJournal,
                   QStringLiteral("its journal cannot be read as a journal"));
}

Copies::Copies(const QString& path) : file(resolved(path)) {
    const QString pattern = QFileInfo(file).dir().filePath(
        QStringLiteral(".%1.XXXXXX").arg(QFileInfo(file).fileName()));
    PlainFile original(file, true);
    PlainFile journal(file + journalSuffix, false);
    fileCopy = std::make_unique<QTemporaryFile>(pattern);
    journalCopy = std::make_unique<QTemporaryFile>(pattern);
    valid = original.isOpen() && journal.isOpen() && fileCopy->open() && journalCopy->open() &&
            copyInto(original.device(), *fileCopy) && copyInto(journal.device(), *journalCopy);
    journalPermissions = QFileInfo(file + journalSuffix).permissions();
}

Copies::~Copies() = default;

bool Copies::restore() {
    if (!valid)
        return false;
    QFile original(file);
    QFile journal(file + journalSuffix);
    // The journal is written anew, never through whatever may stand at its name meanwhile.
    QFile::remove(journal.fileName());
    const int fd = ::open(QFile::encodeName(journal.fileName()).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || !journal.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    journal.setPermissions(journalPermissions);
    return original.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           copyInto(*fileCopy, original) && copyInto(*journalCopy, journal);
}

} // namespace DatabaseFiles
