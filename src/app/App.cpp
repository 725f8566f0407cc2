#include "app/App.h"

#include "home/Window1.h"

namespace {
App* theApp = nullptr;
}

App::App(int& argc, char** argv) : QApplication(argc, argv) {
    theApp = this;
    setApplicationName(QStringLiteral("pellwick"));
    setApplicationDisplayName(QStringLiteral("Pellwick"));
    setApplicationVersion(QStringLiteral(PELLWICK_VERSION));
    setDesktopFileName(QStringLiteral("pellwick"));
}

App::~App() {
    if (theApp == this)
        theApp = nullptr;
}

App* App::instance() { return theApp; }

void App::_ApplicationAddMenuHandlers() {
    addMenuHandler(QStringLiteral("FileNew"), [this] { return _FileNew_Action(); });
}

void App::_MakeDefaultView() { Window1::instance(); }

int App::run(const QStringList& docs) {
    documents = docs;
    if (!Event_Open())
        return 1;
    Window1::instance()->Event_Open();
    return exec();
}

bool App::Event_Open() {
    AppTitle = QStringLiteral("Pellwick");
    AppFolder = QStringLiteral("Pellwick");
    setQuitOnLastWindowClosed(true);
    return !startupFailed;
}

void App::Event_Close() { quit(); }

void App::Event_NewDocument() {}

bool App::_FileNew_Action() {
    // The platform's NewDocument raises the NewDocument event, which does nothing.
    emit newDocumentRequested();
    Event_NewDocument();
    return false;
}

void App::addMenuHandler(const QString& itemName, MenuHandler handler) {
    menuHandlers.insert(itemName, std::move(handler));
}

bool App::handleMenuCommand(const QString& itemName) {
    const auto it = menuHandlers.constFind(itemName);
    return it != menuHandlers.constEnd() && (*it)();
}
