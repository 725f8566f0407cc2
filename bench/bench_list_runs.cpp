// Batch runs against the loopback servers, next to a plain loop running the same tools one after
// another through QProcess, with the command lines a user would type for them (the options the
// checks pass today, written out, not taken from them): the Pellmail run (whois and nslookup per
// address) and the Pellweb run (curl per URL), each with the connection probe it starts with.
// Bench::Rounds alternate the run and the loop; prints each run's median ratio to the loop
// (target: at most 1.05) and the longest gap between the ticks of a 10 ms timer in any run
// (target: at most 50 ms). Every row of both sides must come out as the servers answer it. Run by
// hand, never by CTest.
#include "BenchSupport.h"

#include "app/MainWindowRegistration.h"
#include "checks/MailServer.h"
#include "checks/Registration.h"
#include "checks/RowChecks.h"
#include "maillist/Window2.h"
#include "urllist/Window3.h"
#include "widgets/ListBox.h"

#include "fixtures/DnsFixture.h"
#include "fixtures/HttpFixture.h"
#include "fixtures/WhoisFixture.h"

#include <QTextStream>

namespace {

// Rows per list: as many tool runs on each list (two per address, one per URL), so that
// the rounds of both lists stay within a minute or two on a busy machine.
constexpr int Addresses = 30;
constexpr int Urls = 60;

// One row of a list and what the servers answer for it: the code each of its cells must
// get, by cell.
struct Row {
    QString entry;
    QList<std::pair<int, QString>> codes;
};

// The commands of one row, with the code the judgement of each must give (the same codes
// the window writes).
struct Command {
    QStringList line;
    std::function<QString(const ToolOutcome&)> code;
    QString expected;
};

// A list window side: the batch run over the rows, its cells cleared first so that a row
// the run leaves alone cannot pass.
class WindowSide {
public:
    WindowSide(ListWindow* window, ListBox* list, const QList<Row>& rows, BenchReport& report,
               QString name)
        : window(window), list(list), rows(rows), report(report), name(std::move(name)) {}

    qint64 operator()() {
        for (int i = 0; i < rows.size(); ++i) {
            for (const auto& [cell, code] : rows.at(i).codes)
                list->setCell(i, cell, QString());
        }
        window->verifyTimerAction();
        TickGap gap;
        bool ended = false;
        const qint64 ns = timeNs([&] {
            gap.start();
            window->verifyAction();
            ended = runEventsUntil([&] { return !window->isRunning(); }, Bench::RunBound);
        });
        longestGapMs = std::max(longestGapMs, gap.stop());
        if (!ended) {
            window->stopRun();
            report.rowFailed(name + QStringLiteral(": the run did not end"));
        }
        for (int i = 0; i < rows.size(); ++i) {
            for (const auto& [cell, code] : rows.at(i).codes) {
                if (list->Cell(i, cell) != code)
                    report.rowFailed(QStringLiteral("%1 row %2 (%3): cell %4 is \"%5\", not "
                                                    "\"%6\"")
                                         .arg(name)
                                         .arg(i)
                                         .arg(rows.at(i).entry)
                                         .arg(cell)
                                         .arg(list->Cell(i, cell), code));
            }
        }
        return ns;
    }

    qint64 longestGapMs = 0;

private:
    ListWindow* window;
    ListBox* list;
    const QList<Row>& rows;
    BenchReport& report;
    QString name;
};

// The plain side: the same command lines through QProcess, one after another.
qint64 plainLoop(const QList<Command>& commands, BenchReport& report, const QString& name) {
    QList<QStringList> lines;
    for (const Command& command : commands)
        lines << command.line;
    QList<ToolOutcome> outcomes;
    const qint64 ns = timeNs([&] { outcomes = runOneByOne(lines, PlainCommands::Bound); });
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const QString code = commands.at(i).code(outcomes.at(i));
        if (code != commands.at(i).expected)
            report.rowFailed(QStringLiteral("%1 plain loop: %2 gave \"%3\", not \"%4\"")
                                 .arg(name, commands.at(i).line.join(QLatin1Char(' ')), code,
                                      commands.at(i).expected));
    }
    return ns;
}

QString statusCode(const ToolOutcome& outcome) {
    return outcome.answered ? outcome.output.trimmed() : QString();
}

// The probe every batch run starts with, as a command of the plain loop: the page it asks
// for, through the proxy that leads to the loopback server.
Command probeCommand() {
    return {PlainCommands::curl(QStringLiteral("http://www.wikipedia.org")), statusCode,
            QStringLiteral("200")};
}

QString registrationCode(const QString& domain, const ToolOutcome& outcome) {
    return RegistrationCode(JudgeRegistration(domain, outcome).verdict)
        .value_or(QStringLiteral("no answer"));
}

