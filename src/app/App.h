#pragma once

#include "widgets/AppContext.h"

#include <QApplication>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class SingleInstance;

// The one application object: the shared state every window reads (through AppContext), the
// application-level menu command and the start-up steps.
class App : public QApplication, public AppContext {
    Q_OBJECT

public:
    App(int& argc, char** argv);
    ~App() override;

    // The global accessor; valid from construction to the end of the process.
    static App* instance();
    // The name of the settings folder in the user's data folder.
    static constexpr const char* SettingsFolderName = "Pellwick";

    // Start-up steps after construction, in this order.
    void _ApplicationAddMenuHandlers();
    void _MakeDefaultView();
    // The running instance whose later starts' documents this run opens: it listens once
    // start-up has succeeded and stops before the run ends or restarts. Not owned.
    void takeDocumentsFrom(SingleInstance* instance);
    // Runs the Open event, then the default window's Open handler, then the event loop.
    // Returns the process exit code: non-zero when start-up failed.
    int run(const QStringList& documents);
    // A request from outside to end (a logout's SIGTERM, SIGHUP, Ctrl+C): the normal quit
    // once the run is up; during start-up, whose only waits are its error messages, the
    // start-up ends as failed.
    void quitOnSignal(int signalNumber);

    // Events. Event_Open sets the application up (settings folder and files, the settings,
    // the Preferences window, the windows' start position); false when start-up failed
    // after telling the user why.
    bool Event_Open();
    // A document handed over by the desktop or by a later start: checks its extension and
    // hands it to the list window it belongs to.
    void Event_OpenDocument(const QString& item);
    void Event_NewDocument();
    bool _FileNew_Action();

    // Ends this run and starts a new one: the main-window position is written, no more
    // documents are taken, both settings files are closed, then the new process is started
    // with the documents still waiting to be opened here and this one quits. When the
    // position cannot be written, or the new process cannot be started, the user is told and
    // this run goes on (the settings files opened again, documents taken again and those it
    // took opened); false then.
    bool relaunch() override;
    void handOverDocument(const QString& file) override;
    QStringList nameFilters(const QString& fileTypes) const override;
    QStringList documentFilters() const override;

    // The last error of myDB0 / myDB1 in a message box.
    void DisplayDatabaseError0();
    void DisplayDatabaseError1();

    // Queues documents for Event_OpenDocument, one per turn of the event loop, once start-up
    // is done and no modal dialog is open. With none, brings the application's windows to
    // the front.
    void openDocuments(const QStringList& paths);
    // The documents queued and not opened yet.
    QStringList pendingDocuments() const { return waitingDocuments; }

signals:
    void newDocumentRequested();

protected:
    // Before a quit goes ahead no more documents are taken; when a window refuses to close
    // and the run goes on, they are taken again.
    bool event(QEvent* event) override;

private:
    // Opens, or with Create creates, one settings file with the settings key.
    bool openSettingsFile(SqlDatabase& db, const QString& fileName, SqlDatabase::OpenMode mode);
    bool openSettingsFile0();
    bool openSettingsFile1();
    bool CreateDatabaseFile0();
    bool CreateDatabaseFile1();
    void ReadSettings();
    QString GetExtension(const QString& item) const;
    void openNextDocument();
    // Kills the tools of every list window's batch run.
    void stopListRuns();
    void bringToFront();
    void placeWindows();
    // The Home window's start position for a saved left and top (0 means not saved).
    QPoint startPosition(int left0, int top0) const;
    // Where the Home window would be centred now (the first row of Location).
    QPoint centredPosition() const;

    QStringList waitingDocuments;
    QTimer documentTurn;
    QPointer<SingleInstance> runningInstance;
    bool started = false;
    bool openingDocument = false;
};
