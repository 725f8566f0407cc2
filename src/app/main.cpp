#include "app/App.h"
#include "app/FileTypes.h"

int main(int argc, char** argv) {
    FileTypes1::_Initialize();
    FileTypes2::_Initialize();

    App app(argc, argv);
    app._ApplicationAddMenuHandlers();
    app._MakeDefaultView();

    // Every argument is a document handed over by the desktop (the .desktop file passes %F).
    QStringList documents = App::arguments();
    documents.removeFirst();
    return app.run(documents);
}
