// Cost of the asynchronous checks against the floor: a plain C++ loop that runs the same curl
// command lines one after another through QProcess. Each side asks the loopback fixture
// server for 200 URLs:
//   runner       CheckURLStatus once per URL, on one ToolRunner (as a list's batch run does)
//   Home window  one Verify of the URL pane with all 200 URLs in its text
// Prints each side's time against the floor (target: ratio at most 1.05) and the longest gap
// between ticks of a 10 ms timer while it ran (target: at most 50 ms). Run by hand
// (`make bench`), never by CTest.

#include "BenchSupport.h"

#include "checks/UrlStatus.h"
#include "fixtures/HttpFixture.h"
#include "home/Window1.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {
constexpr int Requests = 200;
constexpr int Rounds = 5;

struct Result {
    qint64 ms = 0;
    qint64 longestGapMs = 0;
    int answered = 0;
};

Result plainLoop(const QStringList& urls) {
    Result result;
    QElapsedTimer clock;
    clock.start();
    for (const QString& url : urls) {
        QProcess curl;
        curl.setProcessChannelMode(QProcess::MergedChannels);
        curl.setStandardInputFile(QProcess::nullDevice());
        curl.start(QStringLiteral("curl"), CurlArguments(ToolRunner::DefaultTimeLimit, url));
        curl.waitForFinished(60000);
        if (curl.readAll().trimmed() == "200")
            ++result.answered;
    }
    result.ms = clock.elapsed();
    return result;
}

Result runnerLoop(const QStringList& urls) {
    Result result;
    ToolRunner runner;
    TickGap gap;
    QEventLoop loop;
    int next = 0;
    std::function<void()> askNext = [&] {
        if (next == urls.size()) {
            loop.quit();
            return;
        }
        CheckURLStatus(runner, urls.at(next++), [&](const QString& output) {
            if (output.endsWith(QLatin1String(" status: 200\n")))
                ++result.answered;
            askNext();
        });
    };
    QElapsedTimer clock;
    clock.start();
    gap.start();
    askNext();
    loop.exec();
    result.longestGapMs = gap.stop();
    result.ms = clock.elapsed();
    return result;
}

Result homeWindow(const QStringList& urls) {
    Result result;
    Window1* window = Window1::instance();
    window->aAddressField2->setPlainText(urls.join(QLatin1Char('\n')));
    window->LabelB2->clear();
    window->GoButtonB1->setEnabled(true);
    TickGap gap;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window->checkInProgress())
            loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    gap.start();
    window->GoButtonB1->click();
    poll.start(1);
    loop.exec();
    result.longestGapMs = gap.stop();
    result.ms = clock.elapsed();
    result.answered = window->LabelB2->text() == QLatin1String("This URL is accessible");
    return result;
}
} // namespace

int main(int argc, char** argv) {
    BenchApp bench(argc, argv);
    QTextStream out(stdout);

    HttpFixture server;
    if (!server.isRunning()) {
        out << "the fixture server did not start\n";
        return 1;
    }
    // Every side asks the server directly, not through it as a proxy.
    server.clearProxy();
    QStringList urls;
    for (int i = 0; i < Requests; ++i)
        urls << server.url(QStringLiteral("/status/200?%1").arg(i));
    Window1::instance()->show();

    // Rounds alternate the three sides, so that a slow moment of the machine falls on all;
    // each side's figure is the median of its rounds' ratios to the floor of the same round.
    QList<double> runnerRatios;
    QList<double> windowRatios;
    qint64 floorMs = 0;
    qint64 runnerGapMs = 0;
    qint64 windowGapMs = 0;
    bool allAnswered = true;
    for (int round = 0; round < Rounds; ++round) {
        const Result plain = plainLoop(urls);
        const Result checks = runnerLoop(urls);
        const Result home = homeWindow(urls);
        allAnswered = allAnswered && plain.answered == Requests && checks.answered == Requests &&
                      home.answered == 1;
        floorMs += plain.ms;
        runnerRatios << static_cast<double>(checks.ms) / std::max<qint64>(1, plain.ms);
        windowRatios << static_cast<double>(home.ms) / std::max<qint64>(1, plain.ms);
        runnerGapMs = std::max(runnerGapMs, checks.longestGapMs);
        windowGapMs = std::max(windowGapMs, home.longestGapMs);
    }

    const auto median = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        return values.at(values.size() / 2);
    };
    const auto report = [&](const char* name, const QList<double>& ratios, qint64 gapMs) {
        out << QStringLiteral("%1 ratio %2 (target at most 1.05), longest tick gap %3 ms (target "
                              "at most 50)\n")
                   .arg(QString::fromLatin1(name), -12)
                   .arg(median(ratios), 0, 'f', 3)
                   .arg(gapMs);
    };
    out << QStringLiteral("%1 URLs, %2 rounds; floor (plain QProcess loop) %3 ms a round\n")
               .arg(Requests)
               .arg(Rounds)
               .arg(floorMs / Rounds);
    report("runner", runnerRatios, runnerGapMs);
    report("Home window", windowRatios, windowGapMs);
    if (!allAnswered)
        out << "not every URL answered 200\n";
    return allAnswered ? 0 : 1;
}
