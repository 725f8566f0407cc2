// Opening a 100 000-row document into the Pellmail window and saving it, next to a plain
// program doing the same reads and the same inserts in one transaction through the SQLCipher
// C API. Bench::Rounds alternate the window and the plain program; prints both median ratios
// (target: at most 1.5 each) and the memory the list adds (target: at most 40 MB). The rows
// read must equal the rows written, on every side. Run by hand, never by CTest.
#include "BenchSupport.h"

#include "app/MainWindowRegistration.h"
#include "maillist/Window2.h"
#include "support/SeamFakes.h"
#include "widgets/ListBox.h"

#include <QTextStream>

namespace {

constexpr double TargetMemoryMb = 40;

// The window's list against the addresses: one row each, in order, in the entry column.
void checkList(BenchReport& report, ListBox* list, const std::vector<std::string>& addresses) {
    if (list->ListCount() != int(addresses.size())) {
        report.rowFailed(QStringLiteral("window open: %1 rows, %2 written")
                             .arg(list->ListCount())
                             .arg(addresses.size()));
        return;
    }
    for (int i = 0; i < list->ListCount(); ++i) {
        const QString address = QString::fromStdString(addresses[std::size_t(i)]);
        if (list->Cell(i, 2) != address)
            report.rowFailed(QStringLiteral("window open: row %1 reads \"%2\", written \"%3\"")
                                 .arg(i)
                                 .arg(list->Cell(i, 2), address));
    }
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

    // The window's first open, for the memory the list adds.
    dialogs.nextAnswer = path;
    const long before = statusKb("VmRSS");
    resetPeak();
    window->_FileOpen_Action();
    QCoreApplication::processEvents();
    const long peak = statusKb("VmHWM");
    const long after = statusKb("VmRSS");
    checkList(report, window->ListboxA1, addresses);
    for (const QString& text : messages.texts)
        report.rowFailed(QStringLiteral("message shown: ") + text);
    if (report.wrongRowCount() > 0) {
        out << "the window did not open the document\n";
        return report.finish();
    }

    AlternatingRounds open;
    const int plainRead = open.addSide([&] {
        std::vector<PlainDocument::Record> records;
        const qint64 ns = timeNs([&] { records = PlainDocument::readEmail(path); });
        PlainDocument::checkEmail(report, QStringLiteral("plain read"), records, addresses);
        return ns;
    });
    const int windowOpen = open.addSide([&] {
        const qint64 ns = timeNs([&] {
            window->_FileOpen_Action();
            QCoreApplication::processEvents();
        });
        checkList(report, window->ListboxA1, addresses);
        return ns;
    });
    open.run(Bench::Rounds);

    // Each save is read back, after its clock has stopped.
    AlternatingRounds save;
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
    for (const QString& text : messages.texts)
        report.rowFailed(QStringLiteral("message shown: ") + text);

    // Ten rows of a megabyte each: opening, painting and resizing stay short.
    const QString longPath = bench.home.filePath(QStringLiteral("long.pwk"));
    PlainDocument::saveEmail(longPath, std::vector<std::string>(10, std::string(1 << 20, 'a')));
    dialogs.nextAnswer = longPath;
    const qint64 longOpenNs = timeNs([&] {
        window->_FileOpen_Action();
        window->ListboxA1->viewport()->repaint();
    });
    const qint64 longResizeNs = timeNs([&] {
                                    for (int i = 0; i < 5; ++i) {
                                        window->resize(window->width() + 40, window->height() + 20);
                                        QCoreApplication::processEvents();
                                        window->ListboxA1->viewport()->repaint();
                                    }
                                }) /
                                5;
    if (window->ListboxA1->ListCount() != 10)
        report.rowFailed(
            QStringLiteral("long rows: %1 rows, 10 written").arg(window->ListboxA1->ListCount()));
    dialogs.nextAnswer = path;

    const auto ms = [](double value) { return QString::number(value, 'f', 1); };
    out << "rows: " << Bench::DocumentRows << ", " << Bench::Rounds << " alternating rounds\n";
    report.atMost(QStringLiteral("open: window %1 ms, plain %2 ms (medians); ratio")
                      .arg(ms(open.medianMs(windowOpen)), ms(open.medianMs(plainRead))),
                  open.medianRatio(windowOpen, plainRead), Bench::DocumentRatio, 2);
    report.atMost(QStringLiteral("save: window %1 ms, plain %2 ms (medians); ratio")
                      .arg(ms(save.medianMs(windowSave)), ms(save.medianMs(plainSave))),
                  save.medianRatio(windowSave, plainSave), Bench::DocumentRatio, 2);
    out << "ten rows of 1 MB: open and paint " << ms(longOpenNs / 1e6) << " ms, one resize "
        << ms(longResizeNs / 1e6) << " ms\n";
    report.atMost(QStringLiteral("memory the list adds: %1 MB held; at the peak")
                      .arg(ms((after - before) / 1024.0)),
                  (peak - before) / 1024.0, TargetMemoryMb, 1, QStringLiteral(" MB"));
    return report.finish();
}
