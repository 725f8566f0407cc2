// What lies beside an encrypted file: a journal is rolled back only into the file it was written
// for, and only when the result holds; anything else beside it, or a journal that cannot be
// judged, leaves the file refused and everything as it was. Each case runs through the three
// ways in: reading a document, saving one, and opening a settings file.
#include "store/BuiltInKeys.h"
#include "store/DatabaseFiles.h"
#include "store/ListDocument.h"
#include "store/SqlDatabase.h"
#include "support/Documents.h"
#include "support/FileSystemStandIns.h"
#include "support/Files.h"
#include "support/ForeignWal.h"
#include "support/LibraryHooks.h"
#include "support/ReadOnlyFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <acl/libacl.h>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sqlite3.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

using Verdict = DatabaseFiles::Verdict;
using Refusal = DatabaseFiles::Verdict::Refusal;

namespace {

QStringList numbered(const QString& prefix, int count) {
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << prefix + QString::number(i) + QStringLiteral("@x.test");
    return texts;
}

// The old list spans many pages, so replacing it rewrites page 1 too.
const QStringList oldList = numbered(QStringLiteral("old"), 300);

quint32 be32(const QByteArray& bytes, qsizetype at) {
    return quint32(quint8(bytes.at(at))) << 24 | quint32(quint8(bytes.at(at + 1))) << 16 |
           quint32(quint8(bytes.at(at + 2))) << 8 | quint32(quint8(bytes.at(at + 3)));
}

// What stands at a path, so that "unchanged" covers pipes, links and folders too. With `untouched`
// a file written back with the same bytes counts as changed.
QByteArray fingerprint(const QString& path, bool untouched) {
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &info) != 0)
        return "missing";
    if (S_ISLNK(info.st_mode))
        return "link to " + QFile::encodeName(QFile::symLinkTarget(path)) + ": " + bytesOf(path);
    if (S_ISFIFO(info.st_mode))
        return "pipe";
    if (S_ISDIR(info.st_mode))
        return "folder";
    const QByteArray changed =
        untouched ? "changed at " + QByteArray::number(qint64(info.st_ctim.tv_sec)) + "." +
                        QByteArray::number(qint64(info.st_ctim.tv_nsec)) + ", "
                  : QByteArray();
    return "file, " + changed + "sha1 " +
           QCryptographicHash::hash(bytesOf(path), QCryptographicHash::Sha1).toHex();
}

// The file and what lies beside it.
QStringList fingerprints(const QString& path, bool untouched) {
    QStringList prints;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        prints << QString::fromLatin1(fingerprint(path + QLatin1String(suffix), untouched));
    return prints;
}

// The first column of Email as a connection with the key reads it, or a note why it cannot.
QStringList addresses(const QString& path, const QByteArray& key) {
    SqlDatabase db;
    if (!db.open(path, key, SqlDatabase::OpenMode::Existing))
        return {QStringLiteral("not opened: ") + db.errorMessage()};
    SqlStatement query = db.prepare(QStringLiteral("SELECT eAddress FROM Email"));
    QStringList texts;
    while (query.step())
        texts << query.columnText(0);
    return texts;
}

// A connection opened before a "-wal" came beside the file, kept as the program keeps it: a
// window its document's read (read, save), the application its settings file (settings).
class Held {
public:
    Held(const QString& path, const QString& entry) : path(path), entry(entry) {
        if (entry == QLatin1String("settings")) {
            if (!settings.open(path, BuiltInKeys::settingsKey(), SqlDatabase::OpenMode::Existing))
                qWarning() << "settings file not opened:" << settings.errorMessage();
        } else {
            window = ListDocument::read(path, ListDocument::emailTable());
        }
    }

    // Goes on with the file as the program does after the "-wal" or the journal came: the window
    // reads the other table through its connection or saves, the application writes a setting.
    // Each is refused, unless the journal is the file's own, which the application's connection
    // rolls back.
    void use(bool refused, Refusal refusal, bool emptied) {
        if (entry == QLatin1String("read")) {
            QCOMPARE(window.status, ListDocument::ReadStatus::Read);
            QCOMPARE(
                ListDocument::read(std::move(window.connection), ListDocument::urlTable()).status,
                ListDocument::ReadStatus::NotReadable);
        } else if (entry == QLatin1String("save")) {
            QCOMPARE(window.status, ListDocument::ReadStatus::Read);
            SqlDatabase connection;
            QCOMPARE(ListDocument::save(path, ListDocument::emailTable(),
                                        {QStringLiteral("saved@x.test")}, connection),
                     ListDocument::SaveStatus::ReadError);
        } else {
            QVERIFY(settings.isOpen());
            // A file cut back to nothing has no table left to write.
            QCOMPARE(settings.exec(QStringLiteral("UPDATE Email SET x1 = 'written'")),
                     !refused && !emptied);
            if (refused && refusal != Refusal::WriteAheadLog)
                QCOMPARE(settings.refusal(), refusal);
        }
    }

private:
    QString path;
    QString entry;
    ListDocument::ReadResult window;
    SqlDatabase settings;
};

