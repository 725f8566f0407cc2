// Opening a 100 000-row document into the Pellmail window and saving it, next to a plain
// program doing the same reads and the same inserts in one transaction through the SQLCipher
// C API; then a document of ten rows of 1 MB each, opened and painted, next to the plain
// program reading it. Bench::Rounds alternate the window and the plain program; each open of
// the window is timed to the list's first paint. Prints the ratios of their middle-half means
// (target: at most 1.5 each), the memory the list adds at the first open (target: at most
// 40 MB) and what the rounds of opening and emptying leave held beyond that (target: at most
// 4 MB); a figure that could not be measured fails. Every open starts from an emptied list, and
// the rows read must equal the rows written, on every side. Run by hand, never by CTest.
#include "BenchSupport.h"

#include "app/MainWindowRegistration.h"
#include "maillist/Window2.h"
#include "support/PaintCounter.h"

#include <QTextStream>

namespace {

constexpr double TargetMemoryMb = 40;
// What the rounds of opening and emptying may leave held, over what the first open held. The
// first open after an emptying sets up about 2.3 MB once (2.25 MB after one round, 2.3 after 31,
// 2.4 after 60); a leak of the rows, 29 MB an open, goes far past this, and so does one of
// 60 KB a cycle over the rounds.
constexpr double TargetGrowthMb = 4;
constexpr int LongRows = 10;
// The list column that holds a Pellmail row's address.
constexpr int EntryColumn = 2;

// The state every side of a round starts from: the window's list emptied and painted empty,
// so that an open which does nothing leaves no rows of an earlier round behind to pass the
// check.
void emptyList(Window2* window) {
    window->_FileNew_Action();
    window->ListboxA1->viewport()->repaint();
}

// Opens the document the file dialog gives and runs the event loop until the list has painted,
// as the user first sees it: the layout the view leaves to its first paint, and whatever else
// the open left to the event loop before it, is part of the open. An open that is never
// painted is a wrong outcome of `side`.
void openAndPaint(Window2* window, BenchReport& report, const QString& side) {
    PaintCounter list;
    window->ListboxA1->viewport()->installEventFilter(&list);
    window->_FileOpen_Action();
    if (!runEventsUntil([&list] { return list.paints > 0; }, std::chrono::seconds(10)))
        report.rowFailed(side + QStringLiteral(": the list was not painted"));
}

} // namespace

