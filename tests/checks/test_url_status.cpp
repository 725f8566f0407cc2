/*
 * Exercises CheckURLStatus and ProbeConnection against a local HTTP fixture that serves as the
 * proxy for requests, so each test can choose the answer and read back which requests went out.
 * Before each test, init puts the fixture back in that role with a default answer of 200 and an
 * empty request log, since some tests change these. Each check is driven through a ToolRunner and
 * awaited. Its text result has one line per word of input: the word, then " status:", then the
 * code when one came. Hostile input is checked with recording scripts, named like shell commands,
 * placed first on PATH.
 */
#include "checks/UrlStatus.h"
#include "fixtures/HttpFixture.h"
#include "support/Await.h"
#include "support/Environment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
// A run that gets an answer ends as soon as it has it, so its bound can be generous for a
// loaded machine; a run against a server that never answers waits the whole bound.
constexpr std::chrono::milliseconds Limit = 20s;
constexpr std::chrono::milliseconds HangLimit = 2s;

// Paths or answers containing "hang" get the short bound, because those runs end only when it runs
// out: "/hang" gives 2 s, "/status/200" gives 20 s.
std::chrono::milliseconds limitFor(const QString& answer) {
    return answer.contains(QLatin1String("hang")) ? HangLimit : Limit;
}

// Splits on runs of blanks, tabs, carriage returns and line ends and drops empty parts, giving the
// words a hostile row should produce one output line each for.
QStringList wordsOf(const QString& text) {
    return text.split(QRegularExpression("[ \\t\\r\\n]+"), Qt::SkipEmptyParts);
}

// A check that never calls back yields "none", which no expected output equals. A missing answer
// therefore fails the comparison instead of passing as empty text.
QString statusOf(ToolRunner& runner, const QString& text) {
    return await<QString>([&](auto done) { CheckURLStatus(runner, text, done); }).value_or("none");
}

// The optional stays empty when no answer came, so comparing it with true or false also catches a
// probe that never reported.
std::optional<bool> probeOnce(ToolRunner& runner) {
    return await<bool>([&](auto done) { ProbeConnection(runner, done); });
}
} // namespace

class TestUrlStatus : public QObject {
    Q_OBJECT

private:
    // Created once in initTestCase and shared by every test; init resets its settings between
    // tests.
    std::unique_ptr<HttpFixture> http;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void statusOfOneUrl_data();
    void statusOfOneUrl();
    void redirectIsNotFollowed_data();
    void redirectIsNotFollowed();
    void refusedConnectionIsNoAnswer();
    void tunnelOpenedThenClosedIsNoAnswer();
    void severalUrlsGiveLinesInOrder_data();
    void severalUrlsGiveLinesInOrder();
    void blankTextGivesNothing_data();
    void blankTextGivesNothing();
    void probe_data();
    void probe();
    void probeWithoutNetwork();
    void otherSchemesAreNoAnswer_data();
    void otherSchemesAreNoAnswer();
    void wholeCheckBoundedByTheDeadline();
    void hostileTextRunsOnlyCurl_data();
    void hostileTextRunsOnlyCurl();
};

void TestUrlStatus::initTestCase() {
    http = std::make_unique<HttpFixture>();
    QVERIFY(http->isRunning());
}

void TestUrlStatus::cleanupTestCase() {
    http.reset();
}

void TestUrlStatus::init() {
    // Proxy role, then default answer, then a cleared log, so requests() later shows only the
    // current test's traffic.
    http->useAsProxy();
    QVERIFY(http->setDefault("200"));
    http->clearRequests();
}

void TestUrlStatus::statusOfOneUrl_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expectedTail");

    QTest::newRow("200") << "/status/200"
                         << " status: 200";
    QTest::newRow("204") << "/status/204"
                         << " status: 204";
    QTest::newRow("301") << "/status/301"
                         << " status: 301";
    QTest::newRow("302") << "/status/302"
                         << " status: 302";
    QTest::newRow("403") << "/status/403"
                         << " status: 403";
    QTest::newRow("404") << "/status/404"
                         << " status: 404";
    QTest::newRow("410") << "/status/410"
                         << " status: 410";
    QTest::newRow("500") << "/status/500"
                         << " status: 500";
    QTest::newRow("503") << "/status/503"
                         << " status: 503";
    // The final answer's code, not the informational one before it.
    QTest::newRow("103 then 200") << "/hints/200"
                                  << " status: 200";
    QTest::newRow("103 then 404") << "/hints/404"
                                  << " status: 404";
    // "HTTP/2 200" has the code where an HTTP/1.x status line has a digit of its version.
    QTest::newRow("HTTP/2 200") << "/h2/200"
                                << " status: 200";
    QTest::newRow("HTTP/2 404") << "/h2/404"
                                << " status: 404";
    // A connection closed before any answer, or a server that stays silent until the bound, leaves
    // the status empty: the line ends right after "status:".
    QTest::newRow("closed without answer") << "/close"
                                           << " status:";
    QTest::newRow("hangs") << "/hang"
                           << " status:";
}

