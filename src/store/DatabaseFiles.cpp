#include "store/DatabaseFiles.h"

#include "store/Descriptor.h"
#include "store/FileWriters.h"
#include "store/PositionalIo.h"
#include "store/RollbackJournal.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace DatabaseFiles {

namespace {

QString nameOf(const QByteArray& path) {
    return QFileInfo(QFile::decodeName(path)).fileName();
}

// Whether this process may reach `path` so (access(2) modes), judged with its effective ids, ACLs
// included. A sandbox may refuse the newer call that asks with the effective ids; the older one
// asks with the real ones, the same here.
bool mayAccess(const QByteArray& path, int mode) {
    if (::faccessat(AT_FDCWD, path.constData(), mode, AT_EACCESS) == 0)
        return true;
    if ((errno != EPERM && errno != ENOSYS) || ::getuid() != ::geteuid() ||
        ::getgid() != ::getegid())
        return false;
    return ::syscall(SYS_faccessat, AT_FDCWD, path.constData(), mode) == 0;
}

// Whether this process may write the file and remove its journal (`journal` its status) from
// beside it, as the library does once it has played or discarded it. In a sticky folder only the
// journal's owner, the folder's owner or root may remove it.
bool writableHere(const QByteArray& file, const struct stat& journal) {
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(file)).absolutePath());
    struct stat info {};
    if (!mayAccess(file, W_OK) || !mayAccess(folder, W_OK | X_OK) ||
        ::stat(folder.constData(), &info) != 0)
        return false;
    const uid_t user = ::geteuid();
    return !(info.st_mode & S_ISVTX) || user == 0 || user == journal.st_uid || user == info.st_uid;
}

Verdict toPlay(Verdict::Kind kind, const QByteArray& file, const struct stat& journal) {
    if (!writableHere(file, journal))
        return refused(Verdict::Refusal::NotWritable,
                       QStringLiteral("its journal cannot be played or removed: the file or its "
                                      "folder cannot be written"));
    return {kind, Verdict::Refusal::None, QString()};
}

} // namespace

Verdict refused(Verdict::Refusal refusal, const QString& reason) {
    return {Verdict::Refused, refusal, reason};
}

Verdict notPlainFile(const QString& path) {
    return refused(Verdict::Refusal::NotPlainFile,
                   QFileInfo(path).fileName() + QStringLiteral(" is not a plain file"));
}

Verdict unresolved(LinkRule::Failure failure, const QString& path) {
    const QString name = QFileInfo(path).fileName();
    switch (failure) {
    case LinkRule::Failure::SharedFolderLink:
        return refused(Verdict::Refusal::SharedFolderLink,
                       QStringLiteral("the way to %1 goes through a link another user placed in "
                                      "a folder open to all")
                           .arg(name));
    case LinkRule::Failure::Loop:
        return refused(Verdict::Refusal::UnresolvedPath,
                       QStringLiteral("the links on the way to %1 lead round in a loop").arg(name));
    case LinkRule::Failure::UnreadableLink:
        return refused(Verdict::Refusal::UnresolvedPath,
                       QStringLiteral("a link on the way to %1 cannot be read").arg(name));
    case LinkRule::Failure::FolderGone:
    case LinkRule::Failure::None:
        break;
    }
    return refused(Verdict::Refusal::UnresolvedPath,
                   QStringLiteral("the folder %1 is looked for from is gone").arg(name));
}

Verdict openFailed(const QString& path) {
    if (errno == ELOOP || errno == EISDIR || errno == ENXIO)
        return notPlainFile(path);
    return refused(Verdict::Refusal::JournalUnreadable,
                   QFileInfo(path).fileName() + QStringLiteral(" cannot be opened"));
}

Verdict writeAheadLog() {
    return refused(Verdict::Refusal::WriteAheadLog,
                   QStringLiteral("a write-ahead log lies beside it, which this program never "
                                  "writes"));
}

bool isThere(const QByteArray& path) {
    const LinkRule::Resolution resolution = LinkRule::resolve(path);
    struct stat info {};
    return resolution.resolved() && ::stat(resolution.path.constData(), &info) == 0 &&
           (!S_ISREG(info.st_mode) || info.st_size > 0);
}