// Interrupts a system call that waits longer than `seconds` while it lives, and tells whether
// it had to. The library makes an interrupted open again, so an open of the pipe at `pipe` that
// waits for a writer is given one, kept open while this lives (opened for reading and writing,
// which never waits).
class AlarmAfter {
public:
    explicit AlarmAfter(unsigned seconds, const QByteArray& pipe = {}) {
        qstrncpy(pipeToOpen, pipe.constData(), sizeof pipeToOpen);
        struct sigaction action {};
        action.sa_handler = [](int) {
            rung = 1;
            if (pipeToOpen[0])
                writer = ::open(pipeToOpen, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        };
        // Without SA_RESTART, so that the call waiting returns.
        ::sigaction(SIGALRM, &action, &previous);
        rung = 0;
        ::alarm(seconds);
    }
    ~AlarmAfter() {
        ::alarm(0);
        ::sigaction(SIGALRM, &previous, nullptr);
        if (writer >= 0)
            ::close(writer);
        writer = -1;
    }
    AlarmAfter(const AlarmAfter&) = delete;
    AlarmAfter& operator=(const AlarmAfter&) = delete;
    bool rang() const { return rung != 0; }

private:
    static inline volatile std::sig_atomic_t rung = 0;
    static inline char pipeToOpen[4096] = {};
    static inline volatile int writer = -1;
    struct sigaction previous {};
};

// Whether a case opens through the way in: always, never, or only where nothing is written (the
// library leaves what lies at the journal's name alone until it begins a journal there).
enum class Opens { Always, Never, ForReadingOnly };

// When what lies beside the file comes: before the open, where the checks made before it find
// it; after those checks, before the library's first read; between a save's open and its write;
// or while a connection is held, between two of its transactions (the application's settings
// connection).
enum Timing { BeforeTheOpen = 1, AfterTheChecks = 2, BeforeTheWrite = 4, WhileOpen = 8 };
constexpr int Any = BeforeTheOpen | AfterTheChecks | BeforeTheWrite | WhileOpen;

// Who wrote the journal: this process's user, the file's owner (another user here), a writer
// the file's permissions allow (a document open to all, to its group, or to a user or a group its
// ACL names), a member of the file's group or of a group its ACL names, where only others may
// write it, or anyone else.
enum class Writer {
    ThisUser,
    FileOwner,
    ModeAllows,
    GroupAllows,
    AclNamesUser,
    AclNamesGroup,
    GroupButOthersAllowed,
    AclGroupButOthersAllowed,
    AnyoneElse,
};

struct Case {
    const char* kind;
    Verdict::Kind verdict;
    Refusal refusal;
    Opens opens;
    int timings;
    Writer writer = Writer::ThisUser;
};

const Case cases[] = {
    {"own journal", Verdict::OwnJournal, Refusal::None, Opens::Always, Any},
    {"own journal", Verdict::OwnJournal, Refusal::None, Opens::Always, Any, Writer::FileOwner},
    {"own journal", Verdict::OwnJournal, Refusal::None, Opens::Always, Any, Writer::ModeAllows},
    {"own journal", Verdict::OwnJournal, Refusal::None, Opens::Always, Any, Writer::GroupAllows},
    {"own journal", Verdict::OwnJournal, Refusal::None, Opens::Always, Any, Writer::AclNamesUser},
    {"own journal", Verdict::OwnJournal, Refusal::None, Opens::Always,
     BeforeTheOpen | AfterTheChecks, Writer::AclNamesGroup},
    {"own journal", Verdict::Refused, Refusal::OtherOwner, Opens::Never,
     BeforeTheOpen | AfterTheChecks, Writer::AclGroupButOthersAllowed},
    {"own journal", Verdict::Refused, Refusal::OtherOwner, Opens::Never, Any,
     Writer::GroupButOthersAllowed},
    {"own journal", Verdict::Refused, Refusal::OtherOwner, Opens::Never, Any, Writer::AnyoneElse},
    {"another file's journal", Verdict::Refused, Refusal::OtherFile, Opens::Never, Any},
    // A write that spilled its cache before it changed page 1, as the library leaves it.
    {"a spilled update without page 1", Verdict::OwnJournal, Refusal::None, Opens::Always, Any},
    // A journal that plays no page 1 is only ever of a file as long as it records.
    {"journal without page 1 beside a longer file", Verdict::Refused, Refusal::NoPageOne,
     Opens::Never, Any},
    // A first write cut off: played, it cuts the file back to nothing.
    {"a journal header alone", Verdict::OwnJournal, Refusal::None, Opens::Always, Any},
    {"a journal header alone", Verdict::OwnJournal, Refusal::None, Opens::Always,
     BeforeTheOpen | AfterTheChecks, Writer::FileOwner},
    {"a journal header alone", Verdict::OwnJournal, Refusal::None, Opens::Always,
     BeforeTheOpen | AfterTheChecks, Writer::ModeAllows},
    {"a journal header alone", Verdict::OwnJournal, Refusal::None, Opens::Always,
     BeforeTheOpen | AfterTheChecks, Writer::GroupAllows},
    {"a journal header alone", Verdict::OwnJournal, Refusal::None, Opens::Always,
     BeforeTheOpen | AfterTheChecks, Writer::AclNamesUser},
    {"a journal header alone", Verdict::Refused, Refusal::OtherOwner, Opens::Never,
     BeforeTheOpen | AfterTheChecks, Writer::GroupButOthersAllowed},
    {"a journal header alone", Verdict::Refused, Refusal::OtherOwner, Opens::Never, Any,
     Writer::AnyoneElse},
    {"page 1 past a broken checksum", Verdict::Refused, Refusal::NoPageOne, Opens::Never,
     BeforeTheOpen | AfterTheChecks},
    {"page 1 past another page's broken checksum", Verdict::Refused, Refusal::NoPageOne,
     Opens::Never, BeforeTheOpen | AfterTheChecks},
    // Random bytes, as the library takes them: no journal's header, so nothing to play; it
    // removes them.
    {"not a journal", Verdict::NotAJournal, Refusal::None, Opens::Always, Any},
    {"not a journal", Verdict::Refused, Refusal::OtherOwner, Opens::Never, Any, Writer::AnyoneElse},
    {"a journal's header with impossible sizes", Verdict::Refused, Refusal::JournalUnreadable,
     Opens::Never, BeforeTheOpen | AfterTheChecks},
    {"unfinished journal", Verdict::Clean, Refusal::None, Opens::Always, BeforeTheOpen},
    // Where the library begins its next journal: never written into. Read, it is left alone.
    {"unfinished journal", Verdict::Clean, Refusal::OtherOwner, Opens::ForReadingOnly,
     BeforeTheOpen | BeforeTheWrite | WhileOpen, Writer::AnyoneElse},
    {"unfinished journal with a second name", Verdict::Clean, Refusal::NotPlainFile,
     Opens::ForReadingOnly, BeforeTheOpen | BeforeTheWrite | WhileOpen},
    {"own journal with a second name", Verdict::Refused, Refusal::NotPlainFile, Opens::Never, Any},
    {"pipe -journal", Verdict::Refused, Refusal::NotPlainFile, Opens::Never, Any},
    {"link -journal", Verdict::Refused, Refusal::NotPlainFile, Opens::Never,
     BeforeTheOpen | AfterTheChecks},
    {"folder -journal", Verdict::Refused, Refusal::NotPlainFile, Opens::Never,
     BeforeTheOpen | AfterTheChecks},
    {"pipe -wal", Verdict::Refused, Refusal::WriteAheadLog, Opens::Never, BeforeTheOpen},
    // No file to the library, which never opens it.
    {"empty -wal", Verdict::Clean, Refusal::None, Opens::Always, BeforeTheOpen},
    // Never opened by a file in rollback-journal mode.
    {"link -shm", Verdict::Clean, Refusal::None, Opens::Always, BeforeTheOpen},
    {"own journal, the file not writable", Verdict::Refused, Refusal::NotWritable, Opens::Never,
     BeforeTheOpen},
    // The copies are a net: where they cannot be taken or their folder synced, the journal is
    // played as the library plays it.
    {"own journal, its folder not synced", Verdict::OwnJournal, Refusal::None, Opens::Always,
     BeforeTheOpen | AfterTheChecks},
    {"another database's -wal", Verdict::Refused, Refusal::WriteAheadLog, Opens::Never,
     BeforeTheOpen},
    {"another database's -wal, come while open", Verdict::Refused, Refusal::WriteAheadLog,
     Opens::Never, BeforeTheOpen},
};

const char* writerName(Writer writer) {
    switch (writer) {
    case Writer::ThisUser:
        return "this user";
    case Writer::FileOwner:
        return "the file's owner";
    case Writer::ModeAllows:
        return "a writer the mode allows";
    case Writer::GroupAllows:
        return "a writer the group's bits allow";
    case Writer::AclNamesUser:
        return "a user the file's ACL names";
    case Writer::AclNamesGroup:
        return "a member of a group the file's ACL names";
    case Writer::GroupButOthersAllowed:
        return "a member of a group that may not write where others may";
    case Writer::AclGroupButOthersAllowed:
        return "a member of a group the file's ACL names that may not write where others may";
    case Writer::AnyoneElse:
        return "anyone else";
    }
    return "";
}

const char* timingName(Timing timing) {
    switch (timing) {
    case BeforeTheOpen:
        return "before the open";
    case AfterTheChecks:
        return "after the checks";
    case BeforeTheWrite:
        return "before the write";
    case WhileOpen:
        return "while open";
    }
    return "";
}

// Whether the way in writes the file: a save does, and the application writes a setting through
// the connection it holds.
bool writes(const char* entry, Timing timing) {
    return qstrcmp(entry, "save") == 0 || timing == WhileOpen;
}
bool writes(const QString& entry, Timing timing) {
    return writes(entry.toLatin1().constData(), timing);
}

// A journal whose header was never finished: the library leaves it alone, and the checks pass it.
QByteArray unfinishedJournal() {
    return QByteArray(512, '\0') + QByteArray(2048, 'x');
}

// What a file of random bytes at the journal's name holds: no journal's header, no zero byte
// first, and no journal's magic at the end.
QByteArray randomBytes() {
    QRandomGenerator random(39);
    QByteArray bytes(4096, '\0');
    for (char& byte : bytes)
        byte = char(random.bounded(1, 256));
    return bytes;
}

// A journal's first header with no record (the file had no page before the write), padded to
// `length` bytes.
QByteArray journalHeader(quint32 sectorSize, qsizetype length) {
    QByteArray header = QByteArray::fromHex("d9d505f920a163d7");
    for (const quint32 field : {0u, 0x12345678u, 0u, sectorSize, 1024u})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += char(quint8(field >> shift));
    header.resize(length, '\0');
    return header;
}

// Sets the file's access ACL from its text form; false where the file system keeps none.
bool setAcl(const QString& path, const char* text) {
    acl_t acl = acl_from_text(text);
    const bool set =
        acl && acl_set_file(QFile::encodeName(path).constData(), ACL_TYPE_ACCESS, acl) == 0;
    if (acl)
        acl_free(acl);
    return set;
}

// Another local user: the user id nobody has.
constexpr uid_t OtherUser = 65534;

// What a child started said once it ended, or that it did not end.
QString saidBy(QProcess& child) {
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished(30000);
        return QStringLiteral("did not end");
    }
    return QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
}

// Reads the document's list as a window of another user does (save_document --read, run as
// nobody): how many rows it shows, or "not readable".
QString readAsOtherUser(const QString& path) {
    QProcess child;
    child.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(OtherUser) != 0 || ::setuid(OtherUser) != 0)
            ::_exit(97);
    });
    child.start(QStringLiteral(PELLWICK_BUILD_DIR "/bin/save_document"),
                {QStringLiteral("--read"), path});
    return saidBy(child);
}

// Whether any user may pass through every folder above `path` (as another user must, to reach
// a document below it).
bool othersCanReach(const QString& path) {
    for (QDir folder = QFileInfo(path).dir(); !folder.isRoot(); folder.cdUp()) {
        struct stat info {};
        if (::stat(QFile::encodeName(folder.path()).constData(), &info) != 0 ||
            !(info.st_mode & S_IXOTH))
            return false;
    }
    return true;
}

