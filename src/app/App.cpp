#include "app/App.h"

#include "app/DocumentHandOver.h"
#include "app/FileTypes.h"
#include "app/MainWindowRegistration.h"
#include "app/SingleInstance.h"
#include "app/WindowPlacement.h"
#include "checks/TextFunctions.h"
#include "home/Window1.h"
#include "listcore/ListWindow.h"
#include "preferences/WindowP.h"
#include "store/BuiltInKeys.h"
#include "store/SettingsFiles.h"
#include "widgets/DocumentMessages.h"
#include "widgets/Module1.h"
#include "widgets/Seams.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>

#include <limits>
#include <utility>

Q_LOGGING_CATEGORY(appLog, "pellwick.app", QtWarningMsg)

namespace {
App* theApp = nullptr;

// The numeric value of a text as a 32-bit integer (0 for no number), saturated. Val gives
// only finite numbers.
int toInt32(const QString& text) {
    const double value = Text::Val(text);
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

// Empty and "0" mean not set.
bool isUnset(const QString& value) {
    return value.isEmpty() || value == QLatin1String("0");
}

// Which file it was goes last, so the message the user may already know reads as before.
void showDatabaseError(const SqlDatabase& db) {
    Messages::instance().MsgBox(QStringLiteral("Database Error: ") +
                                QString::number(db.errorCode()) + QStringLiteral("\n\n") +
                                db.errorMessage() + QStringLiteral("\n\nFile: ") +
                                QDir::toNativeSeparators(db.filePath()));
}

void showCreationError() {
    Messages::instance().MsgBox(QStringLiteral("Database Error") + QStringLiteral("\n\n") +
                                QStringLiteral("There was an error when creating a database."));
}
} // namespace

App::App(int& argc, char** argv) : QApplication(argc, argv) {
    theApp = this;
    setApplicationName(QStringLiteral("pellwick"));
    // No display name: the window manager would append it to every title ("Pellwick:
    // Pellmail — Pellwick"), and the windows already carry the titles they should show.
    setApplicationVersion(QStringLiteral(PELLWICK_VERSION));
    setDesktopFileName(QStringLiteral("pellwick"));
    documentTurn.setSingleShot(true);
    connect(&documentTurn, &QTimer::timeout, this, &App::openNextDocument);
    // Quitting closes only the windows in view; the tools of a hidden list window's run end
    // here too.
    connect(this, &QCoreApplication::aboutToQuit, this, &App::stopListRuns);
}

App::~App() {
    if (theApp == this)
        theApp = nullptr;
}

App* App::instance() {
    return theApp;
}

void App::_ApplicationAddMenuHandlers() {
    addMenuHandler(QStringLiteral("FileNew"), [this] { return _FileNew_Action(); });
}

void App::_MakeDefaultView() {
    RegisterMainWindows();
    Window1::instance();
}

void App::takeDocumentsFrom(SingleInstance* running) {
    if (runningInstance)
        runningInstance->disconnect(this);
    runningInstance = running;
    if (running)
        connect(running, &SingleInstance::documentsReceived, this, &App::openDocuments);
}

int App::run(const QStringList& documents) {
    if (!Event_Open())
        return 1;
    Window1::instance()->Event_Open();
    started = true;
    qCDebug(appLog) << "started";
    // The command line's documents first.
    waitingDocuments = documents + waitingDocuments;
    if (!waitingDocuments.isEmpty())
        documentTurn.start(0);
    // Only now will this run open what later starts send.
    if (runningInstance)
        runningInstance->listen();
    return exec();
}

void App::quitOnSignal(int signalNumber) {
    qCDebug(appLog) << "signal" << signalNumber;
    if (started)
        quit();
    else
        exit(1);
}

bool App::event(QEvent* event) {
    if (event->type() != QEvent::Quit)
        return QApplication::event(event);
    if (runningInstance)
        runningInstance->stopListening();
    const bool handled = QApplication::event(event);
    if (!event->isAccepted() && started && runningInstance)
        runningInstance->listen();
    return handled;
}

void App::stopListRuns() {
    const QWidgetList windows = topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* list = qobject_cast<ListWindow*>(window))
            list->stopRun();
    }
}

