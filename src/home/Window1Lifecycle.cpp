// The Home window's own events, its menu commands and how the run ends through it.
#include "home/Window1.h"

#include "about/AboutWindow.h"
#include "checks/TextFunctions.h"
#include "preferences/LiveSettings.h"
#include "store/SettingsFiles.h"
#include "widgets/AppContext.h"
#include "widgets/MainWindows.h"
#include "widgets/MenuBar1.h"
#include "widgets/Module1.h"
#include "widgets/Seams.h"
#include "widgets/SegmentedControl.h"
#include "widgets/Toolbar1.h"
#include "widgets/WebAddresses.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace {
bool openPage(const char* address) {
    Desktop::instance().openUrl(QUrl(QString::fromLatin1(address)));
    return false;
}
} // namespace

void Window1::installBehaviour() {
    // Quitting closes only the windows in view; a hidden Home window still saves here.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &Window1::applicationQuitting);
    // This window keeps the last position of whichever main window moved, for the next start.
    QPointer<Window1> self(this);
    MainWindows::setPositionRecorder([self](QPoint position) {
        if (self) {
            self->LeftField1 = position.x();
            self->TopField1 = position.y();
        }
    });
    AddMenuHandlers();
}

void Window1::Event_Open() {
    setWindowTitle(AppContext::instance()->AppTitle);
    Toolbar1->setVisible(true);
    Module1::WindowLeft = pos().x();
    Module1::WindowTop = pos().y();
    LeftField1 = pos().x();
    TopField1 = pos().y();
    SegmentedControl1->setSelected(0);
    aAddressField1->setText(Text::Trim(LiveSettings::defaultAddress()));
    aAddressField2->setPlainText(Text::Trim(LiveSettings::defaultUrl()));
    show();
}

QHash<QString, bool> Window1::menuItemStates() const {
    QHash<QString, bool> states;
    for (const char* item : {"HelpAbout", "HelpGuide", "HelpPrefs", "HelpSupport", "HelpWeb",
                             "HelpHistory", "FileOpen", "FileQuit"})
        states.insert(QString::fromLatin1(item), true);
    for (const char* item : {"FileNew", "FileSave", "FileSaveAs"})
        states.insert(QString::fromLatin1(item), false);
    const QString verify = QStringLiteral("AddressVerify");
    if (GroupBoxA1->x() == 20)
        states.insert(verify, ReadyField1a);
    if (GroupBoxB1->x() == 20)
        states.insert(verify, ReadyField1b);
    return states;
}

void Window1::Event_EnableMenuItems() {
    MenuBar1::of(this)->setItemStates(menuItemStates());
}

void Window1::AddMenuHandlers() {
    MenuBar1* bar = MenuBar1::of(this);
    const std::pair<const char*, std::function<bool()>> handlers[] = {
        {"FileQuit", [this] { return _FileQuit_Action(); }},
        {"HelpAbout", [this] { return _HelpAbout_Action(); }},
        {"HelpGuide", [this] { return _HelpGuide_Action(); }},
        {"HelpSupport", [this] { return _HelpSupport_Action(); }},
        {"HelpPrefs", [this] { return _HelpPrefs_Action(); }},
        {"HelpWeb", [this] { return _HelpWeb_Action(); }},
        {"HelpHistory", [this] { return _HelpHistory_Action(); }},
        {"FileOpen", [this] { return _FileOpen_Action(); }},
        {"AddressVerify", [this] { return _AddressVerify_Action(); }},
    };
    for (const auto& [name, handler] : handlers)
        bar->addMenuHandler(QString::fromLatin1(name), handler);
    bar->setEnableMenuItems([this] { Event_EnableMenuItems(); });
}

bool Window1::_FileQuit_Action() {
    // The Quit item's standard action quits afterwards, written or not.
    savePosition();
    return false;
}

bool Window1::_HelpAbout_Action() {
    hide();
    AboutWindow::instance(this)->show();
    return false;
}

bool Window1::_HelpGuide_Action() {
    return openPage(WebAddresses::guide);
}

bool Window1::_HelpSupport_Action() {
    return openPage(WebAddresses::support);
}

bool Window1::_HelpPrefs_Action() {
    PrefButton1->click();
    return false;
}

bool Window1::_HelpWeb_Action() {
    return openPage(WebAddresses::product);
}

bool Window1::_HelpHistory_Action() {
    return openPage(WebAddresses::history);
}

bool Window1::_AddressVerify_Action() {
    if (GroupBoxA1->x() == 20 && ReadyField1a)
        GoButtonA1_Action();
    if (GroupBoxB1->x() == 20 && ReadyField1b)
        GoButtonB1_Action();
    return false;
}

SettingsFiles::RowWrite Window1::savePosition() {
    return SettingsFiles::writeLocation(AppContext::instance()->myDB0, Text::Str(LeftField1),
                                        Text::Str(TopField1));
}

bool Window1::Event_Close() {
    // A row that was selected but could not be written loses only the position: the run
    // still ends, as the user asked.
    if (savePosition() == SettingsFiles::RowWrite::NoRecordSet)
        return false;
    QCoreApplication::quit();
    return true;
}

bool Window1::closeForRelaunch() {
    if (savePosition() != SettingsFiles::RowWrite::Written)
        return false;
    closed = true;
    return true;
}

void Window1::closeEvent(QCloseEvent* event) {
    // A check in progress ends here: its tool is killed, its results are dropped.
    stopCheck();
    if (!closed) {
        closed = true;
        Event_Close();
    }
    event->accept();
}

void Window1::applicationQuitting() {
    // The run ends while the window is still open, in view or hidden: its Close event runs.
    stopCheck();
    if (closed)
        return;
    closed = true;
    savePosition();
}
