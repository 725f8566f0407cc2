#pragma once

#include "store/SqlDatabase.h"

#include <QDir>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

// What the windows know of the application: its shared properties and the commands that
// belong to it rather than to a window. The application object provides the one instance,
// so the windows never depend on it.
class AppContext {
public:
    using MenuHandler = std::function<bool()>;

    // The one instance; nullptr before the application object exists.
    static AppContext* instance();

    // Shared properties.
    QString AppTitle;
    QString AppFolder;
    QDir dFdr;
    int Left0 = 0;
    int Top0 = 0;
    // The two settings files, open from start-up to the end of the process:
    // "Preferences1" (table Location) and "Preferences2" (table Prefs).
    SqlDatabase myDB0;
    SqlDatabase myDB1;

    // MyText01 to MyText40: the settings columns x1 to x40 as loaded at start-up.
    QString MyText(int column) const { return myText.at(column - 1); }
    void setMyText(int column, const QString& value) { myText.at(column - 1) = value; }

    // Application-level menu handlers, bound by item name.
    void addMenuHandler(const QString& itemName, MenuHandler handler);
    // Runs the handler bound to the name; false when none is bound or it did not handle it.
    bool handleMenuCommand(const QString& itemName);
    // Whether a handler is bound to the name (the menu enables such items by default).
    bool hasMenuHandler(const QString& itemName) const { return menuHandlers.contains(itemName); }

    // Ends this run and starts a new one; false when this run goes on (the user was told).
    virtual bool relaunch() = 0;
    // Reads a document and gives its rows to the list window they belong to.
    virtual void handOverDocument(const QString& file) = 0;
    // The file dialogs' name filters for a list of document type names ("Pelldoc;").
    virtual QStringList nameFilters(const QString& fileTypes) const = 0;
    // The open dialogs' name filters: every document type the application opens.
    virtual QStringList documentFilters() const = 0;

protected:
    AppContext();
    virtual ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

private:
    std::array<QString, 40> myText;
    QHash<QString, MenuHandler> menuHandlers;
};