void TestUrlStatus::statusOfOneUrl() {
    QFETCH(QString, path);
    QFETCH(QString, expectedTail);

    ToolRunner runner(limitFor(path));
    const QString url = http->url(path);
    // For path "/status/404" the expected text is the full URL, then " status: 404", then a line
    // end.
    QCOMPARE(statusOf(runner, url), url + expectedTail + "\n");
    // Exactly one request is expected: a HEAD for the full URL as the proxy saw it, so no body is
    // fetched and no retry is made.
    QCOMPARE(http->requests(), QStringList{"HEAD " + url});
}

void TestUrlStatus::redirectIsNotFollowed_data() {
    QTest::addColumn<QByteArray>("userConfig");

    QTest::newRow("no user config") << QByteArray();
    // A user's own curl config that follows redirects is not read.
    QTest::newRow("user config follows redirects") << QByteArray("location\n");
}

// CURL_HOME points to a temporary home whose .curlrc is empty or holds "location". Either way the
// 307 is reported as it is, and the fixture sees a single request.
void TestUrlStatus::redirectIsNotFollowed() {
    QFETCH(QByteArray, userConfig);

    QTemporaryDir home;
    QFile curlrc(home.filePath(".curlrc"));
    QVERIFY(curlrc.open(QIODevice::WriteOnly));
    curlrc.write(userConfig);
    curlrc.close();
    const ScopedVariable curlHome("CURL_HOME", home.path().toLocal8Bit());

    ToolRunner runner(Limit);
    const QString url = http->url("/status/307");
    QCOMPARE(statusOf(runner, url), url + " status: 307\n");
    QCOMPARE(http->requests().size(), 1);
}

void TestUrlStatus::refusedConnectionIsNoAnswer() {
    // The fixture is no longer the proxy, so the request goes straight to a port with nothing
    // listening and is refused.
    http->clearProxy();
    ToolRunner runner(Limit);
    const QString url = QString("http://127.0.0.1:%1/").arg(HttpFixture::closedPort());
    QCOMPARE(statusOf(runner, url), url + " status:\n");
}

void TestUrlStatus::tunnelOpenedThenClosedIsNoAnswer() {
    // The proxy's "HTTP/1.1 200 Connection established" is not the server's answer.
    ToolRunner runner(Limit);
    const QString url = "https://www.example.test/";
    QCOMPARE(statusOf(runner, url), url + " status:\n");
    // Only the CONNECT reaches the fixture, and no status comes through the tunnel.
    QCOMPARE(http->requests(), QStringList{"CONNECT www.example.test:443"});
}

void TestUrlStatus::severalUrlsGiveLinesInOrder_data() {
    QTest::addColumn<QString>("separator");

    QTest::newRow("blank") << " ";
    QTest::newRow("blanks and tab") << "  \t ";
    QTest::newRow("line end") << "\n";
    QTest::newRow("carriage return and line end") << "\r\n";
}

void TestUrlStatus::severalUrlsGiveLinesInOrder() {
    QFETCH(QString, separator);

    ToolRunner runner(Limit);
    const QString first = http->url("/status/404");
    const QString second = "http://www.example.test/close";
    const QString third = http->url("/status/200");
    // The text opens with a blank and ends with a separator, and neither edge yields an empty
    // word. The middle address goes through the proxy to /close and gets an empty status, yet the
    // third line still follows in order.
    const QString text = " " + first + separator + second + separator + third + separator;
    QCOMPARE(statusOf(runner, text),
             first + " status: 404\n" + second + " status:\n" + third + " status: 200\n");
}

void TestUrlStatus::blankTextGivesNothing_data() {
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("tabs and line ends") << "\t\n \r\n";
}

// Text with no words gives empty output and sends no request at all.
void TestUrlStatus::blankTextGivesNothing() {
    QFETCH(QString, text);

    ToolRunner runner(Limit);
    QCOMPARE(statusOf(runner, text), QString());
    QVERIFY(http->requests().isEmpty());
}

// Any HTTP answer, even 404 or 500, counts as reachable; only a closed connection or silence
// counts as unreachable.
void TestUrlStatus::probe_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("reachable");

    QTest::newRow("200") << "200" << true;
    QTest::newRow("301") << "301" << true;
    QTest::newRow("404") << "404" << true;
    QTest::newRow("500") << "500" << true;
    QTest::newRow("closed without answer") << "close" << false;
    QTest::newRow("hangs") << "hang" << false;
}

