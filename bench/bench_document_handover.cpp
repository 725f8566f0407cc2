// Handing a document of 100 000 e-mail addresses to the Pellmail window, from reading the
// file to the filled list, next to the floor: a plain program reading the same document's
// records through the SQLCipher C API. Bench::Rounds alternate the two; prints the median ratio
// (target: at most 1.5, as for opening a document in the window itself). The list must hold
// the rows written, in order. Run by hand, never by CTest.

#include "BenchSupport.h"

#include "app/DocumentHandOver.h"
#include "maillist/Window2.h"
#include "support/SeamFakes.h"
#include "widgets/ListBox.h"

#include <QTextStream>

namespace {

// The hand-over, timed with the events it leaves behind, and its list checked afterwards.
qint64 handOver(const QString& path, const std::vector<std::string>& addresses,
                BenchReport& report) {
    const qint64 ns = timeNs([&] {
        HandOverDocument(path);
        QCoreApplication::processEvents();
    });
    ListBox* list = Window2::instance()->ListboxA1;
    if (list->ListCount() != int(addresses.size())) {
        report.rowFailed(QStringLiteral("hand-over: %1 rows in the list, %2 written")
                             .arg(list->ListCount())
                             .arg(addresses.size()));
        return ns;
    }
    for (int i = 0; i < list->ListCount(); ++i) {
        const QString address = QString::fromStdString(addresses[std::size_t(i)]);
        if (list->Cell(i, 2) != address)
            report.rowFailed(QStringLiteral("hand-over: row %1 reads \"%2\", written \"%3\"")
                                 .arg(i)
                                 .arg(list->Cell(i, 2), address));
    }
    return ns;
}

} // namespace

int main(int argc, char** argv) {
    BenchApp bench(argc, argv);
    QTextStream out(stdout);
    BenchReport report(out);
    RecordingMessages messages;
    bench.app->_MakeDefaultView();

    std::vector<std::string> addresses;
    addresses.reserve(Bench::DocumentRows);
    for (int i = 0; i < Bench::DocumentRows; ++i)
        addresses.push_back("user" + std::to_string(i) + "@example" + std::to_string(i % 97) +
                            ".com");
    const QString path = bench.home.filePath(QStringLiteral("large.pwk"));
    if (!PlainDocument::saveEmail(path, addresses)) {
        out << "cannot write the document\n";
        return 1;
    }

    // A first hand-over builds and shows the Pellmail window; the rounds time only the
    // hand-over itself.
    handOver(path, addresses, report);
    for (const QString& text : messages.texts)
        report.rowFailed(QStringLiteral("message shown: ") + text);
    if (report.wrongRowCount() > 0) {
        out << "the first hand-over did not fill the list\n";
        return report.finish();
    }

    AlternatingRounds rounds;
    const int floor = rounds.addSide([&] {
        std::vector<PlainDocument::Record> records;
        const qint64 ns = timeNs([&] { records = PlainDocument::readEmail(path); });
        PlainDocument::checkEmail(report, QStringLiteral("plain read"), records, addresses);
        return ns;
    });
    const int handOverSide = rounds.addSide([&] { return handOver(path, addresses, report); });
    rounds.run(Bench::Rounds);
    for (const QString& text : messages.texts)
        report.rowFailed(QStringLiteral("message shown: ") + text);

    const auto ms = [](double value) { return QString::number(value, 'f', 1); };
    out << "rows: " << Bench::DocumentRows << ", " << Bench::Rounds << " alternating rounds\n";
    report.atMost(QStringLiteral("hand-over %1 ms, plain read %2 ms (medians); ratio")
                      .arg(ms(rounds.medianMs(handOverSide)), ms(rounds.medianMs(floor))),
                  rounds.medianRatio(handOverSide, floor), Bench::DocumentRatio, 2);
    return report.finish();
}
