#pragma once

#include "app/App.h"
#include "app/FileTypes.h"
#include "checks/ToolRunner.h"
#include "store/BuiltInKeys.h"
#include "support/SeamFakes.h"
#include "widgets/ListBox.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the benchmarks share: the alternating rounds each takes, and the targets of its kind.
namespace Bench {
// Rounds of every ratio. On a busy machine a single round's ratio strays: a batch of tool runs
// by several per cent either way, a document's open or save by up to half. Over this many
// rounds the figures of AlternatingRounds stay within a per cent or two of the true ratio for
// the tool runs, and within a few per cent for the documents.
constexpr int Rounds = 31;
// A batch run or a check against the plain loop of the same tool runs.
constexpr double RunRatio = 1.05;
// The longest the event loop may be held while tools run.
constexpr double TickGapMs = 50;
// Opening, saving or handing over a document against the plain C API on the same file.
constexpr double DocumentRatio = 1.5;
constexpr int DocumentRows = 100000;
// Far above any real run: only there so that nothing waits forever.
constexpr std::chrono::minutes RunBound{5};
} // namespace Bench

// The application as the windows expect it, with its settings in a temporary HOME and none
// of the proxy variables the tests clear: the tools reach only the loopback servers.
struct BenchApp {
    QTemporaryDir home;
    std::unique_ptr<App> app;

    BenchApp(int& argc, char** argv) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                 "no_proxy", "NO_PROXY", "ALL_PROXY", "all_proxy"})
            qunsetenv(name);
        FileTypes1::_Initialize();
        FileTypes2::_Initialize();
        app = std::make_unique<App>(argc, argv);
        app->Event_Open();
    }
};

// ---- Rounds, medians and targets

// The middle value (the mean of the middle two for an even count); 0 for none.
inline double median(QList<double> values) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

// The time `work` takes, in nanoseconds.
template <typename Work> qint64 timeNs(Work&& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed();
}

// Times the sides of a comparison in alternating rounds. Each round runs every side once, and
// the order turns by one from round to round, so no side always goes first or always follows
// the same neighbour, and a slow moment of a busy machine falls on every side alike.
//
// Two figures compare a side with its floor. The median over the rounds of the two times'
// ratio in the same round suits work spread over many short steps (tool runs), which a busy
// machine slows on both sides of a round alike. It does not suit one stretch of work on one
// core (a document's open): there the heap the side finds, which the work before it left,
// can make the same work take half again as long, round after round in the same order, so
// that the rounds' ratios split into two camps and the median jumps between them. Each side's
// mean over the middle half of its rounds takes in both camps in their shares, and leaves out
// the rounds a busy machine disturbed most.
class AlternatingRounds {
public:
    // `run` does the side's work once and gives the time of its timed part in nanoseconds; it
    // checks its rows itself, after its clock has stopped. Returns the side's index.
    int addSide(std::function<qint64()> run) {
        sides.append(std::move(run));
        times.append(QList<qint64>());
        return int(sides.size()) - 1;
    }

    // Runs before every side of every round, outside the clocks: the state each side starts
    // from.
    void setPrepare(std::function<void()> work) { prepare = std::move(work); }

    void run(int rounds) {
        for (int round = 0; round < rounds; ++round) {
            for (qsizetype i = 0; i < sides.size(); ++i) {
                const qsizetype side = (round + i) % sides.size();
                if (prepare)
                    prepare();
                times[side].append(sides[side]());
            }
        }
    }

    double medianRatio(int side, int floor) const { return median(roundRatios(side, floor)); }

    // The first and third quartiles of the rounds' ratios: how far a single round strays.
    QString ratioQuartiles(int side, int floor) const {
        QList<double> ratios = roundRatios(side, floor);
        std::sort(ratios.begin(), ratios.end());
        if (ratios.isEmpty())
            return QString();
        const auto at = [&](double q) {
            return ratios.at(qsizetype(q * double(ratios.size() - 1)));
        };
        return QString::number(at(0.25), 'f', 3) + QStringLiteral("-") +
               QString::number(at(0.75), 'f', 3);
    }

    double medianMs(int side) const {
        QList<double> ms;
        for (qint64 ns : times.at(side))
            ms.append(double(ns) / 1e6);
        return median(ms);
    }

