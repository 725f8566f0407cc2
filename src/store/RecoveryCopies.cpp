/*
 * Copies a file and its journal to hidden names in the file's folder before the journal is played,
 * syncing both so they outlast a crash, and later either renames them to visible kept names or
 * lets them go with the CopyFile objects. The file's copy is made first and the journal's only if
 * that worked, keep() names the file's copy before the journal's, and the destructor releases the
 * journal's first. leftBehind and removeLeftBehind rebuild the same names from the path alone, so
 * a later process can find a pair an earlier one was cut off from.
 */
#include "store/RecoveryCopies.h"

#include "store/CopyFile.h"
#include "store/DatabaseFiles.h"
#include "store/Descriptor.h"
#include "store/LinkRule.h"
#include "store/PositionalIo.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a copy is of: the file, or its journal.
QStringList copiedNames(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // Index 0 is always the file and index 1 its journal; every caller picks by that position.
    return {name, name + QStringLiteral("-journal")};
}

QString temporaryName(const QString& copied) {
    return QLatin1Char('.') + copied + QStringLiteral(".recovering");
}

QString keptName(const QString& copied) {
    return copied + QStringLiteral(".before-recovery");
}

// Copies `size` bytes read through `read` into `to` from its start, then syncs it.
bool copyInto(const RecoveryCopies::FileReader& read, qint64 size, int to) {
    QByteArray chunk;
    for (qint64 at = 0; at < size; at += chunk.size()) {
        // Chunks are at most 1 MiB: for a size of 2621440 bytes, three passes move 1048576,
        // 1048576 and 524288 bytes. A size of zero skips the loop.
        chunk.resize(qsizetype(std::min<qint64>(size - at, 1 << 20)));
        if (!read(chunk.data(), chunk.size(), at) ||
            PositionalIo::writeAt(to, chunk.constData(), chunk.size(), at) != chunk.size())
            return false;
    }
    // The truncate drops anything already longer in the copy past `size`.
    return ::ftruncate(to, off_t(size)) == 0 && ::fsync(to) == 0;
}

} // namespace

RecoveryCopies::RecoveryCopies(const QString& path, qint64 size, const FileReader& readFile,
                               int journal, qint64 journalSize)
    : file(path) {
    const QString folder = QFileInfo(path).absolutePath();
    const QStringList copied = copiedNames(path);
    fileCopy = std::make_unique<CopyFile>(folder, temporaryName(copied.at(0)));
    // Without the file's copy no journal copy is attempted, and valid stays false.
    if (!fileCopy->isOpen())
        return;
    journalCopy = std::make_unique<CopyFile>(folder, temporaryName(copied.at(1)));
    // Only a full read counts, so a journal shorter than journalSize makes the pair not valid.
    const FileReader readJournal = [journal](char* into, qint64 length, qint64 offset) {
        return PositionalIo::readAt(journal, into, length, offset) == length;
    };
    // Synced before the library plays the journal: whatever stops it then, the copies last.
    valid = journalCopy->isOpen() && copyInto(readFile, size, fileCopy->handle()) &&
            copyInto(readJournal, journalSize, journalCopy->handle());
    if (valid)
        DatabaseFiles::syncFolderOf(file);
}

RecoveryCopies::~RecoveryCopies() {
    // Reset explicitly so the journal's copy goes before the file's whatever order the members are
    // declared in.
    journalCopy.reset();
}

QStringList RecoveryCopies::keep() {
    const QStringList copied = copiedNames(file);
    // The file's copy is what the file was; a journal's copy is kept only beside it.
    const QString fileKept = fileCopy->keepAs(keptName(copied.at(0)));
    // The journal's copy is then not kept either and goes with this object.
    if (fileKept.isEmpty())
        return {};
    QStringList kept = {fileKept};
    const QString journalKept = journalCopy->keepAs(keptName(copied.at(1)));
    if (!journalKept.isEmpty())
        kept << journalKept;
    // Syncs the folder so the renames themselves survive a crash.
    DatabaseFiles::syncFolderOf(file);
    return kept;
}

bool RecoveryCopies::leftBehind(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    for (const QString& copied : copiedNames(path)) {
        struct stat info {};
        // lstat, so a link under either hidden name also counts as left behind.
        if (::lstat(QFile::encodeName(folder + temporaryName(copied)).constData(), &info) == 0)
            return true;
    }
    return false;
}

void RecoveryCopies::removeLeftBehind(const QString& path) {
    const Descriptor folder(
        LinkRule::openWithoutLinks(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                                   O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Without the folder opened through no link, nothing is removed or renamed.
    if (folder.get() < 0)
        return;
    const QStringList copied = copiedNames(path);
    const QString fileCopy = temporaryName(copied.at(0));
    const QString journalCopy = temporaryName(copied.at(1));
    struct stat info {};
    // Each call refills `info`, which `own` reads right after calling `there`.
    const auto there = [&](const QString& name) {
        return ::fstatat(folder.get(), QFile::encodeName(name).constData(), &info,
                         AT_SYMLINK_NOFOLLOW) == 0;
    };
    const auto own = [&](const QString& name) {
        return there(name) && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
    };
    if (own(journalCopy) && !there(fileCopy)) {
        // Cut off between the two renames that keep a pair: the file's copy has its kept name.
        CopyFile::rename(folder.get(), QFileInfo(path).absolutePath(), journalCopy,
                         keptName(copied.at(1)));
        DatabaseFiles::syncFolderOf(path);
        return;
    }
    // Anything under these names that is not this user's plain file is left in place.
    for (const QString& name : {fileCopy, journalCopy}) {
        if (own(name))
            ::unlinkat(folder.get(), QFile::encodeName(name).constData(), 0);
    }
}