int main(int argc, char** argv) {
    BenchApp bench(argc, argv);
    QTextStream out(stdout);
    BenchReport report(out);
    RecordingMessages messages;
    ScriptedFileDialogs dialogs;
    RegisterMainWindows();
    Window2* window = Window2::instance();
    window->show();
    QCoreApplication::processEvents();

    std::vector<std::string> addresses;
    addresses.reserve(Bench::DocumentRows);
    for (int i = 0; i < Bench::DocumentRows; ++i)
        addresses.push_back("someone." + std::to_string(i) + "@example" + std::to_string(i % 97) +
                            ".test");
    const QString path = bench.home.filePath(QStringLiteral("list.pwk"));
    if (!PlainDocument::saveEmail(path, addresses)) {
        out << "the plain program could not write the document\n";
        return 1;
    }

    // The window's first open, into its empty list, for the memory the list adds.
    dialogs.nextAnswer = path;
    const std::optional<MemoryAdded> memory =
        memoryAdded([&] { openAndPaint(window, report, QStringLiteral("window open")); });
    checkListRows(report, QStringLiteral("window open"), window->ListboxA1, EntryColumn, addresses);
    checkNoMessages(report, messages);
    if (report.wrongRowCount() > 0) {
        out << "the window did not open the document\n";
        return report.finish();
    }
    // What the process holds with the document open and painted: the same state after the
    // rounds shows what their opens and emptyings left behind.
    QCoreApplication::processEvents();
    const std::optional<double> heldBeforeRounds = residentMb();

    AlternatingRounds open;
    open.setPrepare([window] { emptyList(window); });
    const int plainRead = open.addSide([&] {
        std::vector<PlainDocument::Record> records;
        const qint64 ns = timeNs([&] { records = PlainDocument::readEmail(path); });
        PlainDocument::checkEmail(report, QStringLiteral("plain read"), records, addresses);
        return ns;
    });
    const int windowOpen = open.addSide([&] {
        const qint64 ns =
            timeNs([&] { openAndPaint(window, report, QStringLiteral("window open")); });
        checkListRows(report, QStringLiteral("window open"), window->ListboxA1, EntryColumn,
                      addresses);
        return ns;
    });
    open.run(Bench::Rounds);

    // Back in the state measured before the rounds, whichever side they ended on; the saves
    // then write the rows the window holds.
    emptyList(window);
    openAndPaint(window, report, QStringLiteral("window open after the rounds"));
    QCoreApplication::processEvents();
    const std::optional<double> heldAfterRounds = residentMb();
    checkListRows(report, QStringLiteral("window open after the rounds"), window->ListboxA1,
                  EntryColumn, addresses);
    // Each save starts from a document whose first record is no longer the first address, so
    // that a save which writes nothing fails its check; each is read back after its clock has
    // stopped.
    AlternatingRounds save;
    save.setPrepare([&] {
        if (!PlainDocument::execute(path, "UPDATE Email SET eAddress = 'stale' WHERE rowid = "
                                          "(SELECT min(rowid) FROM Email)"))
            report.rowFailed(QStringLiteral("the document could not be marked stale"));
    });
    const int plainSave = save.addSide([&] {
        bool saved = false;
        const qint64 ns = timeNs([&] { saved = PlainDocument::saveEmail(path, addresses); });
        if (!saved)
            report.rowFailed(QStringLiteral("plain save: a statement failed"));
        PlainDocument::checkEmail(report, QStringLiteral("plain save"),
                                  PlainDocument::readEmail(path), addresses);
        return ns;
    });
    const int windowSave = save.addSide([&] {
        window->FItemA1 = path;
        const qint64 ns = timeNs([&] { window->_FileSave_Action(); });
        PlainDocument::checkEmail(report, QStringLiteral("window save"),
                                  PlainDocument::readEmail(path), addresses);
        return ns;
    });
    save.run(Bench::Rounds);
    checkNoMessages(report, messages);

    // Ten rows of a megabyte each, each of its own letter so that rows mixed up show.
    std::vector<std::string> longRows;
    for (int i = 0; i < LongRows; ++i)
        longRows.emplace_back(std::size_t(1) << 20, char('a' + i));
    const QString longPath = bench.home.filePath(QStringLiteral("long.pwk"));
    if (!PlainDocument::saveEmail(longPath, longRows)) {
        out << "the plain program could not write the long rows\n";
        return 1;
    }
    PlainDocument::checkEmail(report, QStringLiteral("long rows saved"),
                              PlainDocument::readEmail(longPath), longRows);
    dialogs.nextAnswer = longPath;
    AlternatingRounds longOpen;
    longOpen.setPrepare([window] { emptyList(window); });
    const int plainLongRead = longOpen.addSide([&] {
        std::vector<PlainDocument::Record> records;
        const qint64 ns = timeNs([&] { records = PlainDocument::readEmail(longPath); });
        PlainDocument::checkEmail(report, QStringLiteral("long rows, plain read"), records,
                                  longRows);
        return ns;
    });
    const int windowLongOpen = longOpen.addSide([&] {
        const qint64 ns =
            timeNs([&] { openAndPaint(window, report, QStringLiteral("long rows, window open")); });
        checkListRows(report, QStringLiteral("long rows, window open"), window->ListboxA1,
                      EntryColumn, longRows);
        return ns;
    });
    longOpen.run(Bench::Rounds);
    // Resizing repaints the long rows at new widths; shown, with no floor to hold it to.
    const qint64 longResizeNs = timeNs([&] {
                                    for (int i = 0; i < 5; ++i) {
                                        window->resize(window->width() + 40, window->height() + 20);
                                        QCoreApplication::processEvents();
                                        window->ListboxA1->viewport()->repaint();
                                    }
                                }) /
                                5;
    checkNoMessages(report, messages);

    const auto ms = [](double value) { return QString::number(value, 'f', 1); };
    const auto compare = [&](const QString& name, AlternatingRounds& rounds, int side, int floor,
                             double target) {
        report.atMost(QStringLiteral("%1: window %2 ms, plain %3 ms (means of the middle half of "
                                     "the rounds); ratio")
                          .arg(name, ms(rounds.middleMeanMs(side)), ms(rounds.middleMeanMs(floor))),
                      rounds.middleMeanRatio(side, floor), target, 2);
    };
    out << "rows: " << Bench::DocumentRows << ", " << Bench::Rounds << " alternating rounds\n";
    compare(QStringLiteral("open"), open, windowOpen, plainRead, Bench::DocumentRatio);
    compare(QStringLiteral("save"), save, windowSave, plainSave, Bench::DocumentRatio);
    compare(QStringLiteral("ten rows of 1 MB, open and paint"), longOpen, windowLongOpen,
            plainLongRead, Bench::DocumentRatio);
    out << "ten rows of 1 MB: one resize " << ms(double(longResizeNs) / 1e6) << " ms\n";
    if (memory)
        report.atMost(
            QStringLiteral("memory the list adds: %1 MB held; at the peak").arg(ms(memory->heldMb)),
            memory->peakMb, TargetMemoryMb, 1, QStringLiteral(" MB"));
    else
        report.notMeasured(QStringLiteral("memory the list adds"));
    if (heldBeforeRounds && heldAfterRounds)
        report.atMost(QStringLiteral("memory held after the rounds of opening and emptying, more "
                                     "than before them:"),
                      *heldAfterRounds - *heldBeforeRounds, TargetGrowthMb, 1,
                      QStringLiteral(" MB"));
    else
        report.notMeasured(QStringLiteral("memory held after the rounds of opening and emptying"));
    return report.finish();
}
