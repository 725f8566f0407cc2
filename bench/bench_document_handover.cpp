// Time to hand a document of 100 000 e-mail addresses to the Pellmail window, from reading
// the file to the filled list (target: well under a second). Run by hand, never by CTest.

#include "BenchSupport.h"

#include "app/DocumentHandOver.h"
#include "maillist/Window2.h"
#include "store/ListDocument.h"
#include "widgets/ListBox.h"

#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv) {
    constexpr int Rows = 100000;
    BenchApp bench(argc, argv);
    bench.app->_MakeDefaultView();

    QStringList entries;
    for (int i = 0; i < Rows; ++i)
        entries << QStringLiteral("user%1@example%2.com").arg(i).arg(i % 97);
    const QString path = bench.home.filePath(QStringLiteral("large.pwk"));
    SqlDatabase connection;
    if (ListDocument::save(path, ListDocument::emailTable(), entries, connection) !=
        ListDocument::SaveStatus::Saved) {
        std::fprintf(stderr, "cannot write the document\n");
        return 1;
    }
    connection.close();

    QElapsedTimer timer;
    timer.start();
    HandOverDocument(path);
    const qint64 elapsed = timer.elapsed();
    const int count = Window2::instance()->ListboxA1->ListCount();
    std::printf("hand-over of %d rows: %lld ms (%d rows in the list)\n", Rows,
                static_cast<long long>(elapsed), count);
    return count == Rows ? 0 : 1;
}
