// Handing a document of 100 000 e-mail addresses to the Pellmail window, from reading the
// file to the filled list, next to the floor: a plain program reading the same document's
// records through the SQLCipher C API. Bench::Rounds alternate the two, each from emptied lists;
// prints the ratio of their middle-half means (target: at most 1.5, as for opening a document in
// the window itself). The list must then hold the rows written, in order. Run by hand, never
// by CTest.

#include "BenchSupport.h"

#include "app/DocumentHandOver.h"
#include "home/Window1.h"
#include "maillist/Window2.h"

#include <QTextStream>

namespace {

// Column 2 holds a Pellmail row's address.
constexpr int EntryColumn = 2;

// The hand-over, timed with the events it leaves behind, and its list checked afterwards.
qint64 handOver(const QString& path, const std::vector<std::string>& addresses,
                BenchReport& report) {
    const qint64 ns = timeNs([&] {
        HandOverDocument(path);
        QCoreApplication::processEvents();
    });
    checkListRows(report, QStringLiteral("hand-over"), Window2::instance()->ListboxA1, EntryColumn,
                  addresses);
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
    checkNoMessages(report, messages);
    if (report.wrongRowCount() > 0) {
        out << "the first hand-over did not fill the list\n";
        return report.finish();
    }

    AlternatingRounds rounds;
    // Every side starts with the lists the hand-over fills emptied, so that a hand-over which
    // does nothing leaves no rows of an earlier round behind.
    rounds.setPrepare([] {
        Window2* window = Window2::instance();
        window->_FileNew_Action();
        window->ListboxA1->viewport()->repaint();
        Window1::instance()->Listbox4->DeleteAllRows();
    });
    const int floor = rounds.addSide([&] {
        std::vector<PlainDocument::Record> records;
        const qint64 ns = timeNs([&] { records = PlainDocument::readEmail(path); });
        PlainDocument::checkEmail(report, QStringLiteral("plain read"), records, addresses);
        return ns;
    });
    const int handOverSide = rounds.addSide([&] { return handOver(path, addresses, report); });
    rounds.run(Bench::Rounds);
    checkNoMessages(report, messages);

    const auto ms = [](double value) { return QString::number(value, 'f', 1); };
    out << "rows: " << Bench::DocumentRows << ", " << Bench::Rounds << " alternating rounds\n";
    report.atMost(QStringLiteral("hand-over %1 ms, plain read %2 ms (means of the middle half of "
                                 "the rounds); ratio")
                      .arg(ms(rounds.middleMeanMs(handOverSide)), ms(rounds.middleMeanMs(floor))),
                  rounds.middleMeanRatio(handOverSide, floor), Bench::DocumentRatio, 2);
    return report.finish();
}
