#include "app/SingleInstance.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
const QString program = QStringLiteral(PELLWICK_BUILD_DIR "/bin/pellwick");
constexpr int AnswerMs = 30000;
} // namespace

// The real program, started as the desktop starts it, against a user of its own: a
// temporary home, data and runtime folder.
class TestSingleInstance : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> user;
    std::vector<std::unique_ptr<QProcess>> started;
    QHash<QProcess*, QByteArray> outputs;

    QString runtimeFolder() const { return user->filePath(QStringLiteral("run")); }
    QString settingsFile(const char* name) const {
        return user->filePath(QStringLiteral("data/Pellwick/")) + QString::fromLatin1(name);
    }

    // A fresh user for every test: nothing runs for it yet.
    void newUser() {
        user = std::make_unique<QTemporaryDir>();
        QVERIFY(user->isValid());
        QVERIFY(QDir().mkpath(runtimeFolder()));
        QFile::setPermissions(runtimeFolder(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The test's own SingleInstance looks in the same runtime folder.
        qputenv("XDG_RUNTIME_DIR", runtimeFolder().toUtf8());
    }

    QProcess* start(const QStringList& documents, bool afterRestart = false) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), user->path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), user->filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           QStringLiteral("pellwick.*.debug=true"));
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.remove(QString::fromLatin1(SingleInstance::RestartVariable));
        if (afterRestart)
            environment.insert(QString::fromLatin1(SingleInstance::RestartVariable),
                               QStringLiteral("1"));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(user->path());
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program, documents);
        started.push_back(std::move(process));
        return started.back().get();
    }

    // Waits until the process has written the text (its output is kept from its start).
    bool saysSoon(QProcess* process, const QByteArray& text) {
        QByteArray& output = outputs[process];
        QDeadlineTimer deadline(AnswerMs);
        process->waitForStarted(AnswerMs);
        while (true) {
            output += process->readAllStandardOutput();
            if (output.contains(text))
                return true;
            if (deadline.hasExpired() || process->state() != QProcess::Running)
                return false;
            process->waitForReadyRead(100);
        }
    }

    // Waits for the process to say that it is the running instance and has started.
    bool becameRunningInstance(QProcess* process) {
        return saysSoon(process, "running instance") && saysSoon(process, "pellwick.app: started");
    }

    bool endedWithSuccess(QProcess* process) {
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(AnswerMs);
        const bool success = process->state() == QProcess::NotRunning &&
                             process->exitStatus() == QProcess::NormalExit &&
                             process->exitCode() == 0;
        if (!success)
            qWarning() << process->exitCode() << outputs[process] + process->readAll();
        return success;
    }

private slots:
    void cleanup() {
        for (auto& process : started) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(AnswerMs);
            }
        }
        started.clear();
        outputs.clear();
    }

    void laterStartHandsItsDocumentsToTheRunningProgram() {
        newUser();
        QProcess* first = start({});
        QVERIFY(becameRunningInstance(first));
        const QByteArray location = bytesOf(settingsFile("Preferences1"));
        const QByteArray prefs = bytesOf(settingsFile("Preferences2"));
        QVERIFY(!location.isEmpty() && !prefs.isEmpty());
        const QFileInfo socket(SingleInstance::serverName());
        QCOMPARE(socket.permissions() &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFileDevice::Permissions());

        QProcess* second = start({QStringLiteral("list.pwk"), QStringLiteral("/lists/b.pwk")});
        QVERIFY(endedWithSuccess(second));
        QVERIFY(saysSoon(first, "documents received QList(\"" +
                                    user->filePath(QStringLiteral("list.pwk")).toUtf8() +
                                    "\", \"/lists/b.pwk\")"));
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(bytesOf(settingsFile("Preferences1")), location);
        QCOMPARE(bytesOf(settingsFile("Preferences2")), prefs);
    }

    // The paths arrive as given, in order, whatever characters they hold.
    void pathsArriveWholeAndInOrder() {
        newUser();
        SingleInstance running;
        QCOMPARE(running.start({}, false), SingleInstance::Role::First);
        QSignalSpy received(&running, &SingleInstance::documentsReceived);
        const QStringList documents{
            QStringLiteral("/a b/\"quoted\" 'too'.pwk"), QStringLiteral("/x/Adressen ü €.PWK"),
            QStringLiteral("-leading dash.pwk"), QStringLiteral("/folder/")};
        QProcess* later = start(documents);
        QVERIFY(received.wait(AnswerMs));
        QVERIFY(endedWithSuccess(later));
        QCOMPARE(
            received.at(0).at(0).toStringList(),
            QStringList({documents.at(0), documents.at(1),
                         user->filePath(QStringLiteral("-leading dash.pwk")), documents.at(3)}));
        QVERIFY(!QFile::exists(settingsFile("Preferences1")));
    }

    void startsAtTheSameMomentEndWithOneInstance() {
        for (int round = 0; round < 5; ++round) {
            newUser();
            QProcess* one = start({});
            QProcess* other = start({});
            QVERIFY(one->waitForStarted(AnswerMs) && other->waitForStarted(AnswerMs));
            // One of them hands over to the other and ends; the other keeps running.
            QDeadlineTimer deadline(AnswerMs);
            while (one->state() == QProcess::Running && other->state() == QProcess::Running &&
                   !deadline.hasExpired())
                QTest::qWait(50);
            QProcess* ended = one->state() == QProcess::Running ? other : one;
            QProcess* running = ended == one ? other : one;
            QVERIFY(endedWithSuccess(ended));
            QCOMPARE(running->state(), QProcess::Running);
            // The survivor is the running instance and has its settings.
            QVERIFY(endedWithSuccess(start({})));
            QVERIFY(!bytesOf(settingsFile("Preferences2")).isEmpty());
            const QByteArray output =
                outputs[ended] + ended->readAll() + outputs[running] + running->readAll();
            QVERIFY2(!output.contains("Database Error"), output.constData());
            cleanup();
        }
    }

    // The process Preferences starts in its place does not hand its start-up to the instance
    // that is quitting: it waits for it to end and then runs on its own.
    void restartWaitsForTheInstanceItReplaces() {
        newUser();
        auto quitting = std::make_unique<SingleInstance>();
        QCOMPARE(quitting->start({}, false), SingleInstance::Role::First);
        QSignalSpy received(quitting.get(), &SingleInstance::documentsReceived);
        QProcess* restarted = start({}, true);
        QVERIFY(!received.wait(1500));
        QCOMPARE(restarted->state(), QProcess::Running);

        quitting.reset();
        QVERIFY(becameRunningInstance(restarted));
        QVERIFY(endedWithSuccess(start({})));
        QCOMPARE(restarted->state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
