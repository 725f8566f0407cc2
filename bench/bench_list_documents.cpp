// Opening a 100 000-row document into the Pellmail window and saving it, next to a plain
// program doing the same reads and the same inserts in one transaction through the SQLCipher
// C API. Prints both ratios (target: at most 1.5 each) and the memory the list adds (target:
// at most 40 MB). Run by hand, never by CTest.
#include "BenchSupport.h"

#include "app/MainWindowRegistration.h"
#include "maillist/Window2.h"
#include "store/BuiltInKeys.h"
#include "support/SeamFakes.h"
#include "widgets/ListBox.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

constexpr int Rows = 100000;
constexpr int Rounds = 3;

sqlite3* openPlain(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    const QByteArray key = BuiltInKeys::documentKey();
    sqlite3_key(db, key.constData(), int(key.size()));
    // The format documents are kept in, as the application's own connections set it.
    sqlite3_exec(db, "PRAGMA cipher_log_level = NONE", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA cipher_compatibility = 3", nullptr, nullptr, nullptr);
    return db;
}

// The plain reads: every record's six fields as text.
std::size_t plainRead(const QString& path) {
    sqlite3* db = openPlain(path);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT eAddress,x1,x2,x3,x4,x5 FROM Email", -1, &query, nullptr);
    std::vector<std::array<std::string, 6>> records;
    while (sqlite3_step(query) == SQLITE_ROW) {
        std::array<std::string, 6> fields;
        for (int i = 0; i < 6; ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, i));
            fields[i] = text ? text : "";
        }
        records.push_back(std::move(fields));
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return records.size();
}

// The plain save: the same statements in one transaction.
void plainSave(const QString& path, const std::vector<std::string>& addresses) {
    sqlite3* db = openPlain(path);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "create table if not exists Email (eAddress Text, x1 Text,x2 Text, x3 Text, x4 "
                 "Text, x5 Text)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "create table if not exists URLs (URL Text, x1 Text,x2 Text, x3 Text, x4 Text, x5 "
                 "Text)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "DELETE FROM Email", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Email (eAddress,x1,x2,x3,x4,x5) VALUES (?1,'','','','','')",
                       -1, &insert, nullptr);
    for (const std::string& address : addresses) {
        sqlite3_bind_text(insert, 1, address.data(), int(address.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

template <typename F> qint64 bestOf(F&& work) {
    qint64 best = -1;
    for (int i = 0; i < Rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        const qint64 ns = clock.nsecsElapsed();
        best = best < 0 ? ns : std::min(best, ns);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    BenchApp bench(argc, argv);
    QTextStream out(stdout);
    RecordingMessages messages;
    ScriptedFileDialogs dialogs;
    RegisterMainWindows();
    Window2* window = Window2::instance();
    window->show();
    QCoreApplication::processEvents();

    std::vector<std::string> addresses;
    addresses.reserve(Rows);
    for (int i = 0; i < Rows; ++i)
        addresses.push_back("someone." + std::to_string(i) + "@example" + std::to_string(i % 97) +
                            ".test");
    const QString path = bench.home.filePath(QStringLiteral("list.pwk"));
    plainSave(path, addresses);

    // The window's first open, for the memory the list adds.
    dialogs.nextAnswer = path;
    const long before = statusKb("VmRSS");
    resetPeak();
    window->_FileOpen_Action();
    QCoreApplication::processEvents();
    const long peak = statusKb("VmHWM");
    const long after = statusKb("VmRSS");
    if (window->ListboxA1->ListCount() != Rows || !messages.texts.isEmpty()) {
        out << "the window did not open the document\n";
        return 1;
    }

    const qint64 plainReadNs = bestOf([&] { plainRead(path); });
    const qint64 windowOpenNs = bestOf([&] {
        window->_FileOpen_Action();
        QCoreApplication::processEvents();
    });
    const qint64 plainSaveNs = bestOf([&] { plainSave(path, addresses); });
    window->FItemA1 = path;
    const qint64 windowSaveNs = bestOf([&] { window->_FileSave_Action(); });
    if (!messages.texts.isEmpty()) {
        out << "the window could not save: " << messages.texts.join(QLatin1Char(' ')) << "\n";
        return 1;
    }

    // Ten rows of a megabyte each: opening, painting and resizing stay short.
    const QString longPath = bench.home.filePath(QStringLiteral("long.pwk"));
    plainSave(longPath, std::vector<std::string>(10, std::string(1 << 20, 'a')));
    dialogs.nextAnswer = longPath;
    QElapsedTimer longClock;
    longClock.start();
    window->_FileOpen_Action();
    window->ListboxA1->viewport()->repaint();
    const qint64 longOpenNs = longClock.nsecsElapsed();
    longClock.restart();
    for (int i = 0; i < 5; ++i) {
        window->resize(window->width() + 40, window->height() + 20);
        QCoreApplication::processEvents();
        window->ListboxA1->viewport()->repaint();
    }
    const qint64 longResizeNs = longClock.nsecsElapsed() / 5;
    if (window->ListboxA1->ListCount() != 10 || !messages.texts.isEmpty()) {
        out << "the window did not open the document of long rows\n";
        return 1;
    }

    const auto ms = [](qint64 ns) { return QString::number(ns / 1e6, 'f', 1); };
    out << "rows: " << Rows << ", best of " << Rounds << "\n";
    out << "open:  window " << ms(windowOpenNs) << " ms, plain " << ms(plainReadNs) << " ms, ratio "
        << QString::number(double(windowOpenNs) / plainReadNs, 'f', 2) << " (target at most 1.5)\n";
    out << "save:  window " << ms(windowSaveNs) << " ms, plain " << ms(plainSaveNs) << " ms, ratio "
        << QString::number(double(windowSaveNs) / plainSaveNs, 'f', 2) << " (target at most 1.5)\n";
    out << "ten rows of 1 MB: open and paint " << ms(longOpenNs) << " ms, one resize "
        << ms(longResizeNs) << " ms\n";
    out << "memory the list adds: " << QString::number((after - before) / 1024.0, 'f', 1)
        << " MB held, " << QString::number((peak - before) / 1024.0, 'f', 1)
        << " MB at the peak (target at most 40 MB)\n";
    return 0;
}