    // The mean time of a side's middle half of rounds (the quarter fastest and the quarter
    // slowest left out), in milliseconds.
    double middleMeanMs(int side) const {
        QList<qint64> sorted = times.at(side);
        std::sort(sorted.begin(), sorted.end());
        const qsizetype quarter = sorted.size() / 4;
        const QList<qint64> middle = sorted.mid(quarter, sorted.size() - 2 * quarter);
        if (middle.isEmpty())
            return 0;
        double sum = 0;
        for (qint64 ns : middle)
            sum += double(ns);
        return sum / double(middle.size()) / 1e6;
    }
    double middleMeanRatio(int side, int floor) const {
        return middleMeanMs(side) / std::max(1e-6, middleMeanMs(floor));
    }

private:
    QList<double> roundRatios(int side, int floor) const {
        QList<double> ratios;
        for (qsizetype round = 0; round < times.at(side).size(); ++round)
            ratios.append(double(times.at(side).at(round)) /
                          double(std::max<qint64>(1, times.at(floor).at(round))));
        return ratios;
    }

    std::function<void()> prepare;
    QList<std::function<qint64()>> sides;
    QList<QList<qint64>> times; // per side, one a round
};

// What one benchmark found: the rows that did not come out as expected and the targets it
// measured. A wrong row or a missed target makes the exit code non-zero.
class BenchReport {
public:
    explicit BenchReport(QTextStream& stream) : out(stream) {}

    // A row (or a side's whole result) that did not come out as expected; the first few
    // are printed, all are counted.
    void rowFailed(const QString& what) {
        if (++wrongRows <= PrintedFailures)
            out << "WRONG: " << what << "\n";
    }
    int wrongRowCount() const { return wrongRows; }

    // Prints "<what> <value><unit> (target at most <limit><unit>)", with "MISSED" after it
    // when the value is above the limit.
    void atMost(const QString& what, double value, double limit, int decimals,
                const QString& unit = QString()) {
        const bool met = value <= limit;
        out << what << " " << QString::number(value, 'f', decimals) << unit << " (target at most "
            << QString::number(limit, 'f', decimals) << unit << ")" << (met ? "" : " MISSED")
            << "\n";
        if (!met)
            ++missedTargets;
    }

    // A target whose figure could not be measured: it counts as missed, never as met.
    void notMeasured(const QString& what) {
        out << what << " could not be measured MISSED\n";
        ++missedTargets;
    }

    // Prints the summary and gives the exit code: 0 only when every row was right and every
    // target met.
    int finish() {
        if (wrongRows > 0)
            out << wrongRows << " row check(s) failed\n";
        if (missedTargets > 0)
            out << missedTargets << " target(s) MISSED\n";
        out.flush();
        return wrongRows == 0 && missedTargets == 0 ? 0 : 1;
    }

private:
    static constexpr int PrintedFailures = 10;
    QTextStream& out;
    int wrongRows = 0;
    int missedTargets = 0;
};

// ---- Rows and messages

// Checks a list against the texts written: one row each, in order, each text in `column`.
inline void checkListRows(BenchReport& report, const QString& side, const ListBox* list, int column,
                          const std::vector<std::string>& texts) {
    if (list->ListCount() != int(texts.size())) {
        report.rowFailed(QStringLiteral("%1: %2 rows in the list, %3 written")
                             .arg(side)
                             .arg(list->ListCount())
                             .arg(texts.size()));
        return;
    }
    for (int i = 0; i < list->ListCount(); ++i) {
        const QString text = QString::fromStdString(texts[std::size_t(i)]);
        const QString cell = list->Cell(i, column);
        if (cell != text)
            report.rowFailed(QStringLiteral("%1: row %2 reads \"%3\", written \"%4\"")
                                 .arg(side)
                                 .arg(i)
                                 .arg(cell.left(80), text.left(80)));
    }
}

// The work benchmarked shows no message box: each one shown since the last look is a wrong
// outcome, reported once.
inline void checkNoMessages(BenchReport& report, RecordingMessages& messages) {
    for (const QString& text : std::as_const(messages.texts))
        report.rowFailed(QStringLiteral("message shown: ") + text);
    messages.texts.clear();
}

// Runs the event loop until `done` holds, looking each time the loop is about to wait (no
// timer of its own wakes the loop); false when `bound` ran out first.
inline bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    if (done())
        return true;
    QEventLoop loop;
    const QMetaObject::Connection look = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            if (done())
                loop.quit();
        });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(bound);
    loop.exec();
    QObject::disconnect(look);
    return done();
}

