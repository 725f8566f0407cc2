// Cost of the asynchronous checks against the floor: a plain C++ loop that runs curl one URL
// after another through QProcess, with the command line a user would type for it (the options
// the checks pass today, written out, not taken from them). Each side asks the loopback server
// for the same URLs, all answering 200:
//   runner       CheckURLStatus once per URL, on one ToolRunner (as a list's batch run does)
//   Home window  one Verify of the URL pane with all the URLs in its text
// Bench::Rounds alternate the three sides. Prints each side's median ratio to the floor (target: at
// most 1.05) and the longest gap between ticks of a 10 ms timer in any of its rounds (target:
// at most 50 ms). A URL without its 200, "no answer" included, fails the benchmark. Run by
// hand (`make bench`), never by CTest.

#include "BenchSupport.h"

#include "checks/UrlStatus.h"
#include "fixtures/HttpFixture.h"
#include "home/Window1.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextStream>

#include <functional>

namespace {
// Enough curl runs a side that the rounds of all three stay within a minute or two on a busy
// machine.
constexpr int Requests = 80;

struct Sides {
    QStringList paths;
    QStringList urls;
    HttpFixture& server;
    BenchReport& report;
    qint64 runnerGapMs = 0;
    qint64 windowGapMs = 0;

    qint64 plainLoop() {
        QList<QStringList> commands;
        for (const QString& url : urls)
            commands << PlainCommands::curl(url);
        QList<ToolOutcome> outcomes;
        const qint64 ns = timeNs([&] { outcomes = runOneByOne(commands, PlainCommands::Bound); });
        for (qsizetype i = 0; i < urls.size(); ++i) {
            const ToolOutcome& outcome = outcomes.at(i);
            if (!outcome.answered || outcome.output.trimmed() != QLatin1String("200"))
                report.rowFailed(QStringLiteral("plain loop: %1 gave \"%2\"")
                                     .arg(urls.at(i), outcome.answered
                                                          ? outcome.output.trimmed()
                                                          : QStringLiteral("no answer")));
        }
        return ns;
    }

    qint64 runner() {
        ToolRunner runner;
        TickGap gap;
        QStringList outputs;
        std::function<void()> askNext = [&] {
            if (outputs.size() == urls.size())
                return;
            CheckURLStatus(runner, urls.at(outputs.size()), [&](const QString& output) {
                outputs << output;
                askNext();
            });
        };
        bool ended = false;
        const qint64 ns = timeNs([&] {
            gap.start();
            askNext();
            ended = runEventsUntil([&] { return outputs.size() == urls.size(); }, Bench::RunBound);
        });
        runnerGapMs = std::max(runnerGapMs, gap.stop());
        if (!ended) {
            runner.cancel();
            report.rowFailed(QStringLiteral("runner: %1 of %2 URLs answered before the bound")
                                 .arg(outputs.size())
                                 .arg(urls.size()));
        }
        for (qsizetype i = 0; i < outputs.size(); ++i) {
            // One line a URL; "URL status:" with nothing after it is no answer.
            const QString expected = urls.at(i) + QStringLiteral(" status: 200\n");
            if (outputs.at(i) != expected)
                report.rowFailed(QStringLiteral("runner: %1 gave \"%2\"")
                                     .arg(urls.at(i), outputs.at(i).trimmed()));
        }
        return ns;
    }

    // The window shows one verdict for its whole text, which a single 200 already gives; that
    // every URL was asked, once and in order, is read from the server's log. A URL asked but
    // not answered would need the server to stall, which with no bound on the whole check
    // shows as time, not as a quick "no answer".
    qint64 homeWindow() {
        Window1* window = Window1::instance();
        window->aAddressField2->setPlainText(urls.join(QLatin1Char('\n')));
        window->LabelB2->clear();
        window->GoButtonB1->setEnabled(true);
        server.clearRequests();
        TickGap gap;
        bool ended = false;
        const qint64 ns = timeNs([&] {
            gap.start();
            window->GoButtonB1->click();
            ended = runEventsUntil([&] { return !window->checkInProgress(); }, Bench::RunBound);
        });
        windowGapMs = std::max(windowGapMs, gap.stop());
        if (!ended)
            report.rowFailed(QStringLiteral("Home window: the check did not end"));
        if (window->LabelB2->text() != QLatin1String("This URL is accessible"))
            report.rowFailed(
                QStringLiteral("Home window: the verdict is \"%1\"").arg(window->LabelB2->text()));
        QStringList expected;
        for (const QString& path : paths)
            expected << QStringLiteral("HEAD ") + path;
        const QStringList asked = server.requests();
        if (asked != expected)
            report.rowFailed(QStringLiteral("Home window: the server was asked %1 times for "
                                            "%2 URLs, or not in their order")
                                 .arg(asked.size())
                                 .arg(urls.size()));
        return ns;
    }
};
} // namespace

int main(int argc, char** argv) {
    BenchApp bench(argc, argv);
    QTextStream out(stdout);
    BenchReport report(out);

    HttpFixture server;
    if (!server.isRunning()) {
        out << "the fixture server did not start\n";
        return 1;
    }
    // Every side asks the server directly, not through it as a proxy.
    server.clearProxy();
    Sides sides{{}, {}, server, report};
    for (int i = 0; i < Requests; ++i) {
        sides.paths << QStringLiteral("/status/200?%1").arg(i);
        sides.urls << server.url(sides.paths.last());
    }

    Window1* window = Window1::instance();
    // No bound on the whole check: on a slow machine the bound would end the check early with
    // "no answer"s for the URLs left, which take no time and would flatter the ratio.
    window->checkBound = std::chrono::milliseconds::max();
    window->show();

    AlternatingRounds rounds;
    const int floor = rounds.addSide([&] { return sides.plainLoop(); });
    const int runner = rounds.addSide([&] { return sides.runner(); });
    const int home = rounds.addSide([&] { return sides.homeWindow(); });
    rounds.run(Bench::Rounds);

    out << Requests << " URLs, " << Bench::Rounds
        << " alternating rounds; floor (plain QProcess loop) "
        << QString::number(rounds.medianMs(floor), 'f', 0) << " ms (median)\n";
    const auto compare = [&](const QString& name, int side, qint64 gapMs) {
        report.atMost(name + QStringLiteral(": %1 ms (median); round ratios %2; ratio")
                                 .arg(rounds.medianMs(side), 0, 'f', 0)
                                 .arg(rounds.ratioQuartiles(side, floor)),
                      rounds.medianRatio(side, floor), Bench::RunRatio, 3);
        report.atMost(name + QStringLiteral(": longest tick gap"), double(gapMs), Bench::TickGapMs,
                      0, QStringLiteral(" ms"));
    };
    compare(QStringLiteral("runner"), runner, sides.runnerGapMs);
    compare(QStringLiteral("Home window"), home, sides.windowGapMs);
    return report.finish();
}
