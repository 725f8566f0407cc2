// Live validation of the typed address and URL: the three timers poll the entries and the
// Preferences rules every 500 ms and write every control they own on each tick.
#include "home/Window1.h"

#include "checks/Validity.h"
#include "preferences/LiveSettings.h"
#include "widgets/Canvas.h"
#include "widgets/Marks.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

void Window1::Timer1_Action() {
    const AddressValidity validity =
        IsValidAddress(aAddressField1->text(), LiveSettings::addressRules());
    Label2->setVisible(validity.minimumLengthWarning);
    Label3->setVisible(validity.blankWarning);
    if (validity.valid) {
        ValidateCanvasA1->setToolTip(QString());
        showMark(ValidateCanvasA1, Mark::Okay);
        GoButtonA1->setEnabled(true);
        CheckBoxA1->setEnabled(true);
        ReadyField1a = true;
    } else {
        showMark(ValidateCanvasA1, Mark::NotOkay);
        GoButtonA1->setEnabled(false);
        CheckBoxA1->setEnabled(false);
        // Unticking parks the WHOIS text through the box's own handler.
        CheckBoxA1->setChecked(false);
        ReadyField1a = false;
    }
}

void Window1::Timer2_Action() {
    if (IsValidURL(aAddressField2->toPlainText())) {
        ValidateCanvasB1->setToolTip(QString());
        showMark(ValidateCanvasB1, Mark::Okay);
        GoButtonB1->setEnabled(true);
        ReadyField1b = true;
    } else {
        ValidateCanvasB1->setToolTip(QStringLiteral("The specified URL is invalid"));
        showMark(ValidateCanvasB1, Mark::NotOkay);
        GoButtonB1->setEnabled(false);
        ReadyField1b = false;
    }
}

void Window1::Timer3_Action() {
    ClearButtonA1->setEnabled(!aAddressField1->text().isEmpty());
    ClearButtonB1->setEnabled(!aAddressField2->toPlainText().isEmpty());
}
