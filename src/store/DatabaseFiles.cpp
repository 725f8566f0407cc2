#include "store/DatabaseFiles.h"

#include "store/CopyFile.h"
#include "store/Descriptor.h"
#include "store/LinkRule.h"
#include "store/PositionalIo.h"
#include "store/RollbackJournal.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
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

Verdict sharedFolderLink(const QString& path) {
    return refused(Verdict::Refusal::SharedFolderLink,
                   QStringLiteral("the way to %1 goes through a link another user placed in a "
                                  "folder open to all")
                       .arg(QFileInfo(path).fileName()));
}

// Whether `user` belongs to `group`, as its primary group or one of its others. A user without
// an entry in the user database belongs to none.
bool inGroup(uid_t user, gid_t group) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    QByteArray buffer(16384, '\0');
    if (::getpwuid_r(user, &entry, buffer.data(), size_t(buffer.size()), &found) != 0 || !found)
        return false;
    if (entry.pw_gid == group)
        return true;
    QList<gid_t> groups(64);
    int count = int(groups.size());
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(count);
        if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0)
            return false;
    }
    groups.resize(count);
    return groups.contains(group);
}

// In a folder others may write (a sticky one such as /tmp), another user can place files beside
// the file. Only a user who could write the file anyway can have written its journal: this
// process's user, the file's owner, or a user its mode lets write it (as the kernel reads the
// mode: the group's bits for a member of its group, the others' bits for everyone else).
bool mayWriteFile(uid_t user, const struct stat& file) {
    if (user == ::geteuid() || user == file.st_uid)
        return true;
    if (inGroup(user, file.st_gid))
        return (file.st_mode & S_IWGRP) != 0;
    return (file.st_mode & S_IWOTH) != 0;
}

Verdict otherOwner(const QString& path) {
    return refused(Verdict::Refusal::OtherOwner,
                   QFileInfo(path).fileName() + QStringLiteral(" belongs to another user"));
}

// Whether this process may write the file and remove its journal (`journal` its status) from
// beside it, as the library does once it has played it. In a sticky folder only the journal's
// owner, the folder's owner or root may remove it.
bool writableHere(const QString& file, const struct stat& journal) {
    const auto mayWrite = [](const QByteArray& path, int mode) {
        return ::faccessat(AT_FDCWD, path.constData(), mode, AT_EACCESS) == 0;
    };
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    struct stat info {};
    if (!mayWrite(QFile::encodeName(file), W_OK) || !mayWrite(folder, W_OK | X_OK) ||
        ::stat(folder.constData(), &info) != 0)
        return false;
    const uid_t user = ::geteuid();
    return !(info.st_mode & S_ISVTX) || user == 0 || user == journal.st_uid || user == info.st_uid;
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

// Syncs the folder of `path`, so that names made or changed in it last. As the library's own
// layer treats it, a folder that cannot be synced (one this user may not read, or a file system
// that syncs no folders) is no failure: the files in it are synced all the same.
void syncFolderOf(const QString& path) {
    Descriptor folder(::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

// Reads from a descriptor at an offset, as Copies::FileReader does.
Copies::FileReader readerOf(int fd) {
    return [fd](char* into, qint64 length, qint64 offset) {
        return PositionalIo::readAt(fd, into, length, offset) == length;
    };
}

// Copies `size` bytes read through `read` into `to` from its start, then syncs it.
bool copyInto(const Copies::FileReader& read, qint64 size, int to) {
    QByteArray chunk;
    for (qint64 at = 0; at < size; at += chunk.size()) {
        chunk.resize(qsizetype(std::min<qint64>(size - at, 1 << 20)));
        if (!read(chunk.data(), chunk.size(), at) ||
            PositionalIo::writeAt(to, chunk.constData(), chunk.size(), at) != chunk.size())
            return false;
    }
    return ::ftruncate(to, off_t(size)) == 0 && ::fsync(to) == 0;
}

qint64 sizeOf(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? qint64(info.st_size) : -1;
}

} // namespace

std::optional<QString> resolved(const QString& path) {
    const std::optional<QByteArray> real = LinkRule::resolve(QFile::encodeName(path));
    if (!real)
        return std::nullopt;
    return QFile::decodeName(*real);
}

Verdict inspect(const QString& path) {
    const std::optional<QString> real = resolved(path);
    if (!real)
        return sharedFolderLink(path);
    const QString& file = *real;
    struct stat info {};
    const bool exists = ::stat(QFile::encodeName(file).constData(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode))
        return notPlainFile(file);
    for (const QString& suffix : {journalSuffix, walSuffix, QStringLiteral("-shm")}) {
        if (notPlain(file + suffix))
            return notPlainFile(file + suffix);
    }
    for (const QString& suffix : {journalSuffix, walSuffix}) {
        struct stat beside {};
        if (::lstat(QFile::encodeName(file + suffix).constData(), &beside) == 0 &&
            !(exists ? mayWriteFile(beside.st_uid, info) : beside.st_uid == ::geteuid()))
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
    return judgeJournal(journal.device().handle(), journal.info(), file, info, salt);
}

Verdict judgeJournal(int journal, const struct stat& info, const QString& file,
                     const struct stat& fileInfo, const QByteArray& salt) {
    if (!S_ISREG(info.st_mode))
        return notPlainFile(file + journalSuffix);
    // A second name could be written into as the journal is, or keep an old journal to be
    // put back and played over later saves.
    if (info.st_nlink != 1)
        return refused(Verdict::Refusal::NotPlainFile,
                       QFileInfo(file).fileName() + journalSuffix +
                           QStringLiteral(" is not a plain file with one name"));
    if (!mayWriteFile(info.st_uid, fileInfo))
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
    // Its writer could have cut the file back anyway, as the library does when it plays it.
    case RollbackJournal::Owner::HeaderAlone:
        if (!writableHere(file, info))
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
    : file(path), fileDevice(device), fileInode(inode), fileCopy(std::make_unique<CopyFile>(path)),
      journalCopy(std::make_unique<CopyFile>(path)), journalMode(journalInfo.st_mode & 07777),
      journalOwner(journalInfo.st_uid), journalGroup(journalInfo.st_gid) {
    // Synced before the library plays the journal: whatever stops it then, the copies last.
    valid = fileCopy->isOpen() && journalCopy->isOpen() &&
            copyInto(readFile, size, fileCopy->handle()) &&
            copyInto(readerOf(journal), journalInfo.st_size, journalCopy->handle());
    if (valid)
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
    fileCopy->keep();
    journalCopy->keep();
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
           info.st_dev == fileDevice && info.st_ino == fileInode && lockOutConnections(fd.get()) &&
           putJournalBack() && writeFileBack(fd.get());
}

bool Copies::putJournalBack() {
    // Written beside and renamed over the journal's name, never through whatever stands there.
    CopyFile journal(file);
    if (!journal.isOpen() || ::fchmod(journal.handle(), journalMode) != 0)
        return false;
    // As root the library gives a journal the file's owner; the one put back keeps its own.
    if (::geteuid() == 0 && ::fchown(journal.handle(), journalOwner, journalGroup) != 0)
        return false;
    if (!copyInto(readerOf(journalCopy->handle()), sizeOf(journalCopy->handle()),
                  journal.handle()) ||
        !journal.renameTo(file + journalSuffix))
        return false;
    syncFolderOf(file);
    return true;
}

bool Copies::writeFileBack(int fd) {
    const qint64 size = sizeOf(fileCopy->handle());
    return size >= 0 && copyInto(readerOf(fileCopy->handle()), size, fd);
}

} // namespace DatabaseFiles