bool App::Event_Open() {
    setQuitOnLastWindowClosed(true);
    AppTitle = QStringLiteral("Pellwick");
    AppFolder = QString::fromLatin1(SettingsFolderName);

    const QString folder = SettingsFiles::settingsFolderPath(AppFolder);
    if (folder.isEmpty()) {
        // No application-data folder at all: nowhere to create the settings files.
        showCreationError();
        return false;
    }
    dFdr = QDir(folder);
    // A folder that cannot be created shows up as a file that cannot be created.
    SettingsFiles::makeFolder(folder);

    if (!openSettingsFile0())
        return false;
    const auto location = SettingsFiles::readLocation(myDB0);
    Left0 = location ? toInt32(location->value(0)) : 0;
    Top0 = location ? toInt32(location->value(1)) : 0;

    if (!openSettingsFile1())
        return false;
    const auto prefs = SettingsFiles::readPrefs(myDB1);
    for (int column = 1; column <= SettingsFiles::PrefsColumns; ++column)
        setMyText(column, prefs ? prefs->value(column - 1) : QString());

    ReadSettings();
    placeWindows();
    return true;
}

bool App::openSettingsFile(SqlDatabase& db, const QString& fileName, SqlDatabase::OpenMode mode) {
    db.close();
    const bool opened = db.open(dFdr.filePath(fileName), BuiltInKeys::settingsKey(), mode);
    // A file that did not hold after its recovery: the user learns where its copies are.
    if (opened && !db.keptCopies().isEmpty())
        Messages::instance().MsgBox(DocumentMessages::keptCopiesMessage(db.keptCopies()));
    return opened;
}

bool App::openSettingsFile0() {
    if (!dFdr.exists(SettingsFiles::locationFileName()))
        return CreateDatabaseFile0();
    if (!openSettingsFile(myDB0, SettingsFiles::locationFileName(),
                          SqlDatabase::OpenMode::Existing)) {
        DisplayDatabaseError0();
        return false;
    }
    const QPoint position = centredPosition();
    if (!SettingsFiles::repairLocation(myDB0, position.x(), position.y())) {
        showCreationError();
        return false;
    }
    return true;
}

bool App::openSettingsFile1() {
    if (!dFdr.exists(SettingsFiles::prefsFileName()))
        return CreateDatabaseFile1();
    if (!openSettingsFile(myDB1, SettingsFiles::prefsFileName(), SqlDatabase::OpenMode::Existing)) {
        DisplayDatabaseError1();
        return false;
    }
    if (!SettingsFiles::repairPrefs(myDB1)) {
        showCreationError();
        return false;
    }
    return true;
}

bool App::CreateDatabaseFile0() {
    // The file is made owner-only first; the database then writes into it, and its journal
    // takes the same rights.
    if (!SettingsFiles::makePrivateFile(dFdr.filePath(SettingsFiles::locationFileName())) ||
        !openSettingsFile(myDB0, SettingsFiles::locationFileName(),
                          SqlDatabase::OpenMode::Create)) {
        showCreationError();
        return false;
    }
    const QPoint position = centredPosition();
    if (!SettingsFiles::createLocation(myDB0, position.x(), position.y())) {
        showCreationError();
        return false;
    }
    return true;
}

bool App::CreateDatabaseFile1() {
    if (!SettingsFiles::makePrivateFile(dFdr.filePath(SettingsFiles::prefsFileName())) ||
        !openSettingsFile(myDB1, SettingsFiles::prefsFileName(), SqlDatabase::OpenMode::Create)) {
        showCreationError();
        return false;
    }
    if (!SettingsFiles::createPrefs(myDB1)) {
        showCreationError();
        return false;
    }
    return true;
}

void App::DisplayDatabaseError0() {
    showDatabaseError(myDB0);
}

void App::DisplayDatabaseError1() {
    showDatabaseError(myDB1);
}

void App::ReadSettings() {
    WindowP* prefs = WindowP::instance();

    prefs->DefaultFieldB1->setText(isUnset(MyText(6)) ? QString() : MyText(6));
    prefs->DefaultFieldB2->setPlainText(isUnset(MyText(7)) ? QStringLiteral("http://") : MyText(7));

    // Empty, "0", a missing path or a file all mean the Desktop.
    const QString folder = SettingsFiles::folderOrDesktop(MyText(2));
    prefs->DefaultFieldA1->setText(folder);
    prefs->DefaultFieldA1->setToolTip(folder);

    prefs->CheckBoxA1->setChecked(Text::Val(MyText(1)) == 1);
    prefs->CheckBoxA2->setChecked(Text::Val(MyText(3)) == 1);
    prefs->EditFieldA2a->setText(isUnset(MyText(4)) ? QStringLiteral("1") : MyText(4));
    prefs->CheckBoxA3->setChecked(Text::Val(MyText(5)) == 1);

    // A check box set to the value it already has emits nothing, so the flag fields are
    // set here as well: "1" or "0", never left empty.
    prefs->CheckBoxA1_Action();
    prefs->CheckBoxA2_Action();
    prefs->CheckBoxA3_Action();
}

