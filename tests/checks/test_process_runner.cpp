/*
 * Runs real shell utilities through ProcessRunner and checks the text each run returns, along with
 * the flags that explain an empty result. The constructor sets a time bound. Execute returns the
 * captured output, Result gives the same text again, and noAnswer, timedOut and isCancelled tell
 * the empty cases apart. Rows cover merged error output, output kept under a failing exit status,
 * a 300000-character output, a hung child killed by the bound (even while a grandchild holds the
 * pipe), cancellation from another thread, a missing program and an empty standard input.
 */
#include "checks/ProcessRunner.h"

#include <QElapsedTimer>
#include <QtTest>

#include <csignal>
#include <thread>

using namespace std::chrono_literals;

class TestProcessRunner : public QObject {
    Q_OBJECT

private slots:
    void capturesOutput_data();
    void capturesOutput();
    void timeLimitKillsHungChild_data();
    void timeLimitKillsHungChild();
    void cancelFromAnotherThread();
    void missingProgram();
    void standardInputIsNullDevice();
};

void TestProcessRunner::capturesOutput_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    // printf receives "$(c)" as a literal argument, because no shell stands between the runner and
    // the program; the format has no newline, so neither does the expected text.
    QTest::newRow("standard output")
        << "printf" << QStringList{"%s|%s", "a b", "$(c)"} << "a b|$(c)";
    // Both lines appear in one string, in order, so error output is captured along with standard
    // output.
    QTest::newRow("error output merged")
        << "sh" << QStringList{"-c", "echo out; echo err >&2"} << "out\nerr\n";
    QTest::newRow("failing exit status keeps output")
        << "sh" << QStringList{"-c", "echo partial; exit 3"} << "partial\n";
    // The whole 300000-character stream must come back intact, not just its first read.
    QTest::newRow("large output") << "sh"
                                  << QStringList{"-c", "head -c 300000 /dev/zero | tr '\\0' x"}
                                  << QString(300000, QLatin1Char('x'));
}

void TestProcessRunner::capturesOutput() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);

    ProcessRunner runner(10s);
    QCOMPARE(runner.Execute(program, arguments), expected);
    QCOMPARE(runner.Result(), expected);
    QVERIFY(!runner.noAnswer());
    QVERIFY(!runner.timedOut());
}

void TestProcessRunner::timeLimitKillsHungChild_data() {
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("silent") << QStringList{"-c", "exec sleep 60"};
    QTest::newRow("printed before hanging") << QStringList{"-c", "echo early; exec sleep 60"};
    // A grandchild that keeps the output pipe open must not hold the run either; it leaves
    // its process id in a file, so the test can end it.
    QTest::newRow("grandchild holds the output")
        << QStringList{"-c", "sleep 60 & echo $! > \"$0\"; echo early; wait"};
}

void TestProcessRunner::timeLimitKillsHungChild() {
    QFETCH(QStringList, arguments);

    QTemporaryDir folder;
    const QString pidFile = folder.filePath("grandchild.pid");
    // With sh -c, the word after the script becomes $0, so the third row writes the grandchild's
    // id to this path; the other two rows ignore it.
    arguments.insert(2, pidFile); // $0 of the script
    // The guard kills the grandchild even when a check below fails early; in rows that write no
    // file, open fails and nothing is killed.
    auto endGrandchild = qScopeGuard([&pidFile] {
        QFile file(pidFile);
        if (file.open(QIODevice::ReadOnly))
            ::kill(static_cast<pid_t>(file.readAll().trimmed().toInt()), SIGKILL);
    });

    // The 700 ms bound ends the run long before the script's 60 s sleep, so the 20000 ms check
    // below can only pass if the child was killed.
    ProcessRunner runner(700ms);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(runner.Execute("sh", arguments), QString());
    // Far below the child's 60 s: the child was killed, not waited for.
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(runner.noAnswer());
    QVERIFY(runner.timedOut());
    QCOMPARE(runner.Result(), QString());

    // The runner stays usable after a timed-out run.
    QCOMPARE(runner.Execute("printf", {"next"}), QString("next"));
    QVERIFY(!runner.noAnswer());
}

void TestProcessRunner::cancelFromAnotherThread() {
    ProcessRunner runner(60s);
    QElapsedTimer clock;
    clock.start();
    // This thread blocks in Execute while the canceller calls cancel 300 ms later; join runs after
    // Execute returns, so the thread ends before runner leaves scope.
    std::thread canceller([&runner] {
        std::this_thread::sleep_for(300ms);
        runner.cancel();
    });
    const QString output = runner.Execute("sh", {"-c", "echo early; exec sleep 60"});
    canceller.join();

    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(output, QString());
    QVERIFY(runner.noAnswer());
    // A cancelled run sets noAnswer but not timedOut, which keeps cancellation apart from the time
    // bound.
    QVERIFY(!runner.timedOut());
    QVERIFY(runner.isCancelled());

    // Every later run returns at once without starting anything.
    QCOMPARE(runner.Execute("printf", {"later"}), QString());
    QVERIFY(runner.noAnswer());
}

void TestProcessRunner::missingProgram() {
    ProcessRunner runner(10s);
    // A program that cannot start gives empty text and noAnswer without timedOut.
    QCOMPARE(runner.Execute("pellwick-no-such-program", {"--url", "http://a"}), QString());
    QVERIFY(runner.noAnswer());
    QVERIFY(!runner.timedOut());
}

void TestProcessRunner::standardInputIsNullDevice() {
    // Reading the input meets its end at once: nothing is inherited, nothing waits.
    ProcessRunner runner(10s);
    QCOMPARE(runner.Execute("sh", {"-c", "if read -r line; then echo got; else echo eof; fi"}),
             QString("eof\n"));
    // On Linux, /proc/self/fd/0 names the child's own standard input, which must be /dev/null.
    QCOMPARE(runner.Execute("sh", {"-c", "readlink /proc/self/fd/0"}), QString("/dev/null\n"));
    QVERIFY(!runner.timedOut());
}

QTEST_GUILESS_MAIN(TestProcessRunner)
#include "test_process_runner.moc"
