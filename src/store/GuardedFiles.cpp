#include "store/GuardedFiles.h"

#include "store/LinkRule.h"
#include "store/PositionalIo.h"
#include "store/RollbackJournal.h"

#include <QFile>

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

// A connection's own file is the default layer's, with the channel of its connection after it.
qsizetype channelOffset = 0;

Channel*& channelOf(sqlite3_file* file) {
    return *reinterpret_cast<Channel**>(reinterpret_cast<char*>(file) + channelOffset);
}

// The channel of the connection being opened on this thread (Opening).
thread_local Channel* opening = nullptr;
// The name of a connection's own file while the default layer opens it on this thread.
thread_local const char* ownFile = nullptr;

// The default layer's own open(), which it opens every file with.
using OpenCall = int (*)(const char*, int, int);
OpenCall systemOpen = nullptr;

int refuse(Channel* channel, const Verdict& verdict) {
    if (channel)
        channel->refusal = verdict;
    return SQLITE_CANTOPEN;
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
        DatabaseFiles::syncFolderOf(QFile::decodeName(journal->name));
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

// The file a journal belongs to, as the library has it open, and the channel of its connection.
struct Database {
    QByteArray path;
    sqlite3_file* handle = nullptr;
    Channel* channel = nullptr;
    struct stat info {};
    QByteArray salt;
};

// The file the library has open for `journalName` and the channel of its connection, with its
// status and salt; false when the path no longer names the file the library has open (moved or
// replaced while open) or it cannot be read. Nothing here opens the file itself: closing a
// descriptor of it would drop the locks the library holds on it.
bool findDatabase(const char* journalName, Database& out) {
    out.path = sqlite3_filename_database(journalName);
    sqlite3_file* handle = out.handle = sqlite3_database_file_object(journalName);
    out.channel = handle ? channelOf(handle) : nullptr;
    int moved = 1;
    struct stat again {};
    if (!handle || ::stat(out.path.constData(), &out.info) != 0 ||
        handle->pMethods->xFileControl(handle, SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK ||
        moved || ::stat(out.path.constData(), &again) != 0 || again.st_dev != out.info.st_dev ||
        again.st_ino != out.info.st_ino)
        return false;
    out.salt.resize(RollbackJournal::SaltBytes);
    const int read = handle->pMethods->xRead(handle, out.salt.data(), int(out.salt.size()), 0);
    return read == SQLITE_OK || read == SQLITE_IOERR_SHORT_READ;
}

int replacedWhileOpen(Channel* channel) {
    return refuse(channel,
                  DatabaseFiles::refused(Verdict::Refusal::OtherFile,
                                         QStringLiteral("its path no longer names the file that "
                                                        "is open")));
}

Verdict judge(const Database& database, int journal, const struct stat& info) {
    return DatabaseFiles::judgeJournal(journal, info, database.path, database.info, database.salt);
}

// Copies the file and the journal before the library plays it, where the connection asks for
// them. The copies are a net, never a gate: where they cannot be taken, what was written of them
// goes and the library plays the journal all the same, as it would without them.
void copyBeforeRollback(const Database& database, int journal, const struct stat& journalInfo) {
    Channel* channel = database.channel;
    sqlite3_file* handle = database.handle;
    sqlite3_int64 size = 0;
    if (!channel || !channel->copiesWanted ||
        handle->pMethods->xFileSize(handle, &size) != SQLITE_OK)
        return;
    const auto readFile = [handle](char* into, qint64 length, qint64 offset) {
        return handle->pMethods->xRead(handle, into, int(length), offset) == SQLITE_OK;
    };
    auto copies = std::make_unique<RecoveryCopies>(QFile::decodeName(database.path), size, readFile,
                                                   journal, journalInfo.st_size);
    if (copies->isValid())
        channel->copies = std::move(copies);
}

// The library opens a journal it found hot to play it, holding the file's exclusive lock.
int openToPlay(const char* name, int& fd) {
    Database database;
    if (!findDatabase(name, database))
        return replacedWhileOpen(database.channel);
    fd = LinkRule::openWithoutLinks(name, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 && errno == ENOENT)
        return SQLITE_CANTOPEN;
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return refuse(database.channel, DatabaseFiles::openFailed(QFile::decodeName(name)));
    const Verdict verdict = judge(database, fd, info);
    if (verdict.kind == Verdict::Refused)
        return refuse(database.channel, verdict);
    if (verdict.kind == Verdict::OwnJournal) {
        // No recovery of the file runs while the library holds its exclusive lock: what one that
        // was cut off left goes now.
        RecoveryCopies::removeLeftBehind(QFile::decodeName(database.path));
        copyBeforeRollback(database, fd, info);
        if (database.channel)
            ++database.channel->rollbacksPlayed;
    }
    return SQLITE_OK;
}

// The library begins a journal for a write, holding the file's reserved lock. One made here
// takes the file's mode (and, as root, its owner), as the library's own layer gives it.
int openToWrite(const char* name, int& fd, bool& made) {
    Database database;
    if (!findDatabase(name, database))
        return replacedWhileOpen(database.channel);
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
        return refuse(database.channel, DatabaseFiles::openFailed(QFile::decodeName(name)));
    const Verdict verdict = judge(database, fd, info);
    if (verdict.kind == Verdict::Refused)
        return refuse(database.channel, verdict);
    if (verdict.kind == Verdict::OwnJournal)
        return refuse(database.channel,
                      DatabaseFiles::refused(Verdict::Refusal::InTheWay,
                                             QStringLiteral("a journal stands where a new one is "
                                                            "to be written")));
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

// The default layer opens every file through this, and a few others: /dev/null, which it parks
// on a standard descriptor that was closed, passes as it is. A connection's own file is opened so
// that nothing at its name can hold the caller, and only where it is a plain file: whatever the
// checks before saw, a pipe, socket or device may have taken its name since. Its path has no link
// left (resolvedName), so a link that came since, anywhere on it, is not followed either.
int openCarefully(const char* path, int flags, int mode) {
    if (!ownFile || std::strcmp(path, ownFile) != 0)
        return systemOpen(path, flags, mode);
    const int fd = LinkRule::openWithoutLinks(path, flags | O_NONBLOCK, mode_t(mode));
    struct stat info {};
    if (fd < 0 || (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)))
        return fd;
    ::close(fd);
    // As an open without a reader at a pipe fails; told as what stands there.
    errno = ENXIO;
    refuse(opening, DatabaseFiles::notPlainFile(QFile::decodeName(path)));
    return -1;
}

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    // Tells the library there is nothing to close when the open fails.
    file->pMethods = nullptr;
    if (flags & SQLITE_OPEN_WAL) {
        sqlite3_file* database = name ? sqlite3_database_file_object(name) : nullptr;
        return refuse(database ? channelOf(database) : nullptr, DatabaseFiles::writeAheadLog());
    }
    if (flags & SQLITE_OPEN_MAIN_JOURNAL)
        return openJournal(name, file, flags, outFlags);
    const bool own = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    ownFile = own ? name : nullptr;
    const int result = base->xOpen(base, name, file, flags, outFlags);
    ownFile = nullptr;
    if (own && result == SQLITE_OK)
        channelOf(file) = opening;
    return result;
}

// The library asks for the full path of a connection's file once, at the open, and finds its
// journal beside it. Links are resolved here under the kernel's rule for shared sticky folders,
// whatever the machine's setting.
int resolvedName(sqlite3_vfs*, const char* name, int size, char* out) {
    const LinkRule::Resolution resolution = LinkRule::resolve(QByteArray(name));
    if (!resolution.resolved())
        return refuse(opening,
                      DatabaseFiles::unresolved(resolution.failure, QFile::decodeName(name)));
    if (resolution.path.size() >= size)
        return SQLITE_CANTOPEN;
    std::memcpy(out, resolution.path.constData(), size_t(resolution.path.size()) + 1);
    return SQLITE_OK;
}

// The library asks whether a journal or a "-wal" is there before it opens one, and leaves alone
// what it takes for none; asked so, the answer is the checks' own (DatabaseFiles::isThere).
int fileIsThere(sqlite3_vfs*, const char* name, int flags, int* out) {
    if (flags != SQLITE_ACCESS_EXISTS)
        return base->xAccess(base, name, flags, out);
    *out = DatabaseFiles::isThere(QByteArray(name)) ? 1 : 0;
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
        channelOffset = (qsizetype(base->szOsFile) + qsizetype(alignof(Channel*)) - 1) /
                        qsizetype(alignof(Channel*)) * qsizetype(alignof(Channel*));
        layer.szOsFile = int(std::max<qsizetype>(channelOffset + qsizetype(sizeof(Channel*)),
                                                 qsizetype(sizeof(JournalFile))));
        layer.xOpen = openFile;
        layer.xFullPathname = resolvedName;
        layer.xAccess = fileIsThere;
        systemOpen = reinterpret_cast<OpenCall>(base->xGetSystemCall(base, "open"));
        base->xSetSystemCall(base, "open", reinterpret_cast<sqlite3_syscall_ptr>(openCarefully));
        sqlite3_vfs_register(&layer, 0);
    });
    return layer.zName;
}

Opening::Opening(Channel* channel) : outer(std::exchange(opening, channel)) {}

Opening::~Opening() {
    opening = outer;
}

} // namespace GuardedFiles
