#include "checks/ToolRunner.h"
#include "support/Await.h"
#include "support/ProcessGroups.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace std::chrono_literals;

namespace {
// A run that answers may take long on a loaded machine; one that is cut off waits its bound.
constexpr auto Generous = 20s;
constexpr auto Bound = 700ms;
// Far beyond the wait for an outcome: a tool, or a bound, that takes this long never ends a
// run within a test, so an outcome at all shows what else ended it.
constexpr auto Unreached = 10min;

std::optional<ToolOutcome> runTool(ToolRunner& runner, const QString& program,
                                   const QStringList& arguments) {
    return await<ToolOutcome>([&](auto done) { runner.run(program, arguments, done); }, 60s);
}

// The process id a script wrote into `file` (the group's id: every tool leads its group).
pid_t writtenPid(const QString& file) {
    const QList<pid_t> pids = writtenPids(file);
    return pids.isEmpty() ? 0 : pids.first();
}
} // namespace

class TestToolRunner : public QObject {
    Q_OBJECT

private slots:
    void capturesOutput_data();
    void capturesOutput();
    void doneComesLaterFromTheEventLoop();
    void noAnswerWithinTheBound_data();
    void noAnswerWithinTheBound();
    void outputPastTheCapIsDropped();
    void cancelKillsTheGroupAndDropsTheResult();
    void deadlineBoundsEveryRun();
    void doneMayStartTheNextRun();
    void secondRunWhileOneRunsGetsNoAnswer();
    void standardInputIsNullDevice();
    void toolsDieWithTheApplication();
};

void TestToolRunner::capturesOutput_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("standard output")
        << "printf" << QStringList{"%s|%s", "a b", "$(c)"} << "a b|$(c)" << 0;
    QTest::newRow("error output merged")
        << "sh" << QStringList{"-c", "echo out; echo err >&2"} << "out\nerr\n"
        << 0;
    QTest::newRow("failing exit status keeps output")
        << "sh" << QStringList{"-c", "echo partial; exit 3"} << "partial\n"
        << 3;
    // Some tools tell a failure by their exit status alone.
    QTest::newRow("failing silently") << "false" << QStringList{} << "" << 1;
    QTest::newRow("large output") << "sh"
                                  << QStringList{"-c", "head -c 300000 /dev/zero | tr '\\0' x"}
                                  << QString(300000, QLatin1Char('x')) << 0;
}

void TestToolRunner::capturesOutput() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);

    ToolRunner runner(Generous);
    const std::optional<ToolOutcome> outcome = runTool(runner, program, arguments);
    QVERIFY(outcome);
    QVERIFY(outcome->answered);
    QCOMPARE(outcome->output, expected);
    QTEST(outcome->exitCode, "exitCode");
    QVERIFY(!runner.isRunning());
}

void TestToolRunner::doneComesLaterFromTheEventLoop() {
    // Also a tool that cannot start, which fails inside run() itself.
    for (const QString& program : {QStringLiteral("true"), QStringLiteral("pellwick-missing")}) {
        ToolRunner runner(Generous);
        int calls = 0;
        runner.run(program, {}, [&calls](const ToolOutcome&) { ++calls; });
        QCOMPARE(calls, 0);
        QVERIFY(runner.isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 20000);
        // A second call could only come from what the first run left posted or still
        // running; the next run's whole course on the same runner comes after all of it.
        const std::optional<ToolOutcome> next = runTool(runner, "true", {});
        QVERIFY(next && next->answered);
        QCOMPARE(calls, 1);
    }
}