// ---- The plain floors

// The plain tool loop's command lines, written out as a user would type them, with the options
// and the bound the checks use today at their default limit of 30 s a tool (curl's own limits
// inside it). Written here and never built by the checks, so that an option the checks add or
// drop shows in the ratio instead of moving the floor with them.
namespace PlainCommands {
constexpr std::chrono::seconds Bound{30};

inline QStringList typed(const char* words, const QString& last) {
    return QString::fromLatin1(words).split(QLatin1Char(' ')) << last;
}
inline QStringList curl(const QString& url) {
    return typed("curl -q -g -I -s --proto =http,https -o /dev/null --connect-timeout 12.000 "
                 "--max-time 24.000 -w %{http_code} --url",
                 url);
}
inline QStringList whois(const QString& domain) {
    return typed("whois --", domain);
}
inline QStringList nslookup(const QString& domain) {
    return typed("nslookup -type=mx", domain);
}
} // namespace PlainCommands

// Runs each command line (program first) to its end, one after another, as a plain program
// would: QProcess, blocking, nothing else on the way. Each run's output and exit code come
// back as the tool runner reports them; a run that did not start, was cut off at `bound` or
// crashed is no answer.
inline QList<ToolOutcome> runOneByOne(const QList<QStringList>& commands,
                                      std::chrono::milliseconds bound) {
    QList<QByteArray> outputs;
    QList<std::pair<bool, int>> ends;
    outputs.reserve(commands.size());
    ends.reserve(commands.size());
    for (const QStringList& command : commands) {
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(command.first(), command.mid(1));
        const bool finished = process.waitForFinished(int(bound.count()));
        if (!finished)
            process.kill();
        ends.append({finished && process.exitStatus() == QProcess::NormalExit, process.exitCode()});
        outputs.append(process.readAll());
    }
    // Decoded after the loop, so the floor pays only for running the tools.
    QList<ToolOutcome> outcomes;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        ToolOutcome outcome;
        outcome.answered = ends.at(i).first;
        if (outcome.answered) {
            outcome.output = QString::fromLocal8Bit(outputs.at(i));
            outcome.exitCode = ends.at(i).second;
        }
        outcomes.append(outcome);
    }
    return outcomes;
}

// The list document read and written by a plain program through the SQLCipher C API, with
// the document key and SQLCipher 3's file format, as the application's own connections use.
namespace PlainDocument {

// One record's fields as text, those empty at the end left out, as the application's reader
// keeps them. Six strings a record made the floor's time mostly the allocator's, and at times
// slower than the work it is the floor of.
using Record = std::vector<std::string>;

inline sqlite3* open(const QString& path, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    const QByteArray key = BuiltInKeys::documentKey();
    if (sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA cipher_compatibility = 3", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// Every record of the table ("Email" or "URLs", entry column first) in stored order; empty
// when the file does not read.
inline std::vector<Record> read(const QString& path, const char* select) {
    std::vector<Record> records;
    sqlite3* db = open(path, SQLITE_OPEN_READONLY);
    if (!db)
        return records;
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, select, -1, &query, nullptr) == SQLITE_OK) {
        while (sqlite3_step(query) == SQLITE_ROW) {
            Record fields;
            for (int i = 0; i < 6; ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, i));
                if (text && *text) {
                    fields.resize(std::size_t(i));
                    fields.emplace_back(text, std::size_t(sqlite3_column_bytes(query, i)));
                }
            }
            records.push_back(std::move(fields));
        }
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return records;
}

inline std::vector<Record> readEmail(const QString& path) {
    return read(path, "SELECT eAddress,x1,x2,x3,x4,x5 FROM Email");
}

