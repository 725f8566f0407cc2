#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

// Every modal message box goes through this object, so tests can answer and record them.
class Messages {
public:
    virtual ~Messages() = default;
    // A modal message box with the text and an OK button; returns when dismissed.
    virtual void MsgBox(const QString& text) = 0;

    static Messages& instance();
    // Replaces the instance (tests); nullptr restores the real one. Not owned.
    static void setInstance(Messages* replacement);
};

// Open, save-as and select-folder dialogs. An empty result means cancelled.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual QString openFile(QWidget* parent, const QString& startFolder,
                             const QStringList& nameFilters) = 0;
    virtual QString saveAs(QWidget* parent, const QString& startFolder, const QString& title,
                           const QString& suggestedName, const QStringList& nameFilters) = 0;
    // What a select-folder dialog says: its title, a prompt above the folders and the
    // caption of the button that picks the folder.
    struct FolderPrompt {
        QString title;
        QString prompt;
        QString acceptCaption;
    };
    virtual QString selectFolder(QWidget* parent, const QString& startFolder,
                                 const FolderPrompt& texts) = 0;

    static FileDialogs& instance();
    static void setInstance(FileDialogs* replacement);
};

// What the application asks of the desktop.
class Desktop {
public:
    virtual ~Desktop() = default;
    // Opens a web page in the default browser.
    virtual bool openUrl(const QUrl& url) = 0;
    // Opens a folder in the file manager.
    virtual bool openFolder(const QString& path) = 0;
    // Shows an item selected in the file manager without waiting for it; when no file
    // manager takes the request, opens the item's parent folder instead.
    virtual bool revealItem(const QString& path) = 0;
    // Starts this executable again, detached, with RestartVariable set in its environment, to
    // open the documents (absolute paths) once it is up; the caller quits afterwards.
    virtual bool restartApplication(const QStringList& documents) = 0;
    // Marks the process a restart started: it waits for the one it replaces.
    static constexpr const char* RestartVariable = "PELLWICK_RESTART";

    static Desktop& instance();
    static void setInstance(Desktop* replacement);
};