// A small file system mounted at a folder while it lives, where root may mount one.
class SmallFileSystem {
public:
    SmallFileSystem(const QString& folder, const char* size) : folder(QFile::encodeName(folder)) {
        mounted = ::mount("tmpfs", this->folder.constData(), "tmpfs", 0,
                          (QByteArray("size=") + size).constData()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted)
            ::umount2(folder.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool isMounted() const { return mounted; }

private:
    QByteArray folder;
    bool mounted = false;
};

// Writes a file at `path` until the file system it lies on has no room left.
bool fillUp(const QString& path) {
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(64 * 1024, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(Verdict::Kind)
Q_DECLARE_METATYPE(Refusal)
Q_DECLARE_METATYPE(Timing)
Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(ListDocument::ReadStatus)
Q_DECLARE_METATYPE(ListDocument::SaveStatus)

class TestDatabaseFiles : public QObject {
    Q_OBJECT

private:
    // In the test's own folder, which is cleared also of an immutable flag a dead run left.
    QTemporaryDir dir{QDir(qEnvironmentVariableIsSet("PELLWICK_TEST_FOLDER")
                               ? qEnvironmentVariable("PELLWICK_TEST_FOLDER")
                               : QDir::tempPath())
                          .filePath(QStringLiteral("files-XXXXXX"))};
    int files = 0;

    static QByteArray keyFor(const QString& entry) {
        return entry == QLatin1String("settings") ? BuiltInKeys::settingsKey()
                                                  : BuiltInKeys::documentKey();
    }

    // A file with the old list, and a child killed in the middle of replacing it: the file is
    // left with part of the new rows and the journal that takes them back out.
    void makeInterrupted(const QString& path, const QString& entry,
                         const QStringList& statements = {}) {
        if (statements.isEmpty()) {
            QVERIFY(copyOf(QStringLiteral("interrupted"), path, entry));
            return;
        }
        QVERIFY(craftDocument(path, oldList, std::nullopt, statements, keyFor(entry)));
        QVERIFY(killMidSave(path, keyNameFor(entry)));
    }

    // The files the cases start from, made once for each key and copied to `path` with their
    // journal: made afresh, a file costs key derivations and a write cut off a child process.
    // "document" holds the old list; "interrupted" another one with a save of it cut off
    // (makeInterrupted); "spilled" another one with an update cut off once its cache spilled.
    // Each is a file of its own, with a page 1 of its own.
    QHash<QString, QString> originals;

    bool copyOf(const QString& what, const QString& path, const QString& entry) {
        const QString keyName = keyNameFor(entry);
        QString& original = originals[what + QLatin1Char('/') + keyName];
        if (original.isEmpty()) {
            const QString made = dir.filePath(QStringLiteral("original %1 %2").arg(what, keyName));
            if (!craftDocument(made, oldList, std::nullopt, {}, keyFor(entry)) ||
                (what == QLatin1String("interrupted") && !killMidSave(made, keyName)) ||
                (what == QLatin1String("spilled") &&
                 !killMidWrite(made, {QStringLiteral("--update"), made, keyName})))
                return false;
            original = made;
        }
        const QString journal = QStringLiteral("-journal");
        return QFile::copy(original, path) && (!QFile::exists(original + journal) ||
                                               QFile::copy(original + journal, path + journal));
    }

    static QString keyNameFor(const QString& entry) {
        return entry == QLatin1String("settings") ? QStringLiteral("settings")
                                                  : QStringLiteral("document");
    }

    // Hands the records of the journal's first segment (page number, old image, checksum) to
    // `edit`, with the place of page 1's among them, and writes back what it made of them.
    static bool
    editRecords(const QString& journal,
                const std::function<void(QList<QByteArray>& records, qsizetype one)>& edit) {
        QByteArray bytes = bytesOf(journal);
        const quint32 count = be32(bytes, 8);
        const quint32 sector = be32(bytes, 20);
        const qsizetype recordSize = be32(bytes, 24) + 8;
        QList<QByteArray> records;
        qsizetype one = -1;
        for (quint32 i = 0; i < count; ++i) {
            records << bytes.mid(sector + i * recordSize, recordSize);
            if (be32(records.last(), 0) == 1)
                one = i;
        }
        if (one < 0 || count < 2)
            return false;
        edit(records, one);
        for (quint32 i = 0; i < count; ++i)
            bytes.replace(sector + i * recordSize, recordSize, records.at(i));
        return writeFile(journal, bytes);
    }

    // The pages the journal holds records of, segment after segment.
    static QList<quint32> pagesOf(const QString& journal) {
        const QByteArray bytes = bytesOf(journal);
        QList<quint32> pages;
        const qsizetype sector = bytes.size() < 28 ? 0 : be32(bytes, 20);
        if (sector == 0)
            return pages;
        const qsizetype recordSize = be32(bytes, 24) + 8;
        for (qsizetype at = 0; at + 28 <= bytes.size() && bytes.mid(at, 8) == bytes.left(8);
             at = (at + sector - 1) / sector * sector) {
            const quint32 count = be32(bytes, at + 8);
            at += sector;
            for (quint32 i = 0; i < count && at + recordSize <= bytes.size(); ++i, at += recordSize)
                pages << be32(bytes, at);
        }
        return pages;
    }

    // What the journal's header says the file was long before the write, in bytes.
    static qint64 lengthBefore(const QString& journal) {
        const QByteArray header = bytesOf(journal).left(28);
        return qint64(be32(header, 16)) * be32(header, 24);
    }

    // Reads, saves or opens the file as that way in does. What opens shows the whole old list (a
    // save writes its own); what does not is refused as the way in refuses: before anything is
    // rolled back when judged so, otherwise after.
    // `rows` are those a file that opens shows (none when it was cut back to nothing), `saved`
    // what a save of it comes to.
    void enter(const QString& entry, const QString& path, bool opens,
               Refusal refusal = Refusal::None, const QStringList& rows = oldList,
               ListDocument::SaveStatus saved = ListDocument::SaveStatus::Saved) {
        if (entry == QLatin1String("read")) {
            const ListDocument::ReadResult read =
                ListDocument::read(path, ListDocument::emailTable());
            const ListDocument::ReadStatus shown =
                rows.isEmpty() ? ListDocument::ReadStatus::NoTable : ListDocument::ReadStatus::Read;
            QCOMPARE(read.status, opens ? shown : ListDocument::ReadStatus::NotReadable);
            QStringList shownRows;
            for (const QStringList& record : read.records)
                shownRows << record.value(0);
            QCOMPARE(shownRows, opens ? rows : QStringList());
        } else if (entry == QLatin1String("save")) {
            SqlDatabase connection;
            QCOMPARE(ListDocument::save(path, ListDocument::emailTable(),
                                        {QStringLiteral("saved@x.test")}, connection),
                     opens ? saved : ListDocument::SaveStatus::ReadError);
        } else if (opens) {
            QCOMPARE(addresses(path, keyFor(entry)), rows);
        } else {
            SqlDatabase db;
            QVERIFY(!db.open(path, keyFor(entry), SqlDatabase::OpenMode::Existing));
            QCOMPARE(db.errorCode(), SQLITE_CANTOPEN);
            QCOMPARE(db.refusal(), refusal);
        }
    }

    // Gives the journal beside the file to its writer; false where that takes root. The file's
    // owner is another user here, and the writer the permissions allow one the file is open to.
    static bool giveJournal(const QString& path, Writer writer) {
        const QByteArray file = QFile::encodeName(path);
        const QByteArray journal = QFile::encodeName(path + QStringLiteral("-journal"));
        constexpr uid_t nobody = OtherUser;
        // A user without an entry in the user database: in no group.
        constexpr uid_t stranger = 4242;
        switch (writer) {
        case Writer::ThisUser:
            return true;
        case Writer::FileOwner:
            return ::chown(file.constData(), nobody, nobody) == 0 &&
                   ::chown(journal.constData(), nobody, nobody) == 0;
        case Writer::ModeAllows:
            return ::chmod(file.constData(), 0666) == 0 &&
                   ::chown(journal.constData(), stranger, stranger) == 0;
        case Writer::GroupAllows:
            // Its group is nobody's own; others may not write it.
            return ::chown(file.constData(), 0, OtherUser) == 0 &&
                   ::chmod(file.constData(), 0660) == 0 &&
                   ::chown(journal.constData(), OtherUser, OtherUser) == 0;
        case Writer::AclNamesUser:
            // Its group may not write it: only the entry naming nobody lets nobody write.
            return setAcl(path, "u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--") &&
                   ::chown(journal.constData(), nobody, nobody) == 0;
        case Writer::AclNamesGroup:
            // Neither the file's group nor others may write it: only the entry naming nobody's
            // group lets nobody write.
            return setAcl(path, "u::rw-,g::r--,g:65534:rw-,m::rw-,o::r--") &&
                   ::chown(journal.constData(), nobody, nobody) == 0;
        case Writer::AclGroupButOthersAllowed:
            // The kernel asks the entries of the groups a user is in, never the others'.
            return setAcl(path, "u::rw-,g::r--,g:65534:r--,m::rw-,o::rw-") &&
                   ::chown(journal.constData(), nobody, nobody) == 0;
        case Writer::GroupButOthersAllowed:
            // The kernel asks the group's bits of a member of the group, never the others'.
            return ::chown(file.constData(), 0, OtherUser) == 0 &&
                   ::chmod(file.constData(), 0606) == 0 &&
                   ::chown(journal.constData(), nobody, nobody) == 0;
        case Writer::AnyoneElse:
            return ::chown(journal.constData(), stranger, stranger) == 0;
        }
        return false;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void journalsAndWhatElseLiesBeside_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Verdict::Kind>("verdict");
        QTest::addColumn<Refusal>("refusal");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<Timing>("timing");
        QTest::addColumn<Writer>("writer");
        for (const char* entry : {"read", "save", "settings"}) {
            const bool settings = qstrcmp(entry, "settings") == 0;
            for (const Timing timing : {BeforeTheOpen, AfterTheChecks, BeforeTheWrite, WhileOpen}) {
                // Only a save writes after its open, and only the application holds a connection
                // that writes between transactions.
                if ((timing == BeforeTheWrite && qstrcmp(entry, "save") != 0) ||
                    (timing == WhileOpen && !settings))
                    continue;
                for (const Case& row : cases) {
                    if (!(row.timings & timing))
                        continue;
                    QTest::addRow("%s, %s, %s, by %s", entry, timingName(timing), row.kind,
                                  writerName(row.writer))
                        << QString::fromLatin1(entry) << QString::fromLatin1(row.kind)
                        << row.verdict << row.refusal
                        << (row.opens == Opens::Always ||
                            (row.opens == Opens::ForReadingOnly && !writes(entry, timing)))
                        << timing << row.writer;
                }
            }
        }
    }

    void journalsAndWhatElseLiesBeside() {
        QFETCH(QString, entry);
        QFETCH(QString, kind);
        QFETCH(Verdict::Kind, verdict);
        QFETCH(Refusal, refusal);
        QFETCH(bool, opens);
        QFETCH(Timing, timing);
        QFETCH(Writer, writer);
        const QString path = dir.filePath(QStringLiteral("file%1").arg(++files));
        const QString journal = path + QStringLiteral("-journal");
        const QByteArray key = keyFor(entry);
        std::optional<ReadOnlyFile> readOnly;
        std::optional<Held> held;

        if (kind.startsWith(QLatin1String("unfinished journal"))) {
            // A write stopped before the journal's header was finished (it is written last)
            // never touched the file: the library leaves such a journal alone, and so do we.
            QVERIFY(copyOf(QStringLiteral("document"), path, entry));
            QVERIFY(writeFile(journal, unfinishedJournal()));
        } else if (kind == QLatin1String("a journal header alone")) {
            QVERIFY(copyOf(QStringLiteral("document"), path, entry));
            QVERIFY(writeFile(journal, journalHeader(512, 512)));
        } else if (kind == QLatin1String("not a journal")) {
            QVERIFY(copyOf(QStringLiteral("document"), path, entry));
            QVERIFY(writeFile(journal, randomBytes()));
        } else if (kind == QLatin1String("a journal's header with impossible sizes")) {
            QVERIFY(copyOf(QStringLiteral("document"), path, entry));
            QVERIFY(writeFile(journal, journalHeader(3, 8192)));
        } else if (kind.startsWith(QLatin1String("another database's -wal"))) {
            QVERIFY(copyOf(QStringLiteral("document"), path, entry));
            // A window holds the document it shows, the application its settings files.
            if (kind.endsWith(QLatin1String("while open")))
                held.emplace(path, entry);
            QVERIFY(writeForeignWal(path + QStringLiteral("-wal"), key));
        } else if (kind == QLatin1String("another file's journal")) {
            const QString other = path + QStringLiteral("-other");
            makeInterrupted(other, entry);
            QVERIFY(copyOf(QStringLiteral("document"), path, entry));
            QVERIFY(QFile::rename(other + QStringLiteral("-journal"), journal));
        } else if (kind.endsWith(QLatin1String("-journal")) ||
                   kind.endsWith(QLatin1String("-wal")) || kind.endsWith(QLatin1String("-shm"))) {
            const QString beside = path + kind.mid(kind.indexOf(QLatin1Char('-')));
            const QByteArray name = QFile::encodeName(beside);
            if (kind == QLatin1String("link -journal")) {
                // Behind the link lies the file's own journal, which a plain file would be
                // rolled back from.
                const QString target = path + QStringLiteral("-kept");
                makeInterrupted(path, entry);
                QVERIFY(QFile::rename(journal, target));
                QVERIFY(QFile::link(target, beside));
            } else {
                QVERIFY(copyOf(QStringLiteral("document"), path, entry));
            }
            if (kind.startsWith(QLatin1String("pipe"))) {
                QCOMPARE(::mkfifo(name.constData(), 0600), 0);
            } else if (kind.startsWith(QLatin1String("folder"))) {
                QVERIFY(QDir().mkdir(beside));
            } else if (kind.startsWith(QLatin1String("empty"))) {
                QVERIFY(writeFile(beside, QByteArray()));
            } else if (kind == QLatin1String("link -shm")) {
                const QString target = path + QStringLiteral("-kept");
                QVERIFY(writeFile(target, QByteArray(32768, '\0')));
                QVERIFY(QFile::link(target, beside));
            }
        } else if (kind == QLatin1String("a spilled update without page 1")) {
            QVERIFY(copyOf(QStringLiteral("spilled"), path, entry));
            QCOMPARE(QFileInfo(path).size(), lengthBefore(journal));
            const QList<quint32> pages = pagesOf(journal);
            QVERIFY(!pages.isEmpty() && !pages.contains(1));
        } else {
            makeInterrupted(path, entry);
            if (kind == QLatin1String("own journal, the file not writable")) {
                readOnly.emplace(path);
                if (!readOnly->isReadOnly())
                    QSKIP("the file cannot be made read-only here (chattr +i is not supported)");
            } else if (kind == QLatin1String("journal without page 1 beside a longer file")) {
                // Page 1's image is kept, under a page number the file does not reach.
                QVERIFY(editRecords(journal, [](QList<QByteArray>& records, qsizetype one) {
                    records[one].replace(0, 4, QByteArray::fromHex("00ffff00"));
                }));
            } else if (kind == QLatin1String("page 1 past a broken checksum")) {
                // The library stops playing at a record whose checksum fails, so it would
                // never reach page 1.
                QVERIFY(editRecords(journal, [](QList<QByteArray>& records, qsizetype one) {
                    records[one][records[one].size() - 1] = char(records[one].back() + 1);
                }));
            } else if (kind == QLatin1String("page 1 past another page's broken checksum")) {
                // Another page's record comes first, and does not hold.
                QVERIFY(editRecords(journal, [](QList<QByteArray>& records, qsizetype one) {
                    if (one == 0)
                        records.swapItemsAt(0, 1);
                    records[0][records[0].size() - 1] = char(records[0].back() + 1);
                }));
            }
            // The write grew the file: a journal that plays no page 1 does not fit it.
            QVERIFY(QFileInfo(path).size() != lengthBefore(journal));
        }
        if (QTest::currentTestFailed())
            return;
        if (!giveJournal(path, writer))
            QSKIP("the journal's writer can only be made as root, on a file system with ACLs");
        // A second name of the journal, which must neither be written into nor played.
        const QString secondName = path + QStringLiteral("-second");
        if (kind.endsWith(QLatin1String("with a second name")))
            QCOMPARE(::link(QFile::encodeName(journal).constData(),
                            QFile::encodeName(secondName).constData()),
                     0);
        const QByteArray secondBefore = fingerprint(secondName, false);
        // What is refused, and what the library leaves alone where nothing is written, stays
        // untouched.
        const bool unfinished = kind.startsWith(QLatin1String("unfinished journal"));
        const bool untouched = !opens || (unfinished && !writes(entry, timing));
        const QByteArray fileBefore = fingerprint(path, false);
        QStringList before;
        if (timing == BeforeTheOpen) {
            // Judged up front: a refusal never reaches a rollback, and a rollback is only ever
            // tried with the file's own journal.
            const Verdict judged = DatabaseFiles::inspect(path);
            QCOMPARE(judged.kind, verdict);
            QCOMPARE(judged.refusal, verdict == Verdict::Refused ? refusal : Refusal::None);
            before = fingerprints(path, untouched);
        } else {
            // What the row has at the journal's name waits aside; a journal the checks pass
            // stands there until it comes back.
            const QByteArray aside = QFile::encodeName(path + QStringLiteral("-aside"));
            const QByteArray name = QFile::encodeName(journal);
            QCOMPARE(::rename(name.constData(), aside.constData()), 0);
            QVERIFY(writeFile(journal, unfinishedJournal()));
            QCOMPARE(DatabaseFiles::inspect(path).kind, Verdict::Clean);
            const auto comeBack = [&before, &journal, &path, untouched, aside, name] {
                // A folder cannot take a file's name by renaming.
                if (::rename(aside.constData(), name.constData()) != 0) {
                    QFile::remove(journal);
                    ::rename(aside.constData(), name.constData());
                }
                before = fingerprints(path, untouched);
            };
            if (timing == WhileOpen) {
                held.emplace(path, entry);
                comeBack();
            } else if (timing == BeforeTheWrite) {
                statementStart = "BEGIN IMMEDIATE";
                beforeNextStatement = comeBack;
            } else {
                afterNextKey = comeBack;
            }
        }

        // Played, a header alone cuts the file back to nothing. A save that meets a rollback
        // writes nothing over what it left.
        const bool emptied = kind == QLatin1String("a journal header alone");
        const ListDocument::SaveStatus saved = verdict == Verdict::OwnJournal && opens
                                                   ? ListDocument::SaveStatus::WriteError
                                                   : ListDocument::SaveStatus::Saved;
        foldersCannotSync = kind.endsWith(QLatin1String("folder not synced"));
        if (held)
            held->use(!opens, refusal, emptied);
        else
            enter(entry, path, opens, refusal, emptied ? QStringList() : oldList, saved);
        foldersCannotSync = false;
        // The connections held go too: nothing of the "-wal" is written in as they close.
        held.reset();
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!afterNextKey && !beforeNextStatement, "the journal never came");
        QCOMPARE(fingerprint(secondName, false), secondBefore);

        if (untouched) {
            QCOMPARE(fingerprints(path, untouched), before);
            if (kind.endsWith(QLatin1String("-wal")) || kind.contains(QLatin1String("-wal,"))) {
                // Without it the file reads as it was.
                QVERIFY(QFile::remove(path + QStringLiteral("-wal")));
                QCOMPARE(addresses(path, key), oldList);
            }
            if (!readOnly)
                return;
            // Writable again, the file is rolled back to its last complete contents.
            readOnly.reset();
            enter(entry, path, true, Refusal::None, oldList, ListDocument::SaveStatus::WriteError);
            if (QTest::currentTestFailed())
                return;
        }
        // Rolled back, removed or written since: the journal is gone and the file holds together.
        // A rollback that holds keeps no copies, and leaves none under the names a recovery works
        // under.
        QVERIFY(!QFile::exists(journal));
        const QString name = QFileInfo(path).fileName();
        const QStringList copies = {QLatin1Char('.') + name + QStringLiteral(".recovering"),
                                    QLatin1Char('.') + name + QStringLiteral("-journal.recovering"),
                                    name + QStringLiteral(".before-recovery*"),
                                    name + QStringLiteral("-journal.before-recovery*")};
        QCOMPARE(QDir(dir.path()).entryList(copies, QDir::Hidden | QDir::Files), QStringList());
        // Nothing played: what the file holds was not touched unless a save wrote it.
        if (kind == QLatin1String("not a journal") && !writes(entry, timing))
            QCOMPARE(fingerprint(path, false), fileBefore);
        SqlDatabase db;
        QVERIFY(db.open(path, key, SqlDatabase::OpenMode::Existing));
        SqlStatement check = db.prepare(QStringLiteral("PRAGMA integrity_check"));
        QVERIFY(check.step());
        QCOMPARE(check.columnText(0), QStringLiteral("ok"));
    }

    // A first write cut off before it reached the file leaves an empty file and a journal: the
    // file opens empty (the library drops the journal unplayed), so start-up can make it afresh.
    void journalBesideAnEmptyFileIsDropped() {
        const QString path = dir.filePath(QStringLiteral("empty"));
        const QString other = path + QStringLiteral("-other");
        makeInterrupted(other, QStringLiteral("settings"));
        QVERIFY(writeFile(path, QByteArray()));
        QVERIFY(
            QFile::rename(other + QStringLiteral("-journal"), path + QStringLiteral("-journal")));

        SqlDatabase db;
        QVERIFY(db.open(path, BuiltInKeys::settingsKey(), SqlDatabase::OpenMode::Existing));
        QVERIFY(!db.hasTable(QStringLiteral("Email")));
        QVERIFY(!db.hasError());
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    }

    // Another user recovers a document of theirs after a crash in a shared folder: in one they
    // may write but not list, whose folder cannot be synced, the journal is played as the library
    // plays it. In a sticky folder, a journal they may not remove is not played at every open:
    // the open fails at once, and nothing changes.
    void recoveryByAnotherUser_data() {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("theirs");
        QTest::addColumn<QString>("shown");
        const QString old = QStringLiteral("%1 rows").arg(oldList.size());
        QTest::newRow("a folder written but not listed") << 0333 << true << old;
        QTest::newRow("a drop folder") << 01733 << true << old;
        QTest::newRow("a group's drop folder") << 0730 << true << old;
        QTest::newRow("a sticky folder, the journal this user's")
            << 01777 << false << QStringLiteral("not readable");
    }

    void recoveryByAnotherUser() {
        QFETCH(int, folderMode);
        QFETCH(bool, theirs);
        QFETCH(QString, shown);
        if (::geteuid() != 0)
            QSKIP("another user's steps need root");
        if (!othersCanReach(dir.path()))
            QSKIP("another user cannot reach the test's folder here");
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
        const QString folder = dir.filePath(QStringLiteral("shared%1").arg(++files));
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/list.pwk");
        const QByteArray file = QFile::encodeName(path);
        const QByteArray journal = QFile::encodeName(path + QStringLiteral("-journal"));
        makeInterrupted(path, QStringLiteral("document"));
        if (theirs) {
            QCOMPARE(::chown(file.constData(), OtherUser, OtherUser), 0);
            QCOMPARE(::chown(journal.constData(), OtherUser, OtherUser), 0);
        } else {
            // A document open to all, whose writer crashed; the library gives its journal the
            // document's mode.
            QCOMPARE(::chmod(file.constData(), 0666), 0);
            QCOMPARE(::chmod(journal.constData(), 0666), 0);
        }
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 0, OtherUser), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
        const QStringList before = fingerprints(path, true);

        QCOMPARE(readAsOtherUser(path), shown);
        if (!theirs) {
            QCOMPARE(fingerprints(path, true), before);
            return;
        }
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
        // The copies went with the outcome.
        QCOMPARE(QDir(folder).entryList(QDir::Hidden | QDir::Files),
                 QStringList{QStringLiteral("list.pwk")});
    }

    // No room for the copies: the journal is played all the same, and what was written of them
    // goes. A save that meets the full disk fails and leaves the old rows; the next open shows
    // them, and the next save with room writes.
    void aFullDiskNeverKeepsTheOldRowsFromShowing() {
        const QString folder = dir.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkdir(folder));
        const SmallFileSystem small(folder, "2m");
        if (!small.isMounted())
            QSKIP("a full disk can only be mounted as root");
        const QString path = folder + QStringLiteral("/list.pwk");
        makeInterrupted(path, QStringLiteral("document"));
        QVERIFY(fillUp(folder + QStringLiteral("/filler1")));
        const ListDocument::ReadResult read = ListDocument::read(path, ListDocument::emailTable());
        QCOMPARE(read.status, ListDocument::ReadStatus::Read);
        QCOMPARE(read.records.size(), oldList.size());
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
        QCOMPARE(QDir(folder).entryList({QStringLiteral(".*")}, QDir::Hidden | QDir::Files),
                 QStringList());

        const QStringList newList = numbered(QStringLiteral("new"), 20000);
        QVERIFY(fillUp(folder + QStringLiteral("/filler2")));
        SqlDatabase connection;
        QCOMPARE(ListDocument::save(path, ListDocument::emailTable(), newList, connection),
                 ListDocument::SaveStatus::WriteError);
        QCOMPARE(ListDocument::read(path, ListDocument::emailTable()).records.size(),
                 oldList.size());
        for (const char* filler : {"/filler1", "/filler2"})
            QVERIFY(QFile::remove(folder + QLatin1String(filler)));
        QCOMPARE(ListDocument::save(path, ListDocument::emailTable(), newList, connection),
                 ListDocument::SaveStatus::Saved);
        QCOMPARE(ListDocument::read(path, ListDocument::emailTable()).records.size(),
                 newList.size());
    }

    // A first write of a new document cut off leaves a journal header alone beside pages of the
    // file: the name is saved to again as if new once the journal was rolled back.
    void aFirstWriteCutOffIsSavedAgain() {
        const QString path = dir.filePath(QStringLiteral("new.pwk"));
        QVERIFY(writeFile(path, QByteArray()));
        QVERIFY(killMidSave(path, QStringLiteral("document")));
        QCOMPARE(DatabaseFiles::inspect(path).kind, Verdict::OwnJournal);
        // The save that meets the journal rolls it back and says it wrote nothing; the next
        // writes.
        SqlDatabase connection;
        const QStringList entries = {QStringLiteral("saved@x.test")};
        QCOMPARE(ListDocument::save(path, ListDocument::emailTable(), entries, connection),
                 ListDocument::SaveStatus::WriteError);
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(ListDocument::save(path, ListDocument::emailTable(), entries, connection),
                 ListDocument::SaveStatus::Saved);
        QCOMPARE(ListDocument::read(path, ListDocument::emailTable()).records,
                 QList<QStringList>{{QStringLiteral("saved@x.test")}});
    }

    // The document's own file is opened as carefully as its journal: never through a link the
    // kernel's rule for shared sticky folders would not follow, whatever the machine's setting,
    // and never so that a pipe swapped in after the checks could hold the window.
    void theDocumentsOwnFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<ListDocument::ReadStatus>("read");
        QTest::addColumn<ListDocument::SaveStatus>("saved");
        QTest::newRow("this user's link in a sticky folder")
            << "this user's link" << ListDocument::ReadStatus::Read
            << ListDocument::SaveStatus::Saved;
        QTest::newRow("another user's link in a sticky folder")
            << "another user's link" << ListDocument::ReadStatus::NotReadable
            << ListDocument::SaveStatus::ReadError;
        QTest::newRow("another user's dangling link in a sticky folder")
            << "another user's dangling link" << ListDocument::ReadStatus::NotReadable
            << ListDocument::SaveStatus::WriteError;
        QTest::newRow("a pipe swapped in after the checks")
            << "pipe" << ListDocument::ReadStatus::NotReadable
            << ListDocument::SaveStatus::ReadError;
    }

