#include "app/App.h"
#include "home/Window1.h"
#include "preferences/UpDownArrows.h"
#include "preferences/WindowP.h"
#include "store/BuiltInKeys.h"
#include "store/SettingsFiles.h"
#include "support/AppTestMain.h"
#include "support/Documents.h"
#include "support/Files.h"
#include "support/SeamFakes.h"
#include "widgets/DocumentMessages.h"
#include "widgets/Module1.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QRect availableArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QPoint centred() {
    const QRect area = availableArea();
    const QSize window = Window1::instance()->size();
    return QPoint(area.left() + (area.width() - window.width()) / 2,
                  area.top() + (area.height() - window.height()) / 2);
}

QStringList rowsOf(const QString& path, const QString& query, int columns) {
    SqlDatabase db;
    if (!db.open(path, BuiltInKeys::settingsKey(), SqlDatabase::OpenMode::Existing))
        return {QStringLiteral("cannot open: ") + db.errorMessage()};
    QStringList rows;
    SqlStatement select = db.prepare(query);
    while (select.step()) {
        QStringList row;
        for (int i = 0; i < columns; ++i)
            row << select.columnText(i);
        rows << row.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private:
    int scenario = 0;
    QString dataHome;
    QString folder;
    QString file1() const { return folder + QStringLiteral("/Preferences1"); }
    // The Location row a first start writes: the Home window centred.
    static QStringList firstLocation() {
        const QPoint position = centred();
        return {QStringLiteral("%1|%2|640|480").arg(position.x()).arg(position.y())};
    }
    QString file2() const { return folder + QStringLiteral("/Preferences2"); }

    // Writes Preferences1 with the given Location row, as an earlier run would have left it.
    void writeLocationFile(const QString& left, const QString& top) {
        QVERIFY(QDir().mkpath(folder));
        SqlDatabase db;
        QVERIFY(db.open(file1(), BuiltInKeys::settingsKey(), SqlDatabase::OpenMode::Create));
        QVERIFY(SettingsFiles::createLocation(db, 1, 1));
        QCOMPARE(SettingsFiles::writeLocation(db, left, top), SettingsFiles::RowWrite::Written);
    }

    void writePrefsFile(const QStringList& settings) {
        QVERIFY(QDir().mkpath(folder));
        SqlDatabase db;
        QVERIFY(db.open(file2(), BuiltInKeys::settingsKey(), SqlDatabase::OpenMode::Create));
        QVERIFY(SettingsFiles::createPrefs(db));
        QCOMPARE(SettingsFiles::writePrefs(db, settings), SettingsFiles::RowWrite::Written);
    }

private slots:
    // Every test starts from a data folder of its own, as on a new machine.
    void init() {
        dataHome = TestHome::filePath(QStringLiteral("data%1").arg(++scenario));
        qputenv("XDG_DATA_HOME", dataHome.toUtf8());
        folder = dataHome + QStringLiteral("/Pellwick");
        // A Home window that was never placed, as at the start of a process.
        Window1::instance()->setAttribute(Qt::WA_Moved, false);
    }

    void firstStart() {
        RecordingMessages messages;
        QVERIFY(App::instance()->Event_Open());
        QCOMPARE(messages.texts, QStringList());

        QCOMPARE(App::instance()->AppTitle, QStringLiteral("Pellwick"));
        QCOMPARE(App::instance()->dFdr.absolutePath(), folder);
        // Owner-only: rwx for the user, nothing for group and others.
        const auto userGroupOther = QFileInfo(folder).permissions() & QFile::Permissions(0x0777);
        QCOMPARE(userGroupOther, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);

        for (const QString& path : {file1(), file2()}) {
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            QVERIFY(!file.read(16).startsWith("SQLite format 3"));
            QCOMPARE(QFileInfo(path).permissions() & QFile::Permissions(0x0777),
                     QFile::ReadUser | QFile::WriteUser);
        }
        QCOMPARE(rowsOf(file1(), QStringLiteral("SELECT * FROM Location"), 4), firstLocation());
        QCOMPARE(rowsOf(file2(), QStringLiteral("SELECT * FROM Prefs"), 40),
                 QStringList{QString(39, QLatin1Char('|'))});
        const QPoint position = centred();

        QCOMPARE(App::instance()->Left0, position.x());
        QCOMPARE(App::instance()->Top0, position.y());
        QCOMPARE(Window1::instance()->pos(), position);
        WindowP* prefs = WindowP::instance();
        QVERIFY(prefs->isHidden());
        QCOMPARE(prefs->pos(), position);
        QCOMPARE(QPoint(Module1::WindowLeft, Module1::WindowTop), position);
        QCOMPARE(prefs->AddressField1->text(), folder);
        QCOMPARE(prefs->AddressField1->toolTip(), folder);
    }

    void secondFileMissing() {
        writeLocationFile(QStringLiteral("321"), QStringLiteral("234"));
        RecordingMessages messages;
        QVERIFY(App::instance()->Event_Open());
        QCOMPARE(messages.texts, QStringList());
        QVERIFY(QFile::exists(file2()));
        QCOMPARE(rowsOf(file1(), QStringLiteral("SELECT x1, x2 FROM Location"), 2),
                 QStringList{QStringLiteral("321|234")});
        QCOMPARE(Window1::instance()->pos(), QPoint(321, 234));
        QCOMPARE(WindowP::instance()->pos(), QPoint(321, 234));
    }

    // The saved texts as numbers: either one that reads as 0 centres the window; any other
    // saved position is used as it stands, also off every screen.
    void savedPositionTexts_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QPoint>("expected"); // (0, 0) stands for the centred position

        QTest::newRow("left 0") << "0"
                                << "200" << QPoint();
        QTest::newRow("top 0") << "200"
                               << "0" << QPoint();
        QTest::newRow("left empty") << ""
                                    << "200" << QPoint();
        QTest::newRow("left no number") << "left"
                                        << "200" << QPoint();
        QTest::newRow("off the screen") << "-300"
                                        << "200" << QPoint(-300, 200);
        QTest::newRow("leading number read") << "12px"
                                             << " 34" << QPoint(12, 34);
        QTest::newRow("fractions dropped") << "75.9"
                                           << "20.2" << QPoint(75, 20);
    }
    void savedPositionTexts() {
        QFETCH(QString, left);
        QFETCH(QString, top);
        QFETCH(QPoint, expected);
        writeLocationFile(left, top);

        RecordingMessages messages;
        QVERIFY(App::instance()->Event_Open());
        QCOMPARE(messages.texts, QStringList());
        const QPoint position = expected.isNull() ? centred() : expected;
        QCOMPARE(Window1::instance()->pos(), position);
        QCOMPARE(WindowP::instance()->pos(), position);
        QCOMPARE(QPoint(Module1::WindowLeft, Module1::WindowTop), position);
        // Start-up changes nothing in an existing file.
        QCOMPARE(rowsOf(file1(), QStringLiteral("SELECT x1, x2 FROM Location"), 2),
                 QStringList{left + QLatin1Char('|') + top});
    }

    // A file that cannot be opened or created: one message, start-up ends non-zero and
    // goes no further. A file that cannot be read is named.
    void failedStart_data() {
        // 0 Preferences1, 1 Preferences2, 2 no folder possible, 3 Location that takes no row
        QTest::addColumn<int>("damage");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("secondCreated");
        QTest::addColumn<QString>("named"); // the file the message ends with
        QTest::newRow("damaged Preferences1")
            << 0 << QStringLiteral("Database Error: 26\n\n") << false << "Preferences1";
        QTest::newRow("damaged Preferences2")
            << 1 << QStringLiteral("Database Error: 26\n\n") << true << "Preferences2";
        QTest::newRow("folder cannot be made")
            << 2 << QStringLiteral("Database Error\n\nThere was an error when creating a database.")
            << false << "";
        QTest::newRow("Location cannot be repaired")
            << 3 << QStringLiteral("Database Error\n\nThere was an error when creating a database.")
            << false << "";
        // Neither may hold the start in open(), where no signal is served yet.
        QTest::newRow("pipe as Preferences1-journal")
            << 4 << QStringLiteral("Database Error: 14\n\n") << false << "Preferences1";
        QTest::newRow("pipe as Preferences1")
            << 5 << QStringLiteral("Database Error: 14\n\n") << false << "Preferences1";
    }
    void failedStart() {
        QFETCH(int, damage);
        QFETCH(QString, message);
        QFETCH(bool, secondCreated);
        QFETCH(QString, named);
        if (damage == 0) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(writeFile(file1(), QByteArray(4096, '\x5a')));
        } else if (damage == 1) {
            writeLocationFile(QStringLiteral("10"), QStringLiteral("20"));
            QVERIFY(writeFile(file2(), QByteArray(4096, '\x5a')));
        } else if (damage == 2) {
            // A plain file where the data folder should be.
            QVERIFY(writeFile(dataHome, "not a folder"));
        } else if (damage == 3) {
            // A Location table without a row, whose columns the first row does not fit.
            QVERIFY(QDir().mkpath(folder));
            SqlDatabase db;
            QVERIFY(db.open(file1(), BuiltInKeys::settingsKey(), SqlDatabase::OpenMode::Create));
            QVERIFY(db.exec(QStringLiteral("create table Location (y Text)")));
        } else {
            if (damage == 4)
                writeLocationFile(QStringLiteral("10"), QStringLiteral("20"));
            QVERIFY(QDir().mkpath(folder));
            const QString pipe = damage == 4 ? file1() + QStringLiteral("-journal") : file1();
            QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        }
        const QByteArray before = damage == 1 ? QByteArray(4096, '\x5a') : QByteArray();

        RecordingMessages messages;
        // A start held in open() ends the whole test program here, as a failure.
        ::alarm(60);
        const int exitCode = App::instance()->run({});
        ::alarm(0);
        QCOMPARE(exitCode, 1);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts.first().startsWith(message), qPrintable(messages.texts.first()));
        if (!named.isEmpty())
            QVERIFY2(messages.texts.first().endsWith(QStringLiteral("\n\nFile: ") + folder +
                                                     QLatin1Char('/') + named),
                     qPrintable(messages.texts.first()));
        QCOMPARE(QFile::exists(file2()), secondCreated);
        if (damage == 1) {
            QFile file(file2());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), before);
        }
    }

    // A settings folder that an earlier version left open to others is closed; the files
    // the start creates in it are the user's only.
    void existingFolderIsClosedToOthers() {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7755)));
        RecordingMessages messages;
        QVERIFY(App::instance()->Event_Open());
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(QFileInfo(folder).permissions() & QFile::Permissions(0x0777),
                 QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        QCOMPARE(QFileInfo(file2()).permissions() & QFile::Permissions(0x0777),
                 QFile::ReadUser | QFile::WriteUser);
    }

    // A file left without its table or row gets the row that creation writes.
    void repairsMissingRows() {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(file1(), QByteArray()));
        {
            SqlDatabase db;
            QVERIFY(db.open(file2(), BuiltInKeys::settingsKey(), SqlDatabase::OpenMode::Create));
            QVERIFY(db.exec(SettingsFiles::createPrefsStatement()));
        }
        RecordingMessages messages;
        QVERIFY(App::instance()->Event_Open());
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(rowsOf(file1(), QStringLiteral("SELECT * FROM Location"), 4), firstLocation());
        QCOMPARE(rowsOf(file2(), QStringLiteral("SELECT * FROM Prefs"), 40),
                 QStringList{QString(39, QLatin1Char('|'))});
        QCOMPARE(WindowP::instance()->DefaultFieldB2->toPlainText(), QStringLiteral("http://"));
    }

    // A file of random bytes at the name of a settings file's journal: the library finds no
    // journal in it and removes it, so the start goes on. One that another user placed there is
    // refused, and the start ends with the message of that file.
    void aStrayFileAtASettingsJournal_data() {
        QTest::addColumn<bool>("theirs");
        QTest::newRow("this user's") << false;
        QTest::newRow("another user's") << true;
    }
    void aStrayFileAtASettingsJournal() {
        QFETCH(bool, theirs);
        writeLocationFile(QStringLiteral("10"), QStringLiteral("20"));
        writePrefsFile({});
        const QString stray = file2() + QStringLiteral("-journal");
        QByteArray bytes(4096, '\x5a');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(1 + (i * 7919 + 13) % 255);
        QVERIFY(writeFile(stray, bytes));
        if (theirs && ::chown(QFile::encodeName(stray).constData(), 65534, 65534) != 0)
            QSKIP("another user's file can only be made as root");
        RecordingMessages messages;
        QCOMPARE(App::instance()->Event_Open(), !theirs);
        if (theirs) {
            QCOMPARE(messages.texts.size(), 1);
            QVERIFY2(messages.texts.first().startsWith(QStringLiteral("Database Error: 14\n\n")),
                     qPrintable(messages.texts.first()));
            QVERIFY(QFile::exists(stray));
        } else {
            QCOMPARE(messages.texts, QStringList());
            QVERIFY(!QFile::exists(stray));
        }
    }

    // A settings file that did not hold after the rollback of a write that was cut off: the start
    // goes on with what can be read, and names the copies kept from before.
    void aSettingsFileThatDidNotHoldNamesItsCopies() {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(
            damagedAndCutOff(file1(), {QStringLiteral("a@b.test")}, QStringLiteral("settings")));
        RecordingMessages messages;
        QVERIFY(App::instance()->Event_Open());
        QCOMPARE(messages.texts, QStringList{DocumentMessages::keptCopiesMessage(
                                     {file1() + QStringLiteral(".before-recovery"),
                                      file1() + QStringLiteral("-journal.before-recovery")})});
        QCOMPARE(rowsOf(file1(), QStringLiteral("SELECT * FROM Location"), 4), firstLocation());
    }

    // The very first start was cut off while it made Preferences1: its journal holds a header
    // alone. The next start rolls it back and makes the file anew.
    void aFirstCreationCutOffIsMadeAnew() {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(SettingsFiles::makePrivateFile(file1()));
        QVERIFY(killMidSave(file1(), QStringLiteral("settings")));
        RecordingMessages messages;
        QVERIFY(App::instance()->Event_Open());
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(rowsOf(file1(), QStringLiteral("SELECT * FROM Location"), 4), firstLocation());
    }

    void storedValuesReachControls_data() {
        QTest::addColumn<QStringList>("stored"); // x1 to x7
        QTest::addColumn<QStringList>("shown");  // A1 A2 A3 ticked, flags, A2a, B1, B2
        QTest::addColumn<QString>("folder");     // "stored", "desktop" or "home"

        const QString existing = QDir::tempPath();
        QTest::newRow("all empty")
            << QStringList{"", "", "", "", "", "", ""}
            << QStringList{"0", "0", "0", "0", "0", "0", "1", "", "http://"} << "home";
        QTest::newRow("flags on, values kept")
            << QStringList{"1", existing, "1", "7", "1", "me@example.org", "http://example.org"}
            << QStringList{"1",
                           "1",
                           "1",
                           "1",
                           "1",
                           "1",
                           "7",
                           "me@example.org",
                           "http://example.org"}
            << "stored";
        QTest::newRow("all off again")
            << QStringList{"", "", "", "", "", "", ""}
            << QStringList{"0", "0", "0", "0", "0", "0", "1", "", "http://"} << "home";
        QTest::newRow("zeros mean unset")
            << QStringList{"0", "0", "0", "0", "0", "0", "0"}
            << QStringList{"0", "0", "0", "0", "0", "0", "1", "", "http://"} << "home";
        QTest::newRow("only exactly 1 is on")
            << QStringList{"2", "", "yes", "75", "1.0", " a@b.c ", "x"}
            << QStringList{"0", "0", "1", "0", "0", "1", "75", " a@b.c ", "x"} << "home";
        QTest::newRow("deleted folder falls back to the Desktop")
            << QStringList{"", existing + "/no-such-folder-here", "", "", "", "", ""}
            << QStringList{"0", "0", "0", "0", "0", "0", "1", "", "http://"} << "desktop";
        // A file there would be run by the desktop's handler when shown.
        const QString script = TestHome::filePath(QStringLiteral("script.sh"));
        QVERIFY(writeFile(script, "#!/bin/sh\n"));
        QVERIFY(
            QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QTest::newRow("a file falls back to the Desktop")
            << QStringList{"", script, "", "", "", "", ""}
            << QStringList{"0", "0", "0", "0", "0", "0", "1", "", "http://"} << "desktop";
    }
    void storedValuesReachControls() {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, shown);
        QFETCH(QString, folder);
        const QString desktop = TestHome::filePath(QStringLiteral("Desktop"));
        if (folder == QLatin1String("desktop"))
            QVERIFY(QDir().mkpath(desktop));
        writePrefsFile(stored);

        RecordingMessages messages;
        const bool started = App::instance()->Event_Open();
        QDir(desktop).removeRecursively();
        QVERIFY(started);
        QCOMPARE(messages.texts, QStringList());
        for (int column = 1; column <= 7; ++column)
            QCOMPARE(App::instance()->MyText(column), stored.at(column - 1));

        WindowP* p = WindowP::instance();
        const auto ticked = [](QCheckBox* box) {
            return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        };
        const QStringList actual{
            ticked(p->CheckBoxA1),   ticked(p->CheckBoxA2),     ticked(p->CheckBoxA3),
            p->EditFieldA1->text(),  p->EditFieldA2->text(),    p->EditFieldA3->text(),
            p->EditFieldA2a->text(), p->DefaultFieldB1->text(), p->DefaultFieldB2->toPlainText()};
        QCOMPARE(actual, shown);
        QCOMPARE(p->UpDownArrowsA1->isEnabled(), p->CheckBoxA2->isChecked());

        const QString expectedFolder = folder == QLatin1String("stored")    ? stored.at(1)
                                       : folder == QLatin1String("desktop") ? desktop
                                                                            : TestHome::path();
        QCOMPARE(p->DefaultFieldA1->text(), expectedFolder);
        QCOMPARE(p->DefaultFieldA1->toolTip(), expectedFolder);
    }

    // Placed, moved, recorded and loaded again: the window comes back where it was left.
    void positionRoundTrip() {
        RecordingMessages messages;
        QVERIFY(App::instance()->Event_Open());
        Window1* home = Window1::instance();
        home->show();
        QVERIFY(QTest::qWaitForWindowExposed(home));
        home->move(home->pos() + QPoint(37, 21));
        const QPoint moved = home->pos();
        QCOMPARE(SettingsFiles::writeLocation(App::instance()->myDB0, QString::number(moved.x()),
                                              QString::number(moved.y())),
                 SettingsFiles::RowWrite::Written);
        home->hide();

        QVERIFY(App::instance()->Event_Open());
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(home->pos(), moved);
        QCOMPARE(WindowP::instance()->pos(), moved);
        QCOMPARE(QPoint(Module1::WindowLeft, Module1::WindowTop), moved);
        QCOMPARE(rowsOf(file1(), QStringLiteral("SELECT x3, x4 FROM Location"), 2),
                 QStringList{QStringLiteral("640|480")});
    }
};

PELLWICK_STARTUP_TEST_MAIN(TestStartup)

#include "test_startup.moc"