void TestToolRunner::noAnswerWithinTheBound_data() {
    // Each script writes its process id, which is also its group's, to the file "$0". The
    // hanging ones would outlast the wait for the outcome (600 s): an outcome at all shows
    // the runner's bound ended them.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("hangs silently")
        << "sh" << QStringList{"-c", "echo $$ > \"$0\"; exec sleep 600"};
    QTest::newRow("printed before hanging")
        << "sh" << QStringList{"-c", "echo $$ > \"$0\"; echo early; exec sleep 600"};
    QTest::newRow("forks a child that hangs")
        << "sh" << QStringList{"-c", "echo $$ > \"$0\"; sleep 600 & sleep 600 & wait"};
    QTest::newRow("ends, leaving a child that holds the output")
        << "sh" << QStringList{"-c", "echo $$ > \"$0\"; sleep 600 & echo early; exit 0"};
    QTest::newRow("writes without end")
        << "sh" << QStringList{"-c", "echo $$ > \"$0\"; exec cat /dev/zero"};
    QTest::newRow("crashes") << "sh" << QStringList{"-c", "echo $$ > \"$0\"; kill -SEGV $$"};
    QTest::newRow("missing") << "pellwick-no-such-tool" << QStringList{"--url", "http://a"};
}

void TestToolRunner::noAnswerWithinTheBound() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);

    QTemporaryDir folder;
    const QString pidFile = folder.filePath("pid");
    if (arguments.size() > 1)
        arguments.insert(2, pidFile); // $0 of the script

    ToolRunner runner(Bound);
    const std::optional<ToolOutcome> outcome = runTool(runner, program, arguments);
    QVERIFY(outcome);
    const bool endsByItself =
        QTest::currentDataTag() == QLatin1String("ends, leaving a child that holds the output");
    QCOMPARE(outcome->answered, endsByItself);
    if (!endsByItself)
        QCOMPARE(outcome->output, QString());

    const pid_t group = writtenPid(pidFile);
    if (program == QLatin1String("sh")) {
        QVERIFY(group > 0);
        QVERIFY2(groupGoneSoon(group), "a process of the tool's group lives on");
    }

    // The runner stays usable.
    const std::optional<ToolOutcome> next = runTool(runner, "printf", {"next"});
    QVERIFY(next && next->answered);
    QCOMPARE(next->output, QString("next"));
}

void TestToolRunner::outputPastTheCapIsDropped() {
    ToolRunner runner(Generous);
    const std::optional<ToolOutcome> outcome =
        runTool(runner, "sh", {"-c", "head -c 3000000 /dev/zero | tr '\\0' y; echo tail"});
    QVERIFY(outcome);
    QVERIFY(outcome->answered);
    QCOMPARE(outcome->output, QString(ToolRunner::OutputCap, QLatin1Char('y')));
}

void TestToolRunner::cancelKillsTheGroupAndDropsTheResult() {
    QTemporaryDir folder;
    const QString pidFile = folder.filePath("pid");
    ToolRunner runner(60s);
    int calls = 0;
    runner.run("sh", {"-c", "echo $$ > \"$0\"; sleep 60 & exec sleep 60", pidFile},
               [&calls](const ToolOutcome&) { ++calls; });
    QTRY_VERIFY_WITH_TIMEOUT(writtenPid(pidFile) > 0, 20000);
    const pid_t group = writtenPid(pidFile);
    QVERIFY(groupAlive(group));

    runner.cancel();
    QVERIFY(!runner.isRunning());
    QVERIFY(groupGoneSoon(group));

    // The dropped result could only come from what the cancelled run left posted or from
    // its killed process; the next run's whole course comes after both.
    const std::optional<ToolOutcome> later = runTool(runner, "printf", {"later"});
    QVERIFY(later && later->answered);
    QCOMPARE(later->output, QString("later"));
    QCOMPARE(calls, 0);
}

void TestToolRunner::deadlineBoundsEveryRun() {
    QTemporaryDir folder;
    const QString mark = folder.filePath("ran");
    // Neither the tool nor the runner's own limit ends the run within the wait: an outcome at
    // all shows the deadline did.
    ToolRunner runner(Unreached);
    runner.setDeadline(QDeadlineTimer(Bound));
    std::optional<ToolOutcome> outcome = runTool(runner, "sleep", {"600"});
    QVERIFY(outcome);
    QVERIFY(!outcome->answered);

    // Past the deadline a run gives no answer without starting the tool.
    outcome = runTool(runner, "touch", {mark});
    QVERIFY(outcome);
    QVERIFY(!outcome->answered);
    QVERIFY(!QFile::exists(mark));

    runner.setDeadline(QDeadlineTimer(QDeadlineTimer::Forever));
    outcome = runTool(runner, "touch", {mark});
    QVERIFY(outcome && outcome->answered);
    QVERIFY(QFile::exists(mark));
}