void TestUrlStatus::probe() {
    QFETCH(QString, answer);
    QFETCH(bool, reachable);

    QVERIFY(http->setDefault(answer));
    ToolRunner runner(limitFor(answer));
    QCOMPARE(probeOnce(runner), std::optional<bool>(reachable));
    // The real probe address went out, unchanged.
    QCOMPARE(http->requests(), QStringList{"HEAD " + QString(ProbeURL) + "/"});
}

void TestUrlStatus::probeWithoutNetwork() {
    const QString deadProxy = QString("http://127.0.0.1:%1").arg(HttpFixture::closedPort());
    // With http_proxy pointing at a closed port the probe cannot connect, and it must report false
    // rather than give no answer.
    qputenv("http_proxy", deadProxy.toLatin1());
    ToolRunner runner(Limit);
    QCOMPARE(probeOnce(runner), std::optional<bool>(false));
}

void TestUrlStatus::otherSchemesAreNoAnswer_data() {
    QTest::addColumn<QString>("url");
    // Raw bytes a request in another protocol would carry to the loopback server.
    QTest::newRow("gopher")
        << "gopher://127.0.0.1:{PORT}/_HEAD%20/status/200%20HTTP/1.0%0D%0A%0D%0A";
    QTest::newRow("telnet") << "telnet://127.0.0.1:{PORT}";
    QTest::newRow("dict") << "dict://127.0.0.1:{PORT}/d:status";
    QTest::newRow("file") << "file:///etc/hostname";
    QTest::newRow("ftp") << "ftp://127.0.0.1:{PORT}/";
}

void TestUrlStatus::otherSchemesAreNoAnswer() {
    QFETCH(QString, url);
    // {PORT} becomes the fixture's own port, so any request curl made in these protocols would
    // show in the fixture's log, which must stay empty.
    url.replace("{PORT}", QString::number(http->port()));
    ToolRunner runner(Limit);
    QCOMPARE(statusOf(runner, url), url + " status:\n");
    QCOMPARE(http->requests(), QStringList());
}

void TestUrlStatus::wholeCheckBoundedByTheDeadline() {
    // Many silent URLs end together at the check's deadline, not one bound each: the first is
    // cut off there, and the others are never asked. The runner's own limit lies far beyond
    // the wait for the result.
    ToolRunner runner(10min);
    // This deadline is the only bound that can end the check within the await, so five silent URLs
    // must finish near 2 s in total.
    runner.setDeadline(QDeadlineTimer(HangLimit));
    QStringList urls;
    for (int i = 0; i < 5; ++i)
        urls << http->url(QString("/hang/%1").arg(i));
    // Each URL gets its own line with an empty status: joining with " status:\n" covers all but
    // the last, and the final " status:\n" completes it.
    QCOMPARE(statusOf(runner, urls.join(' ')), urls.join(" status:\n") + " status:\n");
    // Only the first URL was requested; the rest were reported without being asked once the
    // deadline had passed.
    QCOMPARE(http->requests(), QStringList{"HEAD " + urls.first()});
}

void TestUrlStatus::hostileTextRunsOnlyCurl_data() {
    // {HOST} is an address only the fixture answers (through the proxy), with 418;
    // {MARK} a file that a command smuggled past curl would create; {DIR} a scratch folder.
    // Each word's status: 418 when curl took it as an address (a word without a scheme is
    // one for http), none when curl refused it as malformed.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("statuses");
    const QString teapot = "418";
    // An empty entry means the line must end at "status:" with no code.
    const QString none;

    QTest::newRow("single quote") << "http://{HOST}/a'b http://{HOST}/';touch {MARK};'"
                                  << QStringList{teapot, teapot, none};
    QTest::newRow("command substitution")
        << "http://{HOST}/$(touch {MARK})" << QStringList{teapot, none};
    QTest::newRow("back-quotes") << "http://{HOST}/`touch {MARK}`" << QStringList{teapot, none};
    QTest::newRow("semicolon") << "http://{HOST}/;touch {MARK}" << QStringList{teapot, none};
    // Words split at blanks. "touch" alone has no scheme and is asked as an http host, so it gets
    // 418, while the mark path and "&&" get none.
    QTest::newRow("and-and") << "http://{HOST}/&&touch {MARK} && touch {MARK}"
                             << QStringList{teapot, none, none, teapot, none};
    QTest::newRow("pipe and redirection") << "http://{HOST}/|touch>{MARK}" << QStringList{teapot};
    QTest::newRow("variable") << "${PATH} $HOME http://{HOST}/${IFS}touch"
                              << QStringList{none, none, teapot};
    QTest::newRow("globs") << "* ? /*" << QStringList{none, none, none};
    // Leading-dash words must reach curl as addresses, not options: "-o..." gets 418 and must not
    // create the file that the test later checks for.
    QTest::newRow("leading dash writes a file") << "-o{DIR}/written" << QStringList{teapot};
    QTest::newRow("leading dash reads a config")
        << "--config={DIR}/curl.cfg -K{DIR}/curl.cfg" << QStringList{none, teapot};
    QTest::newRow("leading dash options")
        << "-n -e --help -v --next" << QStringList{teapot, teapot, teapot, teapot, teapot};
    QTest::newRow("empty domain") << "http:// http:///path @ http://@"
                                  << QStringList{none, teapot, none, none};
    QTest::newRow("control characters")
        << QString("http://{HOST}/a") + QChar(1) + "b\x7f" << QStringList{none};
    // An 8000-character path is still one address and must still be asked.
    QTest::newRow("very long word")
        << "http://{HOST}/" + QString(8000, QLatin1Char('a')) << QStringList{teapot};
    QString manyWords;
    for (int i = 0; i < 120; ++i)
        manyWords += QString("http://{HOST}/p%1;touch${IFS}{MARK}\t").arg(i);
    // 120 words, each carrying shell syntax, are checked in order, and every one is asked and gets
    // 418.
    QTest::newRow("thousands of characters") << manyWords << QStringList(120, teapot);
}

