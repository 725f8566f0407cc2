/*
 * Configures the shared list window for URLs: windowData fills in the widget names, layout, entry
 * dialogs, status marks and per-row check, and the constructor hands that description to
 * ListWindow. In a batch run, checkUrl trims a row's entry, passes it to CheckURLStatus, and
 * writes the StatusCode of the output to cell 4. The marks table then turns that cell into a
 * coloured symbol in column 0. The free functions at the end reach the dialogs and the progress
 * window through the one window that instance() returns.
 */
#include "urllist/Window3.h"

#include "checks/RowChecks.h"
#include "checks/TextFunctions.h"
#include "checks/UrlStatus.h"
#include "checks/Validity.h"
#include "listcore/EntryDialog.h"
#include "preferences/LiveSettings.h"

namespace {

// One row of the batch run: every word of the trimmed cell is asked for its status.
void checkUrl(ToolRunner& runner, const QString& entry,
              std::function<void(const CellWrites&)> done) {
    CheckURLStatus(runner, Text::Trim(entry), [done](const QString& output) {
        // Only cell 4 is written, the cell the marks read. done is captured by value, so the
        // callback keeps its own copy whenever CheckURLStatus calls it.
        done({{4, StatusCode(output)}});
    });
}

} // namespace

ListWindowData Window3::windowData() {
    // Named once because codes 4, 5 and 9 all share this colour.
    const QColor red(0xCC, 0x00, 0x00);
    ListWindowData s;
    s.kind = MainWindows::Kind::Pellweb;
    s.titleSuffix = QStringLiteral(": Pellweb");
    s.windowName = QStringLiteral("Window3");
    s.canvasName = QStringLiteral("CanvasY");
    s.listName = QStringLiteral("ListboxB1");
    s.stagingName = QStringLiteral("ListboxB0");
    s.newName = QStringLiteral("NewButtonB1");
    s.editName = QStringLiteral("EditButtonB1");
    s.deleteName = QStringLiteral("DeleteButtonB1");
    s.goName = QStringLiteral("GoButtonB1");
    s.labelName = QStringLiteral("LabelB0");
    s.saveName = QStringLiteral("SaveButtonB1");
    s.saveAsName = QStringLiteral("SaveButtonAsB1");
    s.verifyTimerName = QStringLiteral("TimerB1");
    s.progressTimerName = QStringLiteral("TimerB2");
    s.progressName = QStringLiteral("ProgressBar3a");
    s.labelText = QStringLiteral("Verifying URLs");
    s.newTip = QStringLiteral("Click to insert a new URL");
    s.editTip = QStringLiteral("Click to edit the selected URL");
    s.deleteTip = QStringLiteral("Click to delete the selected URL");
    s.goTip = QStringLiteral("Click to verify URLs");
    s.headings = {QStringLiteral(" "), QStringLiteral(" URLs")};
    s.columnWidths = {30};
    s.entryColumn = 1;
    s.centredColumns = {0};
    // Each entry maps a text in cell 4 to a symbol and colour shown in column 0. For example, a
    // status of "2" shows a green check mark, while "x" shows a dark circle.
    s.marks = {{0,
                4,
                {
                    {QStringLiteral("2"), U'\u2713', QColor(0x00, 0x99, 0x00)},
                    {QStringLiteral("3"), U'\u2778', QColor(0xFF, 0xCC, 0x33)},
                    {QStringLiteral("4"), U'\u2779', red},
                    {QStringLiteral("5"), U'\u277A', red},
                    {QStringLiteral("9"), U'\u277E', red},
                    {QStringLiteral("x"), U'\u26AB', QColor(0x33, 0x33, 0x33)},
                }}};
    s.listTop = 30;
    s.listHeightMargin = 150;
    s.buttonTop = 340;
    s.buttonMargin = 80;
    s.stagingGeometry = QRect(460, 335, 100, 50);
    s.picture = false;
    s.table = ListDocument::urlTable();
    s.noDataMessage = QStringLiteral("No Pellweb data found...");
    s.dialog.newName = QStringLiteral("Window3a");
    s.dialog.editName = QStringLiteral("Window3b");
    s.dialog.height = 130;
    s.dialog.buttonTop = 80;
    s.dialog.fieldName = QStringLiteral("AddressFieldB1");
    s.dialog.labelText = QStringLiteral("URL: ");
    s.dialog.labelWidth = 40;
    s.dialog.fieldGeometry = QRect(60, 30, 340, 22);
    s.dialog.newPeriodMs = 500;
    s.dialog.editPeriodMs = 500;
    s.dialog.indexFieldTop = 60;
    s.dialog.warnings = false;
    // An entry is accepted only when IsValidURL holds for the dialog's text.
    s.dialog.validate = [](const QString& text) { return EntryValidation{IsValidURL(text)}; };
    // The setting is read each time the dialog asks for it, so a changed default URL reaches the
    // next dialog opened.
    s.dialog.defaultText = [] { return LiveSettings::defaultUrl(); };
    s.check = checkUrl;
    return s;
}

Window3::Window3() : ListWindow(windowData()) {}

Window3* Window3::instance() {
    return OneListWindow<Window3>();
}

EntryDialog* Window3a() {
    return Window3::instance()->newEntryDialog();
}

EntryDialog* Window3b() {
    return Window3::instance()->editEntryDialog();
}

ProgressWindow* ProgressBar3a() {
    return Window3::instance()->progressWindow();
}
