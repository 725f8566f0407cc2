/*
 * Three test doubles for the application's message, desktop and file-dialog seams. Each
 * constructor installs the object with its seam's setInstance, and each destructor sets that seam
 * back to null, so seam calls made during the object's lifetime land here instead of in real
 * windows. Every call is recorded in a public string list for the test to read and is answered
 * with a fixed or prepared value. Destroying any one of these clears its seam, even if another
 * object of the same kind was installed after it.
 */
#pragma once

#include "widgets/Seams.h"

#include <QStringList>

// Records every message box instead of showing it.
class RecordingMessages final : public Messages {
public:
    RecordingMessages() { Messages::setInstance(this); }
    ~RecordingMessages() override { Messages::setInstance(nullptr); }
    void MsgBox(const QString& text) override { texts << text; }
    QStringList texts;
};

// Records what the application asks of the desktop; does nothing.
class RecordingDesktop final : public Desktop {
public:
    RecordingDesktop() { Desktop::setInstance(this); }
    ~RecordingDesktop() override { Desktop::setInstance(nullptr); }
    // Each desktop request is recorded as its name, a blank and its argument, then reported as
    // done without acting.
    bool openUrl(const QUrl& url) override {
        calls << QStringLiteral("openUrl ") + url.toString();
        return true;
    }
    bool openFolder(const QString& path) override {
        calls << QStringLiteral("openFolder ") + path;
        return true;
    }
    bool revealItem(const QString& path) override {
        calls << QStringLiteral("revealItem ") + path;
        return true;
    }
    // Recorded as one line, e.g. documents {a.txt, b.txt} give "restartApplication a.txt b.txt";
    // the answer is restartStarts, so a test can simulate a restart that fails.
    bool restartApplication(const QStringList& documents) override {
        calls << (QStringList{QStringLiteral("restartApplication")} + documents)
                     .join(QLatin1Char(' '));
        return restartStarts;
    }
    QStringList calls;
    // Whether the new run starts.
    bool restartStarts = true;
};

// Answers every dialog with the next prepared answer (empty means cancelled) and records
// the start folder it was given.
class ScriptedFileDialogs final : public FileDialogs {
public:
    ScriptedFileDialogs() { FileDialogs::setInstance(this); }
    ~ScriptedFileDialogs() override { FileDialogs::setInstance(nullptr); }
    // All three dialogs go through answer, so startFolders gains one entry per dialog, in call
    // order.
    QString openFile(QWidget*, const QString& startFolder, const QStringList&) override {
        return answer(startFolder);
    }
    QString saveAs(QWidget*, const QString& startFolder, const QString&, const QString&,
                   const QStringList&) override {
        return answer(startFolder);
    }
    QString selectFolder(QWidget*, const QString& startFolder, const FolderPrompt& texts) override {
        // Recorded as title|prompt|acceptCaption, with the bars kept even when a part is empty.
        folderPrompts << texts.title + QLatin1Char('|') + texts.prompt + QLatin1Char('|') +
                             texts.acceptCaption;
        return answer(startFolder);
    }
    QStringList folderPrompts;
    // Returned by every dialog until the test changes it; a call never consumes it.
    QString nextAnswer;
    QStringList startFolders;

private:
    QString answer(const QString& startFolder) {
        startFolders << startFolder;
        return nextAnswer;
    }
};