QPoint App::startPosition(int left0, int top0) const {
    Window1* home = Window1::instance();
    const QScreen* screen = primaryScreen();
    const QRect available =
        screen ? screen->availableGeometry() : QRect(QPoint(0, 0), home->size());
    // Only a window that was placed has a position of its own; before that Qt reports 0, 0.
    std::optional<QPoint> placedAt;
    if (home->testAttribute(Qt::WA_Moved))
        placedAt = home->pos();
    return WindowPlacement::start(left0, top0, available, home->size(), placedAt);
}

QPoint App::centredPosition() const {
    return startPosition(0, 0);
}

void App::placeWindows() {
    const QPoint position = startPosition(Left0, Top0);
    Window1::instance()->move(position);
    WindowP* prefs = WindowP::instance();
    prefs->move(position);
    prefs->hide();
    Module1::WindowLeft = position.x();
    Module1::WindowTop = position.y();
}

bool App::relaunch() {
    // The next run reads the settings files as soon as it starts: everything this run
    // writes must be on disk and its connections gone first, or the next run would load
    // old values or meet a lock. Without the position stored, this run goes on instead.
    if (!Window1::instance()->closeForRelaunch()) {
        Messages::instance().MsgBox(QStringLiteral("An error has occured"));
        return false;
    }
    // From here on a later start waits for the next run; what this run took goes to it.
    if (runningInstance)
        runningInstance->stopListening();
    myDB0.close();
    myDB1.close();
    if (!Desktop::instance().restartApplication(waitingDocuments)) {
        // Nothing took over: this run goes on with its settings, and opens what it took.
        qCWarning(appLog) << "the restart could not start a new run";
        Window1::instance()->reopenAfterRelaunch();
        openSettingsFile0();
        openSettingsFile1();
        if (runningInstance)
            runningInstance->listen();
        Messages::instance().MsgBox(
            QStringLiteral("Pellwick cannot restart: the new run could not be started.\n\n"
                           "This run goes on with the settings it has."));
        return false;
    }
    waitingDocuments.clear();
    documentTurn.stop();
    quit();
    return true;
}

void App::handOverDocument(const QString& file) {
    HandOverDocument(file);
}

QStringList App::nameFilters(const QString& fileTypes) const {
    return FileTypeRegistry::nameFilters(fileTypes);
}

QStringList App::documentFilters() const {
    return FileTypeRegistry::nameFilters(FileTypes2::All());
}

void App::Event_NewDocument() {}

QString App::GetExtension(const QString& item) const {
    if (item.isEmpty())
        return QString();
    const QStringList parts = QFileInfo(item).fileName().split(QLatin1Char('.'));
    return parts.size() > 1 ? parts.constLast() : QString();
}

void App::Event_OpenDocument(const QString& item) {
    if (GetExtension(item).compare(QLatin1String("pwk"), Qt::CaseInsensitive) != 0) {
        // Not a document of ours: say so and keep running, rather than quit and lose the
        // lists the user has not saved.
        Messages::instance().MsgBox(DocumentMessages::readErrorMessage());
        return;
    }
    HandOverDocument(item);
}

void App::openDocuments(const QStringList& paths) {
    if (paths.isEmpty()) {
        if (started)
            bringToFront();
        return;
    }
    waitingDocuments << paths;
    if (started && !documentTurn.isActive())
        documentTurn.start(0);
}

void App::openNextDocument() {
    // One document at a time: a message box of one must not let the next one in.
    if (!started || openingDocument || waitingDocuments.isEmpty())
        return;
    if (activeModalWidget()) {
        // Not into the middle of a dialog; try again once it is closed.
        documentTurn.start(250);
        return;
    }
    openingDocument = true;
    const QString path = waitingDocuments.takeFirst();
    qCDebug(appLog) << "opening document" << path;
    Event_OpenDocument(path);
    openingDocument = false;
    // The next one on a later turn: later starts and the windows are served in between.
    if (!waitingDocuments.isEmpty())
        documentTurn.start(0);
}

void App::bringToFront() {
    const QWidgetList windows = topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible()) {
            window->raise();
            window->activateWindow();
        }
    }
}

bool App::_FileNew_Action() {
    // The platform's NewDocument raises the NewDocument event, which does nothing.
    emit newDocumentRequested();
    Event_NewDocument();
    return false;
}