Verdict inspect(const QString& path) {
    const LinkRule::Resolution resolution = LinkRule::resolve(QFile::encodeName(path));
    if (!resolution.resolved())
        return unresolved(resolution.failure, path);
    const QByteArray& file = resolution.path;
    if (isThere(file + "-wal"))
        return writeAheadLog();
    struct stat info {};
    const bool exists = ::stat(file.constData(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode))
        return notPlainFile(QFile::decodeName(file));
    // The library deletes a journal beside an empty file without opening it.
    const QByteArray journalName = RollbackJournal::pathOf(file);
    if (!exists || info.st_size == 0 || !isThere(journalName))
        return {};
    // Opened as the library opens it: never through a link, never waiting on a pipe.
    struct stat beside {};
    const Descriptor journal(
        LinkRule::openWithoutLinks(journalName.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (journal.get() < 0)
        return openFailed(QFile::decodeName(journalName));
    if (::fstat(journal.get(), &beside) != 0 || !S_ISREG(beside.st_mode))
        return notPlainFile(QFile::decodeName(journalName));
    if (!RollbackJournal::isHot(journal.get(), beside.st_size))
        return {};
    const Descriptor database(
        LinkRule::openWithoutLinks(file.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    QByteArray salt(RollbackJournal::SaltBytes, '\0');
    salt.resize(qsizetype(
        std::max<qint64>(PositionalIo::readAt(database.get(), salt.data(), salt.size(), 0), 0)));
    return judgeJournal(journal.get(), beside, file, info, salt);
}

Verdict judgeJournal(int journal, const struct stat& info, const QByteArray& file,
                     const struct stat& fileInfo, const QByteArray& salt) {
    const QString journalName = nameOf(RollbackJournal::pathOf(file));
    if (!S_ISREG(info.st_mode))
        return notPlainFile(journalName);
    // A second name could be written into as the journal is, or keep an old journal to be
    // played over later saves.
    if (info.st_nlink != 1)
        return refused(Verdict::Refusal::NotPlainFile,
                       journalName + QStringLiteral(" is not a plain file with one name"));
    if (!FileWriters::mayWrite(info.st_uid, file, fileInfo))
        return refused(Verdict::Refusal::OtherOwner,
                       journalName + QStringLiteral(" belongs to another user"));
    switch (RollbackJournal::judge(journal, info.st_size, salt, fileInfo.st_size)) {
    case RollbackJournal::Owner::NotHot:
        return {};
    case RollbackJournal::Owner::NotAJournal:
        return toPlay(Verdict::NotAJournal, file, info);
    case RollbackJournal::Owner::ThisFile:
    // Its writer could have cut the file back anyway, as the library does when it plays it.
    case RollbackJournal::Owner::HeaderAlone:
    // A writer of the file makes one whenever its cache spills before page 1 changes. Another
    // file's journal of the same length is played too: the file then fails its check, and the
    // copies from before are kept and named.
    case RollbackJournal::Owner::SameLength:
        return toPlay(Verdict::OwnJournal, file, info);
    case RollbackJournal::Owner::OtherFile:
        return refused(Verdict::Refusal::OtherFile,
                       QStringLiteral("its journal was written for another file"));
    case RollbackJournal::Owner::NoPageOne:
        return refused(Verdict::Refusal::NoPageOne,
                       QStringLiteral("its journal holds no page 1 and was written for a file of "
                                      "another length"));
    case RollbackJournal::Owner::SeveralFiles:
        return refused(Verdict::Refusal::SeveralFiles,
                       QStringLiteral("its journal belongs to a write over several files"));
    case RollbackJournal::Owner::Unreadable:
        break;
    }
    return refused(Verdict::Refusal::JournalUnreadable,
                   QStringLiteral("its journal cannot be read as a journal"));
}

void syncFolderOf(const QString& path) {
    const Descriptor folder(
        LinkRule::openWithoutLinks(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

} // namespace DatabaseFiles
