#include "store/DatabaseFiles.h"

#include "store/Descriptor.h"
#include "store/PositionalIo.h"
#include "store/RollbackJournal.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DatabaseFiles {

namespace {

const QString journalSuffix = QStringLiteral("-journal");
const QString walSuffix = QStringLiteral("-wal");

// A file opened for reading without following a last link and without waiting on a pipe,
// then confirmed to be a plain file: what stands at the path cannot change in between.
class PlainFile {
public:
    explicit PlainFile(const QString& path, bool followLink) {
        const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
        const int fd = ::open(QFile::encodeName(path).constData(), flags);
        if (fd < 0)
            return;
        if (::fstat(fd, &stat) != 0 || !S_ISREG(stat.st_mode)) {
            ::close(fd);
            return;
        }
        file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    }
    bool isOpen() const { return file.isOpen(); }
    QFile& device() { return file; }
    const struct stat& info() const { return stat; }

private:
    QFile file;
    struct stat stat {};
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

// In a folder others may write (a sticky one such as /tmp), another user can place files beside
// the file. Only the file's owner or this process's user (writing a file shared with it) can
// have written its journal.
bool ownedRightly(const struct stat& beside, uid_t fileOwner) {
    return beside.st_uid == fileOwner || beside.st_uid == ::geteuid();
}

Verdict otherOwner(const QString& path) {
    return refused(Verdict::Refusal::OtherOwner,
                   QFileInfo(path).fileName() + QStringLiteral(" belongs to another user"));
}

// Whether this process may write the file and replace files beside it.
bool writableHere(const QString& file) {
    const auto mayWrite = [](const QString& path, int mode) {
        return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
    };
    return mayWrite(file, W_OK) && mayWrite(QFileInfo(file).absolutePath(), W_OK | X_OK);
}

// Holds the bytes every connection of the library locks on (pending, reserved and the shared
// range) against all of them, those of this process included, until `fd` is closed.
bool lockOutConnections(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000000;
    lock.l_len = 2 + 510;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool syncFolderOf(const QString& path) {
    Descriptor folder(::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.get() >= 0 && ::fsync(folder.get()) == 0;
}

// Where a file's copies go: beside it, hidden, under a name no one else takes.
QString copyPattern(const QString& file) {
    return QFileInfo(file).dir().filePath(
        QStringLiteral(".%1.XXXXXX").arg(QFileInfo(file).fileName()));
}

bool copyInto(const Copies::FileReader& read, qint64 size, QFile& to) {
    QByteArray chunk;
    for (qint64 at = 0; at < size; at += chunk.size()) {
        chunk.resize(qsizetype(std::min<qint64>(size - at, 1 << 20)));
        if (!read(chunk.data(), chunk.size(), at) || to.write(chunk) != chunk.size())
            return false;
    }
    return to.flush();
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
    for (const QString& suffix : {journalSuffix, walSuffix, QStringLiteral("-shm")}) {
        if (notPlain(file + suffix))
            return notPlainFile(file + suffix);
    }
    const uid_t owner = exists ? info.st_uid : ::geteuid();
    for (const QString& suffix : {journalSuffix, walSuffix}) {
        struct stat beside {};
        if (::lstat(QFile::encodeName(file + suffix).constData(), &beside) == 0 &&
            !ownedRightly(beside, owner))
            return otherOwner(file + suffix);
    }
    // The library takes an empty one for none.
    if (QFileInfo(file + walSuffix).size() > 0)
        return refused(Verdict::Refusal::WriteAheadLog,
                       QStringLiteral("a write-ahead log lies beside it, which this program "
                                      "never writes"));

    // The library deletes a journal beside an empty file without playing it: a first write cut
    // off before it reached the file, or a journal left over from another file of that name.
    // Nothing of the file can be lost, and a settings file is then made afresh.
    if (!exists || info.st_size == 0 || !QFileInfo::exists(file + journalSuffix))
        return {};
    PlainFile journal(file + journalSuffix, false);
    if (!journal.isOpen())
        return refused(Verdict::Refusal::JournalUnreadable,
                       QStringLiteral("its journal cannot be read"));
    PlainFile database(file, true);
    const QByteArray salt =
        database.isOpen() ? database.device().read(RollbackJournal::SaltBytes) : QByteArray();
    return judgeJournal(journal.device().handle(), journal.info(), file, info.st_uid, salt);
}

Verdict judgeJournal(int journal, const struct stat& info, const QString& file, uid_t fileOwner,
                     const QByteArray& salt) {
    if (!S_ISREG(info.st_mode))
        return notPlainFile(file + journalSuffix);
    if (!ownedRightly(info, fileOwner))
        return otherOwner(file + journalSuffix);
    if (info.st_size == 0)
        return {};
    QFile device;
    if (!device.open(journal, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return refused(Verdict::Refusal::JournalUnreadable,
                       QStringLiteral("its journal cannot be read"));
    if (namesAnotherJournal(device))
        return refused(Verdict::Refusal::SeveralFiles,
                       QStringLiteral("its journal belongs to a write over several files"));
    switch (RollbackJournal::judge(device, info.st_size, salt)) {
    case RollbackJournal::Owner::NotHot:
        return {};
    case RollbackJournal::Owner::ThisFile:
        if (!writableHere(file))
            return refused(Verdict::Refusal::NotWritable,
                           QStringLiteral("its journal cannot be rolled back: the file or its "
                                          "folder cannot be written"));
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

Copies::Copies(const QString& path, dev_t device, ino_t inode, qint64 size,
               const FileReader& readFile, int journal, const struct stat& journalInfo)
    : file(path), fileDevice(device), fileInode(inode),
      journalMode(journalInfo.st_mode & 07777), journalOwner(journalInfo.st_uid),
      journalGroup(journalInfo.st_gid) {
    const QString pattern = copyPattern(file);
    fileCopy = std::make_unique<QTemporaryFile>(pattern);
    journalCopy = std::make_unique<QTemporaryFile>(pattern);
    const FileReader readJournal = [journal](char* into, qint64 length, qint64 offset) {
        return PositionalIo::readAt(journal, into, length, offset) == length;
    };
    // Synced before the library plays the journal: whatever stops it then, the copies last.
    valid = fileCopy->open() && journalCopy->open() &&
            copyInto(readFile, size, *fileCopy) &&
            copyInto(readJournal, journalInfo.st_size, *journalCopy) &&
            ::fsync(fileCopy->handle()) == 0 && ::fsync(journalCopy->handle()) == 0 &&
            syncFolderOf(file);
}

Copies::~Copies() = default;

Copies::Outcome Copies::restore() {
    struct stat journal {};
    const QByteArray journalName = QFile::encodeName(file + journalSuffix);
    if (::lstat(journalName.constData(), &journal) == 0 && S_ISREG(journal.st_mode) &&
        journal.st_size > 0)
        return Outcome::Untouched;
    if (valid && putBack())
        return Outcome::PutBack;
    keep();
    qWarning().noquote() << "could not put back" << file << "and its journal; copies kept as"
                         << kept().join(QStringLiteral(" and "));
    return Outcome::Failed;
}

void Copies::keep() {
    for (QTemporaryFile* copy : {fileCopy.get(), journalCopy.get()})
        copy->setAutoRemove(false);
}

QStringList Copies::kept() const {
    return {fileCopy->fileName(), journalCopy->fileName()};
}

bool Copies::putBack() {
    // Written through a descriptor of the very file copied. Whatever took its name since (a
    // pipe, which must not hold this process, another file, a link) is left as it stands, and
    // so is a file this process cannot write, or one another connection reads or writes: its
    // journal, whatever it is, is not put back under it.
    Descriptor fd(::open(QFile::encodeName(file).constData(),
                         O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    return fd.get() >= 0 && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_dev == fileDevice && info.st_ino == fileInode &&
           lockOutConnections(fd.get()) && putJournalBack() && writeFileBack(fd.get());
}

bool Copies::putJournalBack() {
    // Written beside and renamed over the journal's name, never through whatever stands there.
    QTemporaryFile journal(copyPattern(file));
    if (!journal.open() || !copyInto(*journalCopy, journal) ||
        ::fchmod(journal.handle(), journalMode) != 0)
        return false;
    // As root the library gives a journal the file's owner; the one put back keeps its own.
    if (::geteuid() == 0 && ::fchown(journal.handle(), journalOwner, journalGroup) != 0)
        return false;
    if (::fsync(journal.handle()) != 0 ||
        ::rename(QFile::encodeName(journal.fileName()).constData(),
                 QFile::encodeName(file + journalSuffix).constData()) != 0)
        return false;
    journal.setAutoRemove(false);
    return syncFolderOf(file);
}

bool Copies::writeFileBack(int fd) {
    if (!fileCopy->seek(0))
        return false;
    qint64 at = 0;
    while (!fileCopy->atEnd()) {
        const QByteArray chunk = fileCopy->read(1 << 20);
        if (chunk.isEmpty() ||
            PositionalIo::writeAt(fd, chunk.constData(), chunk.size(), at) != chunk.size())
            return false;
        at += chunk.size();
    }
    return ::ftruncate(fd, off_t(at)) == 0 && ::fsync(fd) == 0;
}

} // namespace DatabaseFiles
