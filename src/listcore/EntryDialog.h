#pragma once

#include "listcore/ListWindowData.h"
#include "widgets/ListBox.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The new-entry and edit-entry dialog of a list window. The text is validated as the dialog
// opens, then live by its timer; Okay writes it into the entry column of the list (a new row
// at the end, or the row that was opened for editing) and closes the dialog; Cancel only
// closes it. Escape pushes Cancel and Return pushes Okay, which does nothing while disabled.
class EntryDialog : public QDialog {
    Q_OBJECT

public:
    enum class Mode { New, Edit };

    // Built over `listWindow`, its field holding the default text; deleted when closed.
    EntryDialog(const EntryDialogData& dialogData, Mode mode, QWidget* listWindow, ListBox* list,
                int entryColumn);

    QPushButton* OkayButton1 = nullptr;
    QPushButton* CancelButton1 = nullptr;
    // AddressFieldA1 or AddressFieldB1, by its objectName.
    QLineEdit* entryField = nullptr;
    QLabel* LabelA1 = nullptr;
    QTimer* Timer1 = nullptr;
    // The red warnings of the e-mail dialogs; nullptr in the URL dialogs.
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    // The index of the row being edited, as text; nullptr in a new-entry dialog.
    QLineEdit* LIndexField1 = nullptr;

    // An edit dialog takes the row's text and remembers the row itself.
    void loadRow(int row);

    void Event_Open();

public slots:
    void OkayButton1_Action();
    void CancelButton1_Action();
    void Timer1_Action();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    EntryDialogData dialogData;
    Mode mode;
    QPointer<QWidget> listWindow;
    QPointer<ListBox> list;
    int entryColumn;
    RowListModel::RowId editedRow = 0;
};