    void theDocumentsOwnFile() {
        QFETCH(QString, kind);
        QFETCH(ListDocument::ReadStatus, read);
        QFETCH(ListDocument::SaveStatus, saved);
        const QString shared = dir.filePath(QStringLiteral("sticky%1").arg(++files));
        QVERIFY(QDir().mkdir(shared));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const QString name = shared + QStringLiteral("/Untitled.pwk");
        const QString target = dir.filePath(QStringLiteral("Clients%1.pwk").arg(files));
        const QStringList clients = numbered(QStringLiteral("client"), 500);
        if (!kind.contains(QLatin1String("dangling")))
            QVERIFY(craftDocument(target, clients, std::nullopt));
        if (kind.contains(QLatin1String("link"))) {
            QVERIFY(QFile::link(target, name));
            if (kind.startsWith(QLatin1String("another")) &&
                ::lchown(QFile::encodeName(name).constData(), OtherUser, OtherUser) != 0)
                QSKIP("another user's link can only be made as root");
        }
        const QByteArray targetBefore = fingerprint(target, true);
        const QString pipe = shared + QStringLiteral("/pipe");
        // Before each open of the document, a pipe takes its name.
        const auto swapInPipe = [&] {
            if (kind != QLatin1String("pipe"))
                return;
            QFile::remove(name);
            QVERIFY(craftDocument(name, oldList, std::nullopt));
            QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
            beforeNextOpen = [&] {
                ::rename(QFile::encodeName(pipe).constData(), QFile::encodeName(name).constData());
            };
        };

        AlarmAfter bound(20, QFile::encodeName(name));
        swapInPipe();
        QCOMPARE(ListDocument::read(name, ListDocument::emailTable()).status, read);
        swapInPipe();
        SqlDatabase connection;
        const QStringList entries = {QStringLiteral("saved@x.test")};
        QCOMPARE(ListDocument::save(name, ListDocument::emailTable(), entries, connection), saved);
        if (kind == QLatin1String("pipe")) {
            // Refused for what stands there, not for what reading it then gives.
            swapInPipe();
            SqlDatabase db;
            QVERIFY(!db.open(name, BuiltInKeys::documentKey(), SqlDatabase::OpenMode::Existing));
            QCOMPARE(db.refusal(), Refusal::NotPlainFile);
        }
        QVERIFY2(!bound.rang(), "an open held the caller");
        QVERIFY(!beforeNextOpen);
        if (saved == ListDocument::SaveStatus::Saved)
            QCOMPARE(ListDocument::read(target, ListDocument::emailTable()).records.size(), 1);
        else
            QCOMPARE(fingerprint(target, true), targetBefore);
    }

