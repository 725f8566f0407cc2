// Batch runs of 1 000 rows against the loopback servers, next to a plain loop running the
// same command lines one after another through QProcess: the Pellmail run (whois and
// nslookup per address) and the Pellweb run (curl per URL). Prints each ratio (target: at
// most 1.05) and the longest gap between the ticks of a 10 ms timer during the run (target:
// at most 50 ms). Run by hand, never by CTest.
#include "BenchSupport.h"

#include "app/MainWindowRegistration.h"
#include "checks/MailServer.h"
#include "checks/Registration.h"
#include "checks/UrlStatus.h"
#include "maillist/Window2.h"
#include "support/SeamFakes.h"
#include "urllist/Window3.h"
#include "widgets/ListBox.h"

#include "fixtures/DnsFixture.h"
#include "fixtures/HttpFixture.h"
#include "fixtures/WhoisFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

namespace {

constexpr int Rows = 1000;

struct RunTimes {
    qint64 runMs = 0;
    qint64 longestGapMs = 0;
};

// Runs the window's batch run over its list, with a 10 ms timer ticking beside it.
RunTimes timeRun(ListWindow* window) {
    TickGap gap;
    window->verifyTimerAction();
    QElapsedTimer clock;
    clock.start();
    gap.start();
    window->verifyAction();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window->isRunning())
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    const qint64 runMs = clock.elapsed();
    return {runMs, gap.stop()};
}

// Runs each command line to its end, one after another.
qint64 timeLoop(const QList<QStringList>& commands) {
    QElapsedTimer clock;
    clock.start();
    for (const QStringList& command : commands) {
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(command.first(), command.mid(1));
        process.waitForFinished(60000);
        process.readAll();
    }
    return clock.elapsed();
}

void report(QTextStream& out, const char* what, const RunTimes& run, qint64 loopMs) {
    out << what << ": run " << run.runMs << " ms, plain loop " << loopMs << " ms, ratio "
        << QString::number(double(run.runMs) / std::max<qint64>(loopMs, 1), 'f', 3)
        << " (target at most 1.05); longest tick gap " << run.longestGapMs
        << " ms (target at most 50)\n";
}

} // namespace

int main(int argc, char** argv) {
    BenchApp bench(argc, argv);
    QTextStream out(stdout);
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

    // Pellmail: half the domains registered with a mail server, half unknown.
    Window2* mail = Window2::instance();
    QList<QStringList> mailCommands;
    for (int i = 0; i < Rows; ++i) {
        const QString domain =
            QString::fromLatin1(i % 2 ? DnsFixture::MxDomain : DnsFixture::MissingDomain);
        mail->ListboxA1->AddRow(QString());
        mail->ListboxA1->setCell(mail->ListboxA1->LastIndex(), 2,
                                 QStringLiteral("user%1@").arg(i) + domain);
        mailCommands << QStringList{QStringLiteral("whois")} + WhoisArguments(domain)
                     << QStringList{QStringLiteral("nslookup")} + NslookupArguments(domain);
    }
    mail->show();
    const RunTimes mailRun = timeRun(mail);
    const qint64 mailLoop = timeLoop(mailCommands);
    report(out, "Pellmail, 1000 addresses", mailRun, mailLoop);

    // Pellweb: the same curl line as the run, for each URL.
    Window3* web = Window3::instance();
    QList<QStringList> webCommands;
    for (int i = 0; i < Rows; ++i) {
        const QString url = http.url(QStringLiteral("/status/%1").arg(i % 2 ? 200 : 404));
        web->ListboxB1->AddRow(QString());
        web->ListboxB1->setCell(web->ListboxB1->LastIndex(), 1, url);
        webCommands << QStringList{QStringLiteral("curl")} + CurlArguments(web->toolTimeLimit, url);
    }
    web->show();
    const RunTimes webRun = timeRun(web);
    const qint64 webLoop = timeLoop(webCommands);
    report(out, "Pellweb, 1000 URLs", webRun, webLoop);

    const bool allDone = mail->ListboxA1->Cell(Rows - 1, 4) == QLatin1String("1") &&
                         web->ListboxB1->Cell(Rows - 1, 4) == QLatin1String("2") &&
                         messages.texts.isEmpty();
    if (!allDone)
        out << "the runs did not finish as expected\n";
    return allDone ? 0 : 1;
}
