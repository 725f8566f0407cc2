/*
 * Supplies the Pellmail window's data, including its names, texts, marks, layout, dialogs, address
 * validation and per-row check, and builds its one window from it. The batch-run check writes
 * domain-registration and mail-server codes into hidden cells 4 and 5, which mark columns 0 and 1
 * draw.
 */
#include "maillist/Window2.h"

#include "checks/RowChecks.h"
#include "checks/TextFunctions.h"
#include "checks/Validity.h"
#include "listcore/EntryDialog.h"
#include "preferences/LiveSettings.h"

namespace {

// One row of the batch run: an address worth asking about gets the codes of its domain's
// registration (cell 4) and mail server (cell 5); an undecided answer leaves its code.
void checkAddress(ToolRunner& runner, const QString& entry,
                  std::function<void(const CellWrites&)> done) {
    const QString address = Text::Trim(entry);
    if (!IsCheckableAddress(address)) {
        // No tool to ask: the answer still comes later from the event loop, as a tool's does.
        callLater(runner, [done] {
            done({{4, QStringLiteral("x")}, {5, QStringLiteral("x")}, {1, QString()}});
        });
        return;
    }
    CheckEmailDomain(runner, EmailDomain(address), [done](const EmailDomainResult& result) {
        CellWrites writes;
        if (const auto code = RegistrationCode(result.registration.verdict))
            writes << qMakePair(4, *code);
        if (const auto code = MailServerCode(result.mailServer))
            writes << qMakePair(5, *code);
        writes << qMakePair(1, QString());
        done(writes);
    });
}

EntryValidation validateAddress(const QString& text) {
    const AddressValidity v = IsValidAddress(text, LiveSettings::addressRules());
    // Field for field: the minimum-length and blank warnings feed the dialog's two red labels.
    return {v.valid, v.minimumLengthWarning, v.blankWarning};
}

} // namespace

ListWindowData Window2::windowData() {
    // Codes "1", "0" and "x" draw a green check, a red ballot X and a dark disc, and both mark
    // columns share this one set.
    const QList<MarkStyle> marks = {
        {QStringLiteral("1"), U'\u2713', QColor(0x00, 0x99, 0x00)},
        {QStringLiteral("0"), U'\u2717', QColor(0xCC, 0x00, 0x00)},
        {QStringLiteral("x"), U'\u26AB', QColor(0x33, 0x33, 0x33)},
    };
    ListWindowData s;
    s.kind = MainWindows::Kind::Pellmail;
    s.titleSuffix = QStringLiteral(": Pellmail");
    s.windowName = QStringLiteral("Window2");
    s.canvasName = QStringLiteral("CanvasX");
    s.listName = QStringLiteral("ListboxA1");
    s.stagingName = QStringLiteral("ListboxA0");
    s.newName = QStringLiteral("NewButtonA1");
    s.editName = QStringLiteral("EditButtonA1");
    s.deleteName = QStringLiteral("DeleteButtonA1");
    s.goName = QStringLiteral("GoButtonA1");
    s.labelName = QStringLiteral("LabelA0");
    s.saveName = QStringLiteral("SaveButtonA1");
    s.saveAsName = QStringLiteral("SaveButtonAsA1");
    s.verifyTimerName = QStringLiteral("TimerA1");
    s.progressTimerName = QStringLiteral("TimerA2");
    s.progressName = QStringLiteral("ProgressBar2a");
    s.labelText = QStringLiteral("Verifying e-mail domains");
    s.newTip = QStringLiteral("Click to insert a new e-mail address");
    s.editTip = QStringLiteral("Click to edit the selected e-mail address");
    s.deleteTip = QStringLiteral("Click to delete the selected e-mail address");
    s.goTip = QStringLiteral("Click to verify e-mail addresses");
    s.headings = {QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("E-mail addresses")};
    // Only the two mark columns get a fixed 30-pixel width.
    s.columnWidths = {30, 30};
    s.entryColumn = 2;
    s.centredColumns = {0, 1};
    s.marks = {{0, 4, marks}, {1, 5, marks}};
    s.listTop = 60;
    // Example: with a 420-pixel-high content area, the list is 300 high from y 60 and ends at 360,
    // above the buttons at 370. A resize puts the buttons at H - 50, which is also 370 at that
    // size.
    s.listHeightMargin = 120;
    s.buttonTop = 370;
    s.buttonMargin = 50;
    s.stagingGeometry = QRect(460, 370, 100, 40);
    s.picture = true;
    s.table = ListDocument::emailTable();
    s.noDataMessage = QStringLiteral("No Pellmail data found...");
    s.dialog.newName = QStringLiteral("Window2a");
    s.dialog.editName = QStringLiteral("Window2b");
    s.dialog.height = 160;
    s.dialog.buttonTop = 110;
    s.dialog.fieldName = QStringLiteral("AddressFieldA1");
    s.dialog.labelText = QStringLiteral("E-mail address:");
    s.dialog.labelWidth = 110;
    s.dialog.fieldGeometry = QRect(130, 30, 270, 22);
    s.dialog.newPeriodMs = 500;
    s.dialog.editPeriodMs = 1000;
    s.dialog.indexFieldTop = 5;
    s.dialog.warnings = true;
    s.dialog.validate = validateAddress;
    // The setting is read each time the lambda runs, not when this data is built.
    s.dialog.defaultText = [] { return LiveSettings::defaultAddress(); };
    s.check = checkAddress;
    return s;
}

Window2::Window2() : ListWindow(windowData()) {}

// Each call returns the same window, built and opened on the first call; if that window is
// deleted, the next call builds a new one.
Window2* Window2::instance() {
    return OneListWindow<Window2>();
}

// The dialog and progress accessors go through instance(), so calling any of them builds the
// Pellmail window first if needed.
EntryDialog* Window2a() {
    return Window2::instance()->newEntryDialog();
}

EntryDialog* Window2b() {
    return Window2::instance()->editEntryDialog();
}

ProgressWindow* ProgressBar2a() {
    return Window2::instance()->progressWindow();
}
