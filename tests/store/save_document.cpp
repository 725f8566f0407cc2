// Saves a list of e-mail addresses into a document, as a window's Save does: the child that
// the tests kill in the middle of a save. Arguments: the document, the number of rows and the
// text every address begins with.
#include "store/ListDocument.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    QStringList entries;
    const int rows = args.at(2).toInt();
    entries.reserve(rows);
    for (int i = 0; i < rows; ++i)
        entries << args.at(3) + QString::number(i) + QStringLiteral("@x.test");
    SqlDatabase connection;
    return ListDocument::save(args.at(1), ListDocument::emailTable(), entries, connection) ==
                   ListDocument::SaveStatus::Saved
               ? 0
               : 1;
}
