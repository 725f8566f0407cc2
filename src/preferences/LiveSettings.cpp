/*
 * Each function reads the Preferences controls at the moment of the call, building that window on
 * first use through WindowP::instance, so unsaved edits count at once.
 */
#include "preferences/LiveSettings.h"

#include "preferences/WindowP.h"
#include "store/SettingsFiles.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace LiveSettings {

AddressRules addressRules() {
    const WindowP* p = WindowP::instance();
    // The two flags are the hidden fields' text, "1" for on.
    return {p->EditFieldA2->text(), p->EditFieldA2a->text(), p->EditFieldA3->text()};
}

QString defaultAddress() {
    return WindowP::instance()->DefaultFieldB1->text();
}

QString defaultUrl() {
    return WindowP::instance()->DefaultFieldB2->toPlainText();
}

QString defaultFolder() {
    return SettingsFiles::folderOrDesktop(WindowP::instance()->DefaultFieldA1->text());
}

QWidget* preferencesWindow() {
    return WindowP::instance();
}

} // namespace LiveSettings
