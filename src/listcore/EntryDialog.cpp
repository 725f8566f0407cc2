/*
 * Builds a list window's entry dialog from an EntryDialogData description and wires its Okay,
 * Cancel and validation timer. The constructor lays out the controls and calls Event_Open, which
 * fills the default text and validates once; an edit dialog then gets loadRow before it is shown.
 * Okay writes through the ListBox by row identity, so an edit lands on the row it was opened for
 * even if rows moved meanwhile.
 */
#include "listcore/EntryDialog.h"

#include "checks/TextFunctions.h"
#include "listcore/ProgressWindow.h"
#include "widgets/Controls.h"
#include "widgets/MenuBar1.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <limits>

namespace {

using Controls::named;
using Controls::setTextSize;

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, int left, int top) {
    auto* button =
        Controls::makeButton(parent, QString::fromLatin1(name), QString::fromLatin1(caption));
    button->setGeometry(left, top, 76, 20);
    return button;
}

QLabel* makeWarning(QWidget* parent, const char* name, const char* text, int top) {
    auto* label =
        Controls::makeWarning(parent, QString::fromLatin1(name), QString::fromLatin1(text));
    // Warnings sit at left 130 and are 270 wide; only their top differs, 60 and 80 below.
    label->setGeometry(130, top, 270, 20);
    return label;
}

} // namespace

EntryDialog::EntryDialog(const EntryDialogData& givenData, Mode dialogMode, QWidget* window,
                         ListBox* rows, int column)
    : QDialog(window), dialogData(givenData), mode(dialogMode), listWindow(window), list(rows),
      entryColumn(column) {
    setObjectName(mode == Mode::New ? dialogData.newName : dialogData.editName);
    // With WA_DeleteOnClose, every close() from Okay, Cancel or the keys ends the dialog's life.
    setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal: it blocks input to the list window it was built over, not the other main
    // windows.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Untitled"));
    setMinimumSize(64, 64);
    // The width is fixed at 420; the data height is also the reference that resizeEvent measures
    // growth against.
    resize(420, dialogData.height);

    OkayButton1 = makeButton(this, "OkayButton1", "Okay", 227, dialogData.buttonTop);
    connect(OkayButton1, &QPushButton::clicked, this, &EntryDialog::OkayButton1_Action);
    CancelButton1 = makeButton(this, "CancelButton1", "Cancel", 117, dialogData.buttonTop);
    connect(CancelButton1, &QPushButton::clicked, this, &EntryDialog::CancelButton1_Action);

    entryField = named(new QLineEdit(this), dialogData.fieldName);
    setTextSize(entryField, 12);
    entryField->setGeometry(dialogData.fieldGeometry);
    // No length limit: a line edit would cut the text at 32 767 characters.
    entryField->setMaxLength(std::numeric_limits<int>::max());
    PopUpEditMenu(entryField);

    LabelA1 = named(new QLabel(dialogData.labelText, this), QStringLiteral("LabelA1"));
    setTextSize(LabelA1, 12);
    LabelA1->setGeometry(20, 30, dialogData.labelWidth, 22);

    // New and edit dialogs poll at their own periods, both taken from the data.
    Timer1 =
        Controls::makeTimer(this, QStringLiteral("Timer1"),
                            mode == Mode::New ? dialogData.newPeriodMs : dialogData.editPeriodMs);
    connect(Timer1, &QTimer::timeout, this, &EntryDialog::Timer1_Action);
    Timer1->start();

    // Only an edit dialog has this hidden field; loadRow fills it with the row number as text.
    if (mode == Mode::Edit) {
        LIndexField1 = named(new QLineEdit(this), QStringLiteral("LIndexField1"));
        LIndexField1->setGeometry(378, dialogData.indexFieldTop, 22, 22);
        LIndexField1->setAlignment(Qt::AlignCenter);
        LIndexField1->hide();
    }
    // Only dialogs whose data asks for warnings get the two labels, which is why Timer1_Action
    // checks them for null.
    if (dialogData.warnings) {
        Label2 = makeWarning(this, "Label2", "Minimum no. of characters not met", 60);
        Label3 = makeWarning(this, "Label3", "The username contains at least 1 space", 80);
    }

    // Runs before the first show, so the field already holds the default and Okay is already
    // enabled or disabled when the user sees it.
    Event_Open();
    entryField->setFocus();
}

void EntryDialog::Event_Open() {
    // listWindow is a guarded pointer, so the placement is skipped once that window has been
    // deleted.
    if (listWindow)
        PlaceOverWindow(this, listWindow, 0);
    // An unset defaultText provider leaves the field empty.
    entryField->setText(dialogData.defaultText ? dialogData.defaultText() : QString());
    // Judged at once, not only from the first tick on: Return right after opening must not
    // put a refused default into the list.
    Timer1_Action();
}

void EntryDialog::loadRow(int row) {
    if (!list)
        return;
    // The row's index and identity are taken together; Okay uses only the identity, because the
    // index shifts when rows above it are added or removed.
    entryField->setText(list->Cell(row, entryColumn));
    if (LIndexField1)
        LIndexField1->setText(Text::Str(row));
    editedRow = list->rowId(row);
    // The row's own text replaces the default: judged again before the dialog is shown.
    Timer1_Action();
}

void EntryDialog::Timer1_Action() {
    const EntryValidation result =
        dialogData.validate ? dialogData.validate(entryField->text()) : EntryValidation{};
    if (Label2)
        Label2->setVisible(result.minimumWarning);
    if (Label3)
        Label3->setVisible(result.spaceWarning);
    OkayButton1->setEnabled(result.valid);
}

void EntryDialog::OkayButton1_Action() {
    if (list) {
        if (mode == Mode::New) {
            // The new row is appended empty and then given its entry cell; LastIndex is read after
            // AddRow, so it names that new row.
            list->AddRow(QString());
            list->setCell(list->LastIndex(), entryColumn, entryField->text());
        } else {
            // The row opened for editing, wherever it stands now; nothing when it has gone.
            const int row = list->rowOfId(editedRow);
            if (row >= 0)
                list->setCell(row, entryColumn, entryField->text());
        }
    }
    // Because of WA_DeleteOnClose this close also deletes the dialog.
    close();
}

void EntryDialog::CancelButton1_Action() {
    close();
}

// Routing both keys through click() runs the same slots as a mouse press; every other key goes on
// to QDialog.
void EntryDialog::keyPressEvent(QKeyEvent* event) {
    // A disabled Okay ignores the push, so a refused text never reaches the list.
    if (event->key() == Qt::Key_Escape)
        CancelButton1->click();
    else if (event->key() == Qt::Key_Return)
        OkayButton1->click();
    else
        QDialog::keyPressEvent(event);
}

void EntryDialog::resizeEvent(QResizeEvent* event) {
    // With a data height of 150 and a dialog resized to 190, the label moves from top 30 to 70; at
    // the original height it stays at 30.
    QDialog::resizeEvent(event);
    // Only the label follows the bottom edge.
    LabelA1->move(20, 30 + height() - dialogData.height);
}