void TestToolRunner::doneMayStartTheNextRun() {
    ToolRunner runner(Generous);
    const std::optional<QString> joined = await<QString>([&](auto done) {
        runner.run("printf", {"one"}, [&runner, done](const ToolOutcome& first) {
            runner.run("printf", {"two"}, [first, done](const ToolOutcome& second) {
                done(first.output + second.output);
            });
        });
    });
    QCOMPARE(joined, std::optional<QString>("onetwo"));
}

void TestToolRunner::secondRunWhileOneRunsGetsNoAnswer() {
    // A run started while another runs is a programming error: its tool never starts, it gets
    // no answer (later, from the event loop), and the first run goes on unharmed.
    QTemporaryDir folder;
    const QString pidFile = folder.filePath("pid");
    const QString go = folder.filePath("go");
    const QString mark = folder.filePath("second ran");
    ToolRunner runner(Unreached);
    std::optional<ToolOutcome> first;
    runner.run("sh",
               {"-c", "echo $$ > \"$0\"; while [ ! -e \"$1\" ]; do sleep 0.05; done; printf first",
                pidFile, go},
               [&first](const ToolOutcome& outcome) { first = outcome; });
    QTRY_VERIFY_WITH_TIMEOUT(writtenPid(pidFile) > 0, 20000);

    QTest::ignoreMessage(QtWarningMsg, "ToolRunner: a run was started while another is running");
    std::optional<ToolOutcome> second;
    runner.run("touch", {mark}, [&second](const ToolOutcome& outcome) { second = outcome; });
    QVERIFY(!second);
    QTRY_VERIFY_WITH_TIMEOUT(second.has_value(), 20000);
    QVERIFY(!second->answered);
    QVERIFY(!QFile::exists(mark));
    QVERIFY(runner.isRunning());
    QVERIFY(groupAlive(writtenPid(pidFile)));

    QVERIFY(QFile(go).open(QIODevice::WriteOnly));
    QTRY_VERIFY_WITH_TIMEOUT(first.has_value(), 20000);
    QVERIFY(first->answered);
    QCOMPARE(first->output, QString("first"));
    QVERIFY(!QFile::exists(mark));
}

void TestToolRunner::standardInputIsNullDevice() {
    // Reading the input meets its end at once: nothing is inherited, nothing waits.
    ToolRunner runner(Generous);
    std::optional<ToolOutcome> outcome =
        runTool(runner, "sh", {"-c", "if read -r line; then echo got; else echo eof; fi"});
    QVERIFY(outcome && outcome->answered);
    QCOMPARE(outcome->output, QString("eof\n"));
    outcome = runTool(runner, "sh", {"-c", "readlink /proc/self/fd/0"});
    QVERIFY(outcome && outcome->answered);
    QCOMPARE(outcome->output, QString("/dev/null\n"));
}

void TestToolRunner::toolsDieWithTheApplication() {
    // This test program, started again as a helper, runs a hanging tool; the helper is then
    // killed outright, with no chance to clean up.
    QTemporaryDir folder;
    const QString pidFile = folder.filePath("pid");
    QProcess helper;
    helper.start(QCoreApplication::applicationFilePath(), {"--run-hanging-tool", pidFile});
    QVERIFY(helper.waitForStarted(20000));
    QTRY_VERIFY_WITH_TIMEOUT(writtenPid(pidFile) > 0, 20000);
    const pid_t group = writtenPid(pidFile);
    QVERIFY(groupAlive(group));

    helper.kill();
    QVERIFY(helper.waitForFinished(20000));
    QVERIFY2(groupGoneSoon(group), "the tool outlived the application");
}

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--run-hanging-tool") == 0) {
        QCoreApplication app(argc, argv);
        ToolRunner runner(60s);
        runner.run("sh", {"-c", "echo $$ > \"$0\"; exec sleep 60", QString::fromLocal8Bit(argv[2])},
                   [](const ToolOutcome&) { QCoreApplication::exit(1); });
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    TestToolRunner test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_tool_runner.moc"