// Runs one statement on the document; false when it failed.
inline bool execute(const QString& path, const char* sql) {
    sqlite3* db = open(path, SQLITE_OPEN_READWRITE);
    if (!db)
        return false;
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Replaces the Email records with one record per address, in one transaction, creating the
// file and both tables when missing; false when any step failed.
inline bool saveEmail(const QString& path, const std::vector<std::string>& addresses) {
    sqlite3* db = open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db)
        return false;
    const auto exec = [db](const char* sql) {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    bool ok = exec("BEGIN") &&
              exec("create table if not exists Email (eAddress Text, x1 Text,x2 Text, x3 Text, "
                   "x4 Text, x5 Text)") &&
              exec("create table if not exists URLs (URL Text, x1 Text,x2 Text, x3 Text, x4 "
                   "Text, x5 Text)") &&
              exec("DELETE FROM Email");
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db,
                                  "INSERT INTO Email (eAddress,x1,x2,x3,x4,x5) VALUES "
                                  "(?1,'','','','','')",
                                  -1, &insert, nullptr) == SQLITE_OK;
    for (std::size_t i = 0; ok && i < addresses.size(); ++i) {
        const std::string& address = addresses[i];
        ok = sqlite3_bind_text(insert, 1, address.data(), int(address.size()), SQLITE_TRANSIENT) ==
                 SQLITE_OK &&
             sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    ok = ok && exec("COMMIT");
    if (!ok)
        exec("ROLLBACK");
    sqlite3_close(db);
    return ok;
}

// Checks records read back against the addresses written: one record per address, in order,
// the address its only field that is not empty.
inline void checkEmail(BenchReport& report, const QString& side, const std::vector<Record>& records,
                       const std::vector<std::string>& addresses) {
    if (records.size() != addresses.size()) {
        report.rowFailed(QStringLiteral("%1: %2 records, %3 written")
                             .arg(side)
                             .arg(records.size())
                             .arg(addresses.size()));
        return;
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& record = records[i];
        if (record.size() != 1 || record[0] != addresses[i])
            report.rowFailed(
                QStringLiteral("%1: record %2 reads \"%3\" in %4 field(s), written "
                               "\"%5\"")
                    .arg(side)
                    .arg(i)
                    .arg(record.empty() ? QString() : QString::fromStdString(record[0]))
                    .arg(record.size())
                    .arg(QString::fromStdString(addresses[i])));
    }
}

} // namespace PlainDocument

// ---- The event loop and memory

// The longest gap between the ticks of a 10 ms timer while it runs: how long the event loop
// was held.
class TickGap {
public:
    TickGap() {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout,
                         [this] { longest = std::max(longest, clock.restart()); });
    }
    void start() {
        longest = 0;
        clock.start();
        timer.start(10);
    }
    // Stops the timer; the longest gap in milliseconds, the time since the last tick included.
    qint64 stop() {
        timer.stop();
        return std::max(longest, clock.elapsed());
    }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 longest = 0;
};

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); nothing when it cannot be
// read.
inline std::optional<long> statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            bool ok = false;
            const long kb = line.mid(prefix.size()).trimmed().split(' ').first().toLong(&ok);
            return ok ? std::optional<long>(kb) : std::nullopt;
        }
    }
    return std::nullopt;
}

// The resident memory in MB, once freed memory has gone back to the system; nothing when it
// cannot be read.
inline std::optional<double> residentMb() {
    malloc_trim(0);
    const std::optional<long> kb = statusKb("VmRSS");
    return kb ? std::optional<double>(double(*kb) / 1024.0) : std::nullopt;
}

// Starts a new peak: VmHWM falls back to the present size. False when the kernel refused.
inline bool resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && clear.write("5", 1) == 1;
}

// What a piece of work added to the resident memory, in MB: still held after it, and at its
// peak.
struct MemoryAdded {
    double heldMb = 0;
    double peakMb = 0;
};

// Runs `work` and measures the memory it adds; nothing when a figure could not be read, the
// peak could not be reset, or the peak does not rise above the start, which work that fills
// a list always does: a figure of 0 then means nothing was measured, not that the work is
// free.
template <typename Work> std::optional<MemoryAdded> memoryAdded(Work&& work) {
    // Freed memory goes back to the system first, so that reusing it cannot hide what the
    // work adds.
    malloc_trim(0);
    const std::optional<long> before = statusKb("VmRSS");
    const bool reset = resetPeak();
    work();
    const std::optional<long> peak = statusKb("VmHWM");
    const std::optional<long> after = statusKb("VmRSS");
    if (!before || !reset || !peak || !after)
        return std::nullopt;
    // The kernel brings the peak up to date only now and then: it is at least what is held.
    const long top = std::max(*peak, *after);
    if (top <= *before)
        return std::nullopt;
    return MemoryAdded{double(*after - *before) / 1024.0, double(top - *before) / 1024.0};
}
