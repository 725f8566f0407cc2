#include "listcore/ListWindowHandOver.h"

#include "app/HandOverTarget.h"
#include "app/ListBox.h"
#include "listcore/ListWindow.h"
#include "maillist/Window2.h"
#include "urllist/Window3.h"

namespace {

// A list window as the document hand-over fills it: its staging list, its list with the
// entry column of its kind, its document file and connection, its batch run.
class ListWindowTarget final : public HandOverTarget {
public:
    using Accessor = ListWindow* (*)();
    explicit ListWindowTarget(Accessor accessor) : accessor(accessor) {}

    QWidget* window() override { return accessor(); }

    void stopBatchRun() override { accessor()->stopRun(); }

    void setEntries(const QStringList& entries) override {
        ListWindow* target = accessor();
        target->staging->DeleteAllRows();
        target->list->DeleteAllRows();
        const int column = target->windowData().entryColumn;
        QList<QStringList> rows;
        rows.reserve(entries.size());
        for (const QString& entry : entries)
            rows << QStringList{entry};
        // In one step, the cells starting at the entry column, as File > Open adds them: the
        // view takes a long list in at once.
        target->list->AddRows(rows, column);
    }

    void takeDocument(const QString& file, SqlDatabase connection) override {
        ListWindow* target = accessor();
        target->documentFile = file;
        // Read-only, like the one its own File > Open leaves: a save opens the file for
        // writing itself.
        target->myDB2 = std::move(connection);
    }

private:
    Accessor accessor;
};

} // namespace

void RegisterHandOverTargets() {
    static ListWindowTarget pellmail([]() -> ListWindow* { return Window2::instance(); });
    static ListWindowTarget pellweb([]() -> ListWindow* { return Window3::instance(); });
    HandOverTargets::setTarget(HandOverTargets::Kind::EmailList, &pellmail);
    HandOverTargets::setTarget(HandOverTargets::Kind::UrlList, &pellweb);
}
