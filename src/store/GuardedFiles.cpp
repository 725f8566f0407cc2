#include "store/GuardedFiles.h"

#include "store/Descriptor.h"
#include "store/LinkRule.h"
#include "store/PositionalIo.h"
#include "store/RollbackJournal.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace GuardedFiles {

namespace {

using DatabaseFiles::Verdict;

sqlite3_vfs* base = nullptr;
sqlite3_vfs layer;

thread_local RollbackCopies* watching = nullptr;
thread_local std::optional<Verdict> lastRefusal;
thread_local quint64 played = 0;
// Set while the default layer opens a connection's own file on this thread.
thread_local bool openingOwnFile = false;

// The default layer's own open(), which it opens every file with.
using OpenCall = int (*)(const char*, int, int);
OpenCall systemOpen = nullptr;

int refuse(const Verdict& verdict) {
    lastRefusal = verdict;
    return SQLITE_CANTOPEN;
}

Verdict refusal(Verdict::Refusal why, const QString& reason) {
    return {Verdict::Refused, why, reason};
}

// What an open that failed tells of the thing at the name of a journal or a connection's file.
Verdict openFailed(const QString& path) {
    if (errno == ELOOP || errno == EISDIR || errno == ENXIO)
        return refusal(Verdict::Refusal::NotPlainFile,
                       QFileInfo(path).fileName() + QStringLiteral(" is not a plain file"));
    return refusal(Verdict::Refusal::JournalUnreadable,
                   QStringLiteral("its journal cannot be opened"));
}

// ---- A journal, read and written through the descriptor it was judged by.

struct JournalFile {
    sqlite3_file file;
    int fd;
    // A journal made here: its folder is synced with it once, so that its name lasts.
    bool syncFolder;
    // The library keeps the name for as long as the file is open.
    const char* name;
};

JournalFile* journalOf(sqlite3_file* file) {
    return reinterpret_cast<JournalFile*>(file);
}

int closeJournal(sqlite3_file* file) {
    JournalFile* journal = journalOf(file);
    if (journal->fd >= 0)
        ::close(journal->fd);
    journal->fd = -1;
    return SQLITE_OK;
}

int readJournal(sqlite3_file* file, void* into, int amount, sqlite3_int64 offset) {
    auto* bytes = static_cast<char*>(into);
    const qint64 done = PositionalIo::readAt(journalOf(file)->fd, bytes, amount, offset);
    if (done < 0)
        return SQLITE_IOERR_READ;
    if (done == amount)
        return SQLITE_OK;
    // The library reads past the end on purpose and expects zeros there.
    std::memset(bytes + done, 0, size_t(amount - done));
    return SQLITE_IOERR_SHORT_READ;
}

int writeJournal(sqlite3_file* file, const void* from, int amount, sqlite3_int64 offset) {
    const qint64 done =
        PositionalIo::writeAt(journalOf(file)->fd, static_cast<const char*>(from), amount, offset);
    if (done == amount)
        return SQLITE_OK;
    // As the library's own layer tells them: a full disk apart from other failures.
    if (done < 0 && errno != ENOSPC && errno != EDQUOT && errno != EFBIG)
        return SQLITE_IOERR_WRITE;
    return SQLITE_FULL;
}

int truncateJournal(sqlite3_file* file, sqlite3_int64 size) {
    return ::ftruncate(journalOf(file)->fd, off_t(size)) == 0 ? SQLITE_OK : SQLITE_IOERR_TRUNCATE;
}

int syncJournal(sqlite3_file* file, int flags) {
    JournalFile* journal = journalOf(file);
    const int synced =
        (flags & SQLITE_SYNC_DATAONLY) ? ::fdatasync(journal->fd) : ::fsync(journal->fd);
    if (synced != 0)
        return SQLITE_IOERR_FSYNC;
    if (journal->syncFolder) {
        // As the library's own layer does, a folder that cannot be synced is no failure.
        Descriptor folder(
            ::open(QFile::encodeName(QFileInfo(QFile::decodeName(journal->name)).absolutePath())
                       .constData(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() >= 0)
            ::fsync(folder.get());
        journal->syncFolder = false;
    }
    return SQLITE_OK;
}

int journalSize(sqlite3_file* file, sqlite3_int64* size) {
    struct stat info {};
    if (::fstat(journalOf(file)->fd, &info) != 0)
        return SQLITE_IOERR_FSTAT;
    *size = info.st_size;
    return SQLITE_OK;
}

// A journal takes no locks: the library locks the file it belongs to.
int noLock(sqlite3_file*, int) {
    return SQLITE_OK;
}

int nothingReserved(sqlite3_file*, int* reserved) {
    *reserved = 0;
    return SQLITE_OK;
}

int noControl(sqlite3_file*, int, void*) {
    return SQLITE_NOTFOUND;
}

int sectorSize(sqlite3_file*) {
    return 4096;
}

int noCharacteristics(sqlite3_file*) {
    return 0;
}

const sqlite3_io_methods journalMethods = {
    1,
    closeJournal,
    readJournal,
    writeJournal,
    truncateJournal,
    syncJournal,
    journalSize,
    noLock,
    noLock,
    nothingReserved,
    noControl,
    sectorSize,
    noCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// ---- Judging a journal where the library opens it.

// The file a journal belongs to, as the library has it open.
struct Database {
    QString path;
    sqlite3_file* handle = nullptr;
    struct stat info {};
    QByteArray salt;
};

// The file the library has open for `journalName`, with its status and salt; false when the
// path no longer names that file (moved or replaced while open) or it cannot be read.
bool findDatabase(const char* journalName, Database& out) {
    out.path = QFile::decodeName(sqlite3_filename_database(journalName));
    out.handle = sqlite3_database_file_object(journalName);
    const QByteArray name = QFile::encodeName(out.path);
    int moved = 1;
    struct stat again {};
    if (!out.handle || ::stat(name.constData(), &out.info) != 0 ||
        out.handle->pMethods->xFileControl(out.handle, SQLITE_FCNTL_HAS_MOVED, &moved) !=
            SQLITE_OK ||
        moved || ::stat(name.constData(), &again) != 0 || again.st_dev != out.info.st_dev ||
        again.st_ino != out.info.st_ino)
        return false;
    out.salt.resize(RollbackJournal::SaltBytes);
    const int read =
        out.handle->pMethods->xRead(out.handle, out.salt.data(), int(out.salt.size()), 0);
    return read == SQLITE_OK || read == SQLITE_IOERR_SHORT_READ;
}

Verdict replacedWhileOpen() {
    return refusal(Verdict::Refusal::OtherFile,
                   QStringLiteral("its path no longer names the file that is open"));
}

// Copies the file and the journal before the library plays it, where a watch asks for them.
// The copies are a net, never a gate: where they cannot be taken, what was written of them goes
// and the library plays the journal all the same, as it would without them.
void copyBeforeRollback(const Database& database, int journal, const struct stat& journalInfo) {
    std::unique_ptr<DatabaseFiles::Copies>* slot = RollbackCopies::slotFor(database.handle);
    sqlite3_int64 size = 0;
    if (!slot || database.handle->pMethods->xFileSize(database.handle, &size) != SQLITE_OK)
        return;
    sqlite3_file* handle = database.handle;
    const auto readFile = [handle](char* into, qint64 length, qint64 offset) {
        return handle->pMethods->xRead(handle, into, int(length), offset) == SQLITE_OK;
    };
    auto copies = std::make_unique<DatabaseFiles::Copies>(database.path, database.info.st_dev,
                                                          database.info.st_ino, size, readFile,
                                                          journal, journalInfo);
    if (copies->isValid())
        *slot = std::move(copies);
}

// The library opens a journal it found hot to play it, holding the file's exclusive lock.
int openToPlay(const char* name, int& fd) {
    const QString path = QFile::decodeName(name);
    fd = LinkRule::openWithoutLinks(name, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? SQLITE_CANTOPEN : refuse(openFailed(path));
    Database database;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return refuse(openFailed(path));
    if (!findDatabase(name, database))
        return refuse(replacedWhileOpen());
    const Verdict verdict =
        DatabaseFiles::judgeJournal(fd, info, database.path, database.info, database.salt);
    if (verdict.kind == Verdict::Refused)
        return refuse(verdict);
    if (verdict.kind == Verdict::OwnJournal) {
        copyBeforeRollback(database, fd, info);
        ++played;
    }
    return SQLITE_OK;
}

// The library begins a journal for a write, holding the file's reserved lock. One made here
// takes the file's mode (and, as root, its owner), as the library's own layer gives it.
int openToWrite(const char* name, int& fd, bool& made) {
    const QString path = QFile::decodeName(name);
    Database database;
    if (!findDatabase(name, database))
        return refuse(replacedWhileOpen());
    fd = LinkRule::openWithoutLinks(name, O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC,
                                    database.info.st_mode & 0777);
    if (fd >= 0) {
        made = true;
        // Neither is needed for the write, so neither can fail it.
        [[maybe_unused]] const int moded = ::fchmod(fd, database.info.st_mode & 0777);
        [[maybe_unused]] const int owned =
            ::geteuid() == 0 ? ::fchown(fd, database.info.st_uid, database.info.st_gid) : 0;
        return SQLITE_OK;
    }
    if (errno != EEXIST)
        return SQLITE_CANTOPEN;
    // Left by a write whose journal was not deleted, or placed there since the library looked.
    fd = LinkRule::openWithoutLinks(name, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return refuse(openFailed(path));
    const Verdict verdict =
        DatabaseFiles::judgeJournal(fd, info, database.path, database.info, database.salt);
    if (verdict.kind == Verdict::Refused)
        return refuse(verdict);
    if (verdict.kind == Verdict::OwnJournal)
        return refuse(refusal(Verdict::Refusal::InTheWay,
                              QStringLiteral("a journal stands where a new one is to be "
                                             "written")));
    return SQLITE_OK;
}

// The library only looks whether a journal is hot: its first byte.
int openToLook(const char* name, int& fd) {
    fd = LinkRule::openWithoutLinks(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    // Taken for hot, such a journal is judged when the library opens it to play it.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return SQLITE_CANTOPEN;
    return SQLITE_OK;
}

int openJournal(const char* name, sqlite3_file* file, int flags, int* outFlags) {
    int fd = -1;
    bool made = false;
    int result = SQLITE_CANTOPEN;
    if (name) {
        if (!(flags & SQLITE_OPEN_READWRITE))
            result = openToLook(name, fd);
        else if (flags & SQLITE_OPEN_CREATE)
            result = openToWrite(name, fd, made);
        else
            result = openToPlay(name, fd);
    }
    if (result != SQLITE_OK) {
        if (fd >= 0)
            ::close(fd);
        return result;
    }
    JournalFile* journal = journalOf(file);
    journal->file.pMethods = &journalMethods;
    journal->fd = fd;
    journal->syncFolder = made;
    journal->name = name;
    if (outFlags)
        *outFlags = flags;
    return SQLITE_OK;
}

// ---- A connection's own file.

// The default layer opens every file through this. A connection's own file is opened so that
// nothing at its name can hold the caller, and only where it is a plain file: whatever the checks
// before saw, a pipe, socket or device may have taken its name since. Its path has no link left
// (resolvedName), so a link that came since, anywhere on it, is not followed either.
int openCarefully(const char* path, int flags, int mode) {
    if (!openingOwnFile)
        return systemOpen(path, flags, mode);
    const int fd = LinkRule::openWithoutLinks(path, flags | O_NONBLOCK, mode_t(mode));
    struct stat info {};
    if (fd < 0 || (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)))
        return fd;
    ::close(fd);
    // As an open without a reader at a pipe fails; told as what stands there.
    errno = ENXIO;
    refuse(openFailed(QFile::decodeName(path)));
    return -1;
}

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    // Tells the library there is nothing to close when the open fails.
    file->pMethods = nullptr;
    if (flags & SQLITE_OPEN_WAL)
        return SQLITE_CANTOPEN;
    if (flags & SQLITE_OPEN_MAIN_JOURNAL)
        return openJournal(name, file, flags, outFlags);
    openingOwnFile = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const int result = base->xOpen(base, name, file, flags, outFlags);
    openingOwnFile = false;
    return result;
}

// The library asks for the full path of a connection's file once, at the open, and finds its
// journal beside it. Links are resolved here under the kernel's rule for shared sticky folders,
// whatever the machine's setting.
int resolvedName(sqlite3_vfs*, const char* name, int size, char* out) {
    const std::optional<QByteArray> path = LinkRule::resolve(QByteArray(name));
    if (!path)
        return refuse(refusal(Verdict::Refusal::SharedFolderLink,
                              QStringLiteral("the way to it goes through a link another user "
                                             "placed in a folder open to all")));
    if (path->size() >= size)
        return SQLITE_CANTOPEN;
    std::memcpy(out, path->constData(), size_t(path->size()) + 1);
    return SQLITE_OK;
}

} // namespace

const char* name() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        base = sqlite3_vfs_find(nullptr);
        // Everything else is the default layer's, its data included.
        layer = *base;
        layer.pNext = nullptr;
        layer.zName = "pellwick-guarded";
        layer.szOsFile = std::max(base->szOsFile, int(sizeof(JournalFile)));
        layer.xOpen = openFile;
        layer.xFullPathname = resolvedName;
        systemOpen = reinterpret_cast<OpenCall>(base->xGetSystemCall(base, "open"));
        base->xSetSystemCall(base, "open", reinterpret_cast<sqlite3_syscall_ptr>(openCarefully));
        sqlite3_vfs_register(&layer, 0);
    });
    return layer.zName;
}

RollbackCopies::RollbackCopies(sqlite3* connection) : outer(watching) {
    if (sqlite3_file_control(connection, "main", SQLITE_FCNTL_FILE_POINTER, &database) != SQLITE_OK)
        database = nullptr;
    watching = this;
}

RollbackCopies::~RollbackCopies() {
    watching = outer;
}

std::unique_ptr<DatabaseFiles::Copies>* RollbackCopies::slotFor(const sqlite3_file* file) {
    for (RollbackCopies* watch = watching; watch; watch = watch->outer) {
        if (watch->database && watch->database == file)
            return &watch->copies;
    }
    return nullptr;
}

quint64 rollbacksPlayed() {
    return played;
}

std::optional<DatabaseFiles::Verdict> takeRefusal() {
    return std::exchange(lastRefusal, std::nullopt);
}

} // namespace GuardedFiles