QString mailServerCode(const ToolOutcome& outcome) {
    if (!outcome.answered)
        return QStringLiteral("no answer");
    return MailServerCode(JudgeMailServerAnswer(outcome.output))
        .value_or(QStringLiteral("undecided"));
}

void compare(BenchReport& report, const QString& name, AlternatingRounds& rounds, int run, int loop,
             const WindowSide& side) {
    report.atMost(name + QStringLiteral(": run %1 ms, plain loop %2 ms (medians); round ratios "
                                        "%3; ratio")
                             .arg(rounds.medianMs(run), 0, 'f', 0)
                             .arg(rounds.medianMs(loop), 0, 'f', 0)
                             .arg(rounds.ratioQuartiles(run, loop)),
                  rounds.medianRatio(run, loop), Bench::RunRatio, 3);
    report.atMost(name + QStringLiteral(": longest tick gap"), double(side.longestGapMs),
                  Bench::TickGapMs, 0, QStringLiteral(" ms"));
}

} // namespace

int main(int argc, char** argv) {
    BenchApp bench(argc, argv);
    QTextStream out(stdout);
    BenchReport report(out);
    RecordingMessages messages;
    RegisterMainWindows();

    HttpFixture http;
    WhoisFixture whois(
        {{QString::fromLatin1(DnsFixture::MxDomain), QStringLiteral("Domain Name: MAIL.TEST\n")}},
        QStringLiteral("No match for \"OTHER\".\n"));
    DnsFixture dns;
    if (!http.isRunning() || !whois.isReady() || !dns.isReady()) {
        out << "the loopback fixtures did not start\n";
        return 1;
    }

    // Pellmail: every other domain registered with a mail server, the rest unknown.
    Window2* mail = Window2::instance();
    QList<Row> mailRows;
    QList<Command> mailCommands{probeCommand()};
    for (int i = 0; i < Addresses; ++i) {
        const bool known = i % 2;
        const QString domain =
            QString::fromLatin1(known ? DnsFixture::MxDomain : DnsFixture::MissingDomain);
        const QString code = known ? QStringLiteral("1") : QStringLiteral("0");
        mailRows << Row{QStringLiteral("user%1@").arg(i) + domain, {{4, code}, {5, code}}};
        mail->ListboxA1->AddRow(QString());
        mail->ListboxA1->setCell(mail->ListboxA1->LastIndex(), 2, mailRows.last().entry);
        mailCommands << Command{PlainCommands::whois(domain),
                                [domain](const ToolOutcome& o) {
                                    return registrationCode(domain, o);
                                },
                                code}
                     << Command{PlainCommands::nslookup(domain), mailServerCode, code};
    }

    // Pellweb: every other URL answers 200, the rest 404.
    Window3* web = Window3::instance();
    QList<Row> webRows;
    QList<Command> webCommands{probeCommand()};
    for (int i = 0; i < Urls; ++i) {
        const int status = i % 2 ? 200 : 404;
        const QString url = http.url(QStringLiteral("/status/%1").arg(status));
        webRows << Row{url, {{4, QString::number(status / 100)}}};
        web->ListboxB1->AddRow(QString());
        web->ListboxB1->setCell(web->ListboxB1->LastIndex(), 1, url);
        webCommands << Command{PlainCommands::curl(url), statusCode, QString::number(status)};
    }

    mail->show();
    web->show();
    WindowSide mailRun(mail, mail->ListboxA1, mailRows, report, QStringLiteral("Pellmail"));
    WindowSide webRun(web, web->ListboxB1, webRows, report, QStringLiteral("Pellweb"));
    AlternatingRounds mailRounds;
    const int mailRunSide = mailRounds.addSide(std::ref(mailRun));
    const int mailLoopSide = mailRounds.addSide(
        [&] { return plainLoop(mailCommands, report, QStringLiteral("Pellmail")); });
    AlternatingRounds webRounds;
    const int webRunSide = webRounds.addSide(std::ref(webRun));
    const int webLoopSide = webRounds.addSide(
        [&] { return plainLoop(webCommands, report, QStringLiteral("Pellweb")); });
    mailRounds.run(Bench::Rounds);
    webRounds.run(Bench::Rounds);

    out << Addresses << " addresses and " << Urls << " URLs, " << Bench::Rounds
        << " alternating rounds\n";
    compare(report, QStringLiteral("Pellmail"), mailRounds, mailRunSide, mailLoopSide, mailRun);
    compare(report, QStringLiteral("Pellweb"), webRounds, webRunSide, webLoopSide, webRun);
    checkNoMessages(report, messages);
    return report.finish();
}