    // A rollback the library played stays played, whatever follows. Where the file does not
    // hold after it (a page damaged before the save that was cut off, a page 1 the journal
    // damaged, or a schema no reader of documents takes), it opens as any such file opens: a
    // document's schema is judged first, then what can be read is shown. What it and its journal
    // held before the rollback is kept beside it under names that say what they are, never over
    // a name that is taken, and the caller is told them: where it cannot be read at all, the
    // message says which copy is the file as it was. Nothing is put back. A pair of copies kept
    // earlier stays a pair, also one whose keeping was cut off between its two names.
    void aRollbackThatDoesNotHoldStaysPlayed_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("shown"); // rows read after the rollback; -1: not readable
        QTest::addColumn<bool>("kept");
        // What lies beside already: the name a copy is kept under, the copies of a recovery that
        // was cut off, which the next recovery removes first, or a pair cut off while it was
        // kept, which the next recovery keeps whole first.
        QTest::addColumn<QString>("beside");
        const int old = int(oldList.size());
        const auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
        row("read, a damaged page") << "read"
                                    << "page" << old << true << "";
        row("read, a damaged page, the name taken") << "read"
                                                    << "page" << old << true << "taken";
        row("read, a damaged page, copies left behind") << "read"
                                                        << "page" << old << true << "left";
        row("read, a damaged page, a pair half kept") << "read"
                                                      << "page" << old << true << "half kept";
        row("save, a damaged page") << "save"
                                    << "page" << old << true << "";
        row("settings, a damaged page") << "settings"
                                        << "page" << old << true << "";
        row("settings, page 1 damaged by the journal") << "settings"
                                                       << "page 1" << -1 << true << "";
        row("read, a refused schema") << "read"
                                      << "schema" << -1 << true << "";
        // A settings file has no schema check: it holds.
        row("settings, a trigger") << "settings"
                                   << "schema" << old << false << "";
    }

    void aRollbackThatDoesNotHoldStaysPlayed() {
        QFETCH(QString, entry);
        QFETCH(QString, damage);
        QFETCH(int, shown);
        QFETCH(bool, kept);
        QFETCH(QString, beside);
        const QString folder = dir.filePath(QStringLiteral("kept%1").arg(++files));
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/list.pwk");
        const QString journal = path + QStringLiteral("-journal");
        const QByteArray key = keyFor(entry);
        const QString keyName = entry == QLatin1String("settings") ? QStringLiteral("settings")
                                                                   : QStringLiteral("document");
        if (damage == QLatin1String("page")) {
            QVERIFY(damagedAndCutOff(path, oldList, keyName));
        } else if (damage == QLatin1String("page 1")) {
            makeInterrupted(path, entry);
            // A byte of page 1's image that its checksum does not count, past its salt.
            QVERIFY(editRecords(journal, [](QList<QByteArray>& records, qsizetype one) {
                records[one][4 + 100] = char(~records[one].at(4 + 100));
            }));
        } else {
            QVERIFY(craftDocument(path, oldList, std::nullopt,
                                  {QStringLiteral("create table Marker (a Text)"),
                                   QStringLiteral("CREATE TRIGGER t AFTER INSERT ON Marker BEGIN "
                                                  "DELETE FROM Marker; END")},
                                  key));
            QVERIFY(killMidSave(path, keyName));
        }
        const QByteArray halfWritten = bytesOf(path);
        const QByteArray journalBefore = bytesOf(journal);
        const QString taken = path + QStringLiteral(".before-recovery");
        if (beside == QLatin1String("taken"))
            QVERIFY(writeFile(taken, "planted"));
        if (beside == QLatin1String("left")) {
            for (const char* name : {"/.list.pwk.recovering", "/.list.pwk-journal.recovering"})
                QVERIFY(writeFile(folder + QLatin1String(name), "left behind"));
        }
        if (beside == QLatin1String("half kept")) {
            QVERIFY(writeFile(taken, "kept earlier"));
            QVERIFY(writeFile(folder + QStringLiteral("/.list.pwk-journal.recovering"),
                              "its journal, kept earlier"));
        }

        QStringList named;
        int rows = -1;
        if (entry == QLatin1String("read")) {
            const ListDocument::ReadResult read =
                ListDocument::read(path, ListDocument::emailTable());
            named = read.keptCopies;
            if (read.status == ListDocument::ReadStatus::Read)
                rows = int(read.records.size());
        } else if (entry == QLatin1String("save")) {
            SqlDatabase connection;
            // A save that meets a rollback writes nothing; the next one writes.
            QCOMPARE(ListDocument::save(path, ListDocument::emailTable(),
                                        {QStringLiteral("saved@x.test")}, connection, &named),
                     ListDocument::SaveStatus::WriteError);
            rows = int(ListDocument::read(path, ListDocument::emailTable()).records.size());
        } else {
            SqlDatabase db;
            const bool opened = db.open(path, key, SqlDatabase::OpenMode::Existing);
            named = db.keptCopies();
            if (!opened)
                QVERIFY2(db.errorMessage().endsWith(
                             QStringLiteral("the file as it was before its journal was rolled "
                                            "back is kept as %1, and that journal as %2")
                                 .arg(named.value(0), named.value(1))),
                         qPrintable(db.errorMessage()));
            SqlStatement count = db.prepare(QStringLiteral("SELECT count(*) FROM Email"));
            if (count.step())
                rows = count.columnText(0).toInt();
        }
        QCOMPARE(rows, shown);
        // Played, not put back: the journal is gone and the file is not what it was.
        QVERIFY(!QFile::exists(journal));
        QVERIFY(bytesOf(path) != halfWritten);
        // Nothing is left under the names a recovery works under.
        QCOMPARE(QDir(folder).entryList({QStringLiteral(".*")}, QDir::Hidden | QDir::Files),
                 QStringList());
        if (!kept) {
            QCOMPARE(named, QStringList());
            return;
        }
        QCOMPARE(named.size(), 2);
        QVERIFY2(named.at(0).startsWith(taken), qPrintable(named.at(0)));
        QVERIFY2(named.at(1).startsWith(journal + QStringLiteral(".before-recovery")),
                 qPrintable(named.at(1)));
        QCOMPARE(bytesOf(named.at(0)), halfWritten);
        QCOMPARE(bytesOf(named.at(1)), journalBefore);
        if (beside == QLatin1String("taken")) {
            QVERIFY(named.at(0) != taken);
            QCOMPARE(bytesOf(taken), QByteArray("planted"));
        }
        if (beside == QLatin1String("half kept")) {
            QVERIFY(named.at(0) != taken);
            QCOMPARE(bytesOf(taken), QByteArray("kept earlier"));
            QCOMPARE(bytesOf(journal + QStringLiteral(".before-recovery")),
                     QByteArray("its journal, kept earlier"));
        }
        if (entry != QLatin1String("save"))
            return;
        // The damage lies where a save of the e-mail list never reads.
        SqlDatabase connection;
        QCOMPARE(ListDocument::save(path, ListDocument::emailTable(),
                                    {QStringLiteral("saved@x.test")}, connection),
                 ListDocument::SaveStatus::Saved);
        QCOMPARE(ListDocument::read(path, ListDocument::emailTable()).records.size(), 1);
    }

    // A journal is played, and what the rollback left judged and its copies dealt with, under
    // the lock the library takes to play it: no other process may write the file meanwhile.
    // python3 tries the lock a writer takes, as the library takes it, while the copies are synced
    // (the library plays the journal right after) and while the result is judged.
    void aRollbackIsPlayedAndJudgedUnderTheLibrarysLock() {
        const QString path = dir.filePath(QStringLiteral("locked%1").arg(++files));
        makeInterrupted(path, QStringLiteral("document"));
        const auto locked = [&path] {
            return QProcess::execute(
                       QStringLiteral("python3"),
                       {QStringLiteral("-c"),
                        QStringLiteral("import fcntl, os, sys\n"
                                       "fd = os.open(sys.argv[1], os.O_RDWR)\n"
                                       "try:\n"
                                       "    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 510, "
                                       "0x40000002)\n"
                                       "except OSError:\n"
                                       "    sys.exit(3)\n"),
                        path}) == 3;
        };
        std::optional<bool> whilePlayed;
        std::optional<bool> whileJudged;
        beforeNextFileSync = [&] { whilePlayed = locked(); };
        SqlDatabase db;
        QVERIFY(db.open(path, BuiltInKeys::documentKey(), SqlDatabase::OpenMode::Existing,
                        std::nullopt, [&](SqlDatabase&) {
                            whileJudged = locked();
                            return true;
                        }));
        QCOMPARE(whilePlayed, std::optional(true));
        QCOMPARE(whileJudged, std::optional(true));
    }

    // What a recovery that was cut off left under its working names goes at the next open that
    // has the library's exclusive lock: a save's (a read has none), or the next recovery's. Only
    // this user's plain files go; a link there is not followed. A pair cut off while it was kept
    // stays: the journal's copy gets its kept name too.
    void copiesACutRecoveryLeftGoAtTheNextExclusiveOpen() {
        const QString folder = dir.filePath(QStringLiteral("left%1").arg(++files));
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/list.pwk");
        const QString fileCopy = folder + QStringLiteral("/.list.pwk.recovering");
        const QString journalCopy = folder + QStringLiteral("/.list.pwk-journal.recovering");
        const QString target = folder + QStringLiteral("/target");
        QVERIFY(craftDocument(path, oldList, std::nullopt));
        QVERIFY(writeFile(target, "kept"));
        const auto leave = [&] {
            QVERIFY(writeFile(fileCopy, "a copy of the file"));
            QFile::remove(journalCopy);
            QVERIFY(QFile::link(target, journalCopy));
        };
        leave();
        QCOMPARE(ListDocument::read(path, ListDocument::emailTable()).records.size(),
                 oldList.size());
        QVERIFY(QFile::exists(fileCopy));
        SqlDatabase connection;
        QCOMPARE(ListDocument::save(path, ListDocument::emailTable(),
                                    {QStringLiteral("saved@x.test")}, connection),
                 ListDocument::SaveStatus::Saved);
        connection.close();
        QVERIFY(!QFile::exists(fileCopy));
        QVERIFY(QFileInfo(journalCopy).isSymLink());
        QCOMPARE(bytesOf(target), QByteArray("kept"));

        const QString keptCopy = path + QStringLiteral(".before-recovery");
        QVERIFY(writeFile(keptCopy, "the file's copy"));
        QVERIFY(QFile::remove(journalCopy));
        QVERIFY(writeFile(journalCopy, "the journal's copy"));
        QCOMPARE(ListDocument::save(path, ListDocument::emailTable(),
                                    {QStringLiteral("saved@x.test")}, connection),
                 ListDocument::SaveStatus::Saved);
        connection.close();
        QVERIFY(!QFile::exists(journalCopy));
        QCOMPARE(bytesOf(keptCopy), QByteArray("the file's copy"));
        QCOMPARE(bytesOf(path + QStringLiteral("-journal.before-recovery")),
                 QByteArray("the journal's copy"));

        // At the next recovery this user's go; another user's stays, and keeps the copies from
        // being taken there: the journal is played without them.
        QVERIFY(killMidSave(path, QStringLiteral("document")));
        QVERIFY(writeFile(fileCopy, "another user's"));
        QFile::remove(journalCopy);
        QVERIFY(writeFile(journalCopy, "this user's"));
        if (::chown(QFile::encodeName(fileCopy).constData(), OtherUser, OtherUser) != 0)
            QSKIP("another user's file can only be made as root");
        QCOMPARE(ListDocument::read(path, ListDocument::emailTable()).records.size(), 1);
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
        QCOMPARE(bytesOf(fileCopy), QByteArray("another user's"));
        QVERIFY(!QFile::exists(journalCopy));
    }

    // Another user's files beside this user's document in a folder open to all: what the library
    // ignores when it reads (an empty journal), never opens in rollback-journal mode (a "-shm"),
    // or takes for no file at all keeps nothing from reading, nor from writing where the library
    // would write. The library asks whether a journal or a "-wal" is there as on a machine that
    // protects links in such folders, whatever this one's setting: another user's link there, a
    // plain file of no bytes, and a link to nothing or to one are no file. A "-wal" that is there
    // is refused, and so is this user's own link to a journal. A save never makes a journal
    // through a link, nor writes through one: it fails, and says which name stands in its way.
    void whatAnotherUserLeavesInASharedFolder_data() {
        QTest::addColumn<QString>("beside");
        QTest::addColumn<Refusal>("refusal");
        QTest::addColumn<ListDocument::SaveStatus>("saved");
        QTest::newRow("an empty journal")
            << "-journal" << Refusal::None << ListDocument::SaveStatus::ReadError;
        QTest::newRow("a folder at the -shm")
            << "-shm" << Refusal::None << ListDocument::SaveStatus::Saved;
        QTest::newRow("an empty -wal")
            << "-wal" << Refusal::None << ListDocument::SaveStatus::Saved;
        QTest::newRow("a -wal with frames")
            << "-wal frames" << Refusal::WriteAheadLog << ListDocument::SaveStatus::ReadError;
        QTest::newRow("a link to nothing at the journal")
            << "-journal link to nothing" << Refusal::None << ListDocument::SaveStatus::ReadError;
        QTest::newRow("a link to an empty file at the journal")
            << "-journal link to an empty file" << Refusal::None
            << ListDocument::SaveStatus::ReadError;
        QTest::newRow("a link to a journal at the journal")
            << "-journal link to a journal" << Refusal::None << ListDocument::SaveStatus::ReadError;
        QTest::newRow("this user's link to a journal at the journal")
            << "-journal own link to a journal" << Refusal::NotPlainFile
            << ListDocument::SaveStatus::ReadError;
    }

    void whatAnotherUserLeavesInASharedFolder() {
        QFETCH(QString, beside);
        QFETCH(Refusal, refusal);
        QFETCH(ListDocument::SaveStatus, saved);
        const QString shared = dir.filePath(QStringLiteral("shared%1").arg(++files));
        QVERIFY(QDir().mkdir(shared));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const QString path = shared + QStringLiteral("/doc.pwk");
        QVERIFY(craftDocument(path, oldList, std::nullopt));
        const QString theirs = path + beside.section(QLatin1Char(' '), 0, 0);
        // What a link points to, which is never made or written through it.
        const QString target = shared + QStringLiteral("/target");
        if (beside == QLatin1String("-shm"))
            QVERIFY(QDir().mkdir(theirs));
        else if (beside.endsWith(QLatin1String("frames")))
            QVERIFY(writeForeignWal(theirs, BuiltInKeys::documentKey()));
        else if (!beside.contains(QLatin1String("link")))
            QVERIFY(writeFile(theirs, QByteArray()));
        else if (beside.endsWith(QLatin1String("an empty file")))
            QVERIFY(writeFile(target, QByteArray()));
        else if (beside.endsWith(QLatin1String("a journal")))
            QVERIFY(writeFile(target, journalHeader(512, 512)));
        if (beside.contains(QLatin1String("link")))
            QVERIFY(QFile::link(target, theirs));
        if (!beside.contains(QLatin1String("own")) &&
            ::lchown(QFile::encodeName(theirs).constData(), OtherUser, OtherUser) != 0)
            QSKIP("another user's file can only be made as root");
        const QByteArray targetBefore = fingerprint(target, true);
        const bool reads = refusal == Refusal::None;
        const ListDocument::ReadResult shown = ListDocument::read(path, ListDocument::emailTable());
        QCOMPARE(shown.status,
                 reads ? ListDocument::ReadStatus::Read : ListDocument::ReadStatus::NotReadable);
        QCOMPARE(shown.records.size(), reads ? oldList.size() : 0);
        SqlDatabase db;
        QCOMPARE(db.open(path, BuiltInKeys::documentKey(), SqlDatabase::OpenMode::Existing), reads);
        QCOMPARE(db.refusal(), refusal);
        if (reads && saved != ListDocument::SaveStatus::Saved) {
            QVERIFY(!db.exec(QStringLiteral("UPDATE Email SET x1 = 'written'")));
            QVERIFY2(db.errorMessage().contains(QLatin1String("doc.pwk-journal")),
                     qPrintable(db.errorMessage()));
        }
        db.close();
        SqlDatabase connection;
        QCOMPARE(ListDocument::save(path, ListDocument::emailTable(),
                                    {QStringLiteral("saved@x.test")}, connection),
                 saved);
        QCOMPARE(fingerprint(target, true), targetBefore);
        if (beside != QLatin1String("-journal"))
            return;
        // The other way round: the other user reads their document beside an empty journal of
        // this user's that they may not read, which the library never opens.
        if (!othersCanReach(dir.path()))
            QSKIP("another user cannot reach the test's folder here");
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
        const QString other = shared + QStringLiteral("/theirs.pwk");
        QVERIFY(craftDocument(other, oldList, std::nullopt));
        QCOMPARE(::chown(QFile::encodeName(other).constData(), OtherUser, OtherUser), 0);
        QVERIFY(writeFile(other + QStringLiteral("-journal"), QByteArray()));
        QVERIFY(QFile::setPermissions(other + QStringLiteral("-journal"),
                                      QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(readAsOtherUser(other), QStringLiteral("%1 rows").arg(oldList.size()));
    }

    // A sandbox that refuses a newer system call with EPERM, as some container and service
    // sandboxes answer a call they do not know (refuse_call sets it up for the child): documents
    // are saved and read, and this user's own journal after a crash is played. A file that
    // refuses a write itself (an immutable one) is refused still.
    void aSandboxThatRefusesANewerCall_data() {
        QTest::addColumn<QString>("call");
        QTest::newRow("openat2") << "openat2";
        QTest::newRow("faccessat2") << "faccessat2";
    }

    void aSandboxThatRefusesANewerCall() {
        QFETCH(QString, call);
        const QString path = dir.filePath(QStringLiteral("sandboxed%1.pwk").arg(++files));
        // The child's exit code and what it said.
        const auto sandboxed = [&call](const QStringList& arguments) {
            QProcess child;
            child.start(QStringLiteral(PELLWICK_BUILD_DIR "/bin/refuse_call"),
                        QStringList{call, QStringLiteral(PELLWICK_BUILD_DIR "/bin/save_document")} +
                            arguments);
            const QString said = saidBy(child);
            return QString::number(child.exitCode()) + QLatin1Char(' ') + said;
        };
        QCOMPARE(sandboxed({path, QStringLiteral("5"), QStringLiteral("new")}),
                 QStringLiteral("0 "));
        QCOMPARE(sandboxed({QStringLiteral("--read"), path}), QStringLiteral("0 5 rows"));
        QVERIFY(killMidSave(path, QStringLiteral("document")));
        QCOMPARE(sandboxed({QStringLiteral("--read"), path}), QStringLiteral("0 5 rows"));
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));

        const ReadOnlyFile readOnly(path);
        if (!readOnly.isReadOnly())
            QSKIP("the file cannot be made read-only here (chattr +i is not supported)");
        const QByteArray before = bytesOf(path);
        QCOMPARE(sandboxed({path, QStringLiteral("3"), QStringLiteral("refused")}),
                 QStringLiteral("1 "));
        QCOMPARE(bytesOf(path), before);
    }

    // Where the way to a file cannot be resolved, the refusal says what happened.
    void linkFailuresSayWhatHappened_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<Refusal>("refusal");
        QTest::addColumn<QString>("told");
        QTest::newRow("another user's link in a sticky folder")
            << "sticky" << Refusal::SharedFolderLink
            << "goes through a link another user placed in a folder open to all";
        QTest::newRow("links in a loop")
            << "loop" << Refusal::UnresolvedPath << "the links on the way to list.pwk lead round";
        QTest::newRow("a working folder that is gone")
            << "gone" << Refusal::UnresolvedPath
            << "the folder list.pwk is looked for from is gone";
    }

    void linkFailuresSayWhatHappened() {
        QFETCH(QString, way);
        QFETCH(Refusal, refusal);
        QFETCH(QString, told);
        const QString folder = dir.filePath(QStringLiteral("way%1").arg(++files));
        QVERIFY(QDir().mkdir(folder));
        QString path = folder + QStringLiteral("/list.pwk");
        const QString here = QDir::currentPath();
        if (way == QLatin1String("sticky")) {
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
            QVERIFY(craftDocument(dir.filePath(QStringLiteral("target%1").arg(files)), oldList,
                                  std::nullopt));
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("target%1").arg(files)), path));
            if (::lchown(QFile::encodeName(path).constData(), OtherUser, OtherUser) != 0)
                QSKIP("another user's link can only be made as root");
        } else if (way == QLatin1String("loop")) {
            QVERIFY(QFile::link(path, folder + QStringLiteral("/other.pwk")));
            QVERIFY(QFile::link(folder + QStringLiteral("/other.pwk"), path));
        } else {
            QVERIFY(QDir::setCurrent(folder));
            QVERIFY(QDir().rmdir(folder));
            path = QStringLiteral("list.pwk");
        }
        SqlDatabase db;
        const bool opened =
            db.open(path, BuiltInKeys::documentKey(), SqlDatabase::OpenMode::Existing);
        QDir::setCurrent(here);
        QVERIFY(!opened);
        QCOMPARE(db.refusal(), refusal);
        QVERIFY2(db.errorMessage().contains(told), qPrintable(db.errorMessage()));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseFiles)
#include "test_database_files.moc"