void TestUrlStatus::hostileTextRunsOnlyCurl() {
    QFETCH(QString, text);
    QFETCH(QStringList, statuses);

    // The scratch folder holds the mark, the config and any file curl might write; the shims
    // folder holds the recording scripts.
    QTemporaryDir scratch;
    QTemporaryDir shims;
    QVERIFY(scratch.isValid() && shims.isValid());
    const QString mark = scratch.filePath("mark");
    const QString written = scratch.filePath("written");

    // A config that, if curl ever read it, would fetch another status and write a file.
    QFile config(scratch.filePath("curl.cfg"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // If curl read this config it would ask for status 299 and write the "written" file, and the
    // checks below would catch both.
    config.write(QString("url = \"http://www.example.test/status/299\"\noutput = \"%1\"\n")
                     .arg(written)
                     .toUtf8());
    config.close();

    // Stand-ins for the commands a shell would run: each records that it ran.
    for (const char* name : {"touch", "sh", "bash", "dash", "rm", "cat", "ls", "env", "id", "echo",
                             "printf", "sleep", "python3", "wget", "nc"}) {
        QFile shim(shims.filePath(name));
        QVERIFY(shim.open(QIODevice::WriteOnly));
        // Each script only appends its own name to the mark file, so the mark existing at all
        // shows that a command other than curl ran.
        shim.write(QString("#!/bin/sh\necho \"$0\" >> '%1'\n").arg(mark).toUtf8());
        shim.close();
        // Owner execute permission lets these scripts be found and run through PATH.
        QVERIFY(shim.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QVERIFY(http->setDefault("418"));
    // With the scripts' folder first on PATH, any of these command names resolves to a recorder
    // instead of the real program.
    const ScopedVariable path("PATH", shims.path().toLocal8Bit() + ":" + qgetenv("PATH"));
    text.replace("{HOST}", "www.example.test")
        .replace("{MARK}", mark)
        .replace("{DIR}", scratch.path());

    ToolRunner runner(Limit);
    const QString output = statusOf(runner, text);

    QVERIFY2(!QFile::exists(mark), "a command other than curl ran");
    QVERIFY2(!QFile::exists(written), "curl took a word as an option");
    const QStringList words = wordsOf(text);
    QCOMPARE(words.size(), statuses.size());
    QStringList lines = output.split('\n');
    // Splitting at line ends leaves one empty last part when the output ends with a line end;
    // removing it leaves one part per word.
    QCOMPARE(lines.takeLast(), QString()); // every line ends with a line end
    QCOMPARE(lines.size(), words.size());
    for (int i = 0; i < words.size(); ++i) {
        // For the word "touch" with status 418 the expected line is "touch status: 418"; with an
        // empty status it is "touch status:".
        const QString expected =
            words.at(i) + " status:" + (statuses.at(i).isEmpty() ? "" : " " + statuses.at(i));
        // Only the first 200 characters of a wrong line are shown, since the long-word row makes
        // lines of over 8000 characters.
        QVERIFY2(lines.at(i) == expected, qPrintable(lines.at(i).left(200)));
    }
}

QTEST_GUILESS_MAIN(TestUrlStatus)
#include "test_url_status.moc"
