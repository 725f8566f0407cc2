#pragma once

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

// The one application object: shared state every window reads, the application-level
// menu command and the start-up steps.
class App : public QApplication {
    Q_OBJECT

public:
    using MenuHandler = std::function<bool()>;

    App(int& argc, char** argv);
    ~App() override;

    // The global accessor; valid from construction to the end of the process.
    static App* instance();

    // Shared properties.
    QString AppTitle;
    QString AppFolder;
    QDir dFdr;
    int Left0 = 0;
    int Top0 = 0;

    // MyText01 to MyText40: the settings columns x1 to x40 as loaded at start-up.
    QString MyText(int column) const { return myText.at(column - 1); }
    void setMyText(int column, const QString& value) { myText.at(column - 1) = value; }

    // Start-up steps after construction, in this order.
    void _ApplicationAddMenuHandlers();
    void _MakeDefaultView();
    // Runs the Open event, then the default window's Open handler, then the event loop.
    // Returns the process exit code: non-zero when start-up failed.
    int run(const QStringList& documents);

    // Events.
    bool Event_Open();
    void Event_Close();
    void Event_NewDocument();
    bool _FileNew_Action();

    // Application-level menu handlers, bound by item name.
    void addMenuHandler(const QString& itemName, MenuHandler handler);
    // Runs the handler bound to the name; false when none is bound or it did not handle it.
    bool handleMenuCommand(const QString& itemName);
    // Whether a handler is bound to the name (the menu enables such items by default).
    bool hasMenuHandler(const QString& itemName) const { return menuHandlers.contains(itemName); }

    // Documents named on the command line, handed over after start-up.
    QStringList startupDocuments() const { return documents; }

signals:
    void newDocumentRequested();

private:
    std::array<QString, 40> myText;
    QHash<QString, MenuHandler> menuHandlers;
    QStringList documents;
    bool startupFailed = false;
};
