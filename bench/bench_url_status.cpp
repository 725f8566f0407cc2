// Cost of the URL status check against a bare shell loop running the same curl command line.
// Both ask the loopback fixture server 200 times; the ratio checkTime / shellTime is the
// figure of merit (target: at most 1.10). Run by hand, never by CTest.

#include "checks/UrlStatus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>

#include <cstdio>
#include <functional>

namespace {
constexpr int Requests = 200;

class FixtureServer {
public:
    FixtureServer() {
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(QStringLiteral("python3"),
                     {QStringLiteral(PELLWICK_FIXTURES_DIR "/http_server.py")});
        const QDeadlineTimer deadline(10000);
        while (server.waitForStarted(1000) && !server.canReadLine() && !deadline.hasExpired())
            server.waitForReadyRead(200);
        const QByteArray line = server.readLine().trimmed();
        if (line.startsWith("PORT "))
            port = line.mid(5).toUShort();
    }
    ~FixtureServer() {
        server.closeWriteChannel();
        if (!server.waitForFinished(3000)) {
            server.kill();
            server.waitForFinished(3000);
        }
    }
    quint16 port = 0;

private:
    QProcess server;
};

QString shellQuoted(const QString& word) {
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    FixtureServer server;
    if (server.port == 0) {
        out << "the fixture server did not start\n";
        return 1;
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/status/200").arg(server.port);
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");

    // The check as the URL list runs it: one runner, one call per URL.
    ToolRunner runner;
    QElapsedTimer clock;
    clock.start();
    int answered = 0;
    int asked = 0;
    std::function<void()> askNext = [&] {
        if (asked++ == Requests) {
            app.quit();
            return;
        }
        CheckURLStatus(runner, url, [&](const QString& output) {
            if (output.endsWith(QLatin1String(" status: 200\n")))
                ++answered;
            askNext();
        });
    };
    askNext();
    app.exec();
    const qint64 checkMs = clock.elapsed();

    // The same curl command line in a bare bash loop.
    const QString curl =
        QStringLiteral("curl -q -g -I -s -o /dev/null --connect-timeout 12.000 --max-time 24.000 "
                       "-w %{http_code} --url ") +
        shellQuoted(url);
    const QString loop =
        QStringLiteral("for ((i = 0; i < %1; i++)); do code=$(%2); echo \"$code\"; done")
            .arg(Requests)
            .arg(curl);
    QProcess shell;
    clock.restart();
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), loop});
    shell.waitForFinished(600000);
    const qint64 shellMs = clock.elapsed();
    const int shellAnswered = QString::fromLatin1(shell.readAllStandardOutput()).count("200");

    const double ratio = shellMs > 0 ? static_cast<double>(checkMs) / shellMs : 0.0;
    out << QStringLiteral("CheckURLStatus: %1 URLs in %2 ms (%3 answered 200)\n")
               .arg(Requests)
               .arg(checkMs)
               .arg(answered);
    out << QStringLiteral("bash loop:      %1 runs in %2 ms (%3 answered 200)\n")
               .arg(Requests)
               .arg(shellMs)
               .arg(shellAnswered);
    out << QStringLiteral("ratio: %1 (target at most 1.10)\n").arg(ratio, 0, 'f', 3);
    return answered == Requests && shellAnswered == Requests ? 0 : 1;
}
