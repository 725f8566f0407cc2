#include "app/App.h"
#include "app/FileTypes.h"
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"

#include <QFileInfo>

int main(int argc, char** argv) {
    FileTypes1::_Initialize();
    FileTypes2::_Initialize();

    App app(argc, argv);

    // Every argument is a document handed over by the desktop (the .desktop file passes %F)
    // or typed in a terminal; relative paths are taken from where this start was made. An
    // empty one stays empty, and is reported by whichever process opens the documents.
    QStringList documents;
    const QStringList arguments = App::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& path = arguments.at(i);
        documents << (path.isEmpty() ? path : QFileInfo(path).absoluteFilePath());
    }

    // The running instance owns the settings files: a later start only passes it the
    // documents. A restart from Preferences waits for the instance it replaces instead.
    const bool afterRestart = qEnvironmentVariableIsSet(SingleInstance::RestartVariable);
    qunsetenv(SingleInstance::RestartVariable);
    SingleInstance instance;
    switch (instance.start(documents, afterRestart)) {
    case SingleInstance::Role::Forwarded:
        return 0;
    case SingleInstance::Role::Failed:
        return 1;
    case SingleInstance::Role::First:
        break;
    }
    app.takeDocumentsFrom(&instance);
    // From here on there is something to keep: a logout or Ctrl+C ends the run as Quit does.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, &app, &App::quitOnSignal);

    app._ApplicationAddMenuHandlers();
    app._MakeDefaultView();
    const int exitCode = app.run(documents);
    // The settings files are let go before the lock, so the next instance finds them closed.
    app.myDB0.close();
    app.myDB1.close();
    return exitCode;
}
