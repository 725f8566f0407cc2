#pragma once

#include "checks/Validity.h"

#include <QString>

class QWidget;

// The Preferences window's values as they stand now, unsaved edits included: what the other
// windows read of Preferences, and the only way they reach it.
namespace LiveSettings {
// The e-mail address rules: the minimum length flag and value, and the no-blank flag.
AddressRules addressRules();
QString defaultAddress();
QString defaultUrl();
// The start folder of every open, save-as and select-folder dialog: the live default folder
// when it names an existing folder at this moment, otherwise the Desktop (or the home folder
// where there is no Desktop). Never a file.
QString defaultFolder();
// The Preferences window itself, for the buttons and items that show it.
QWidget* preferencesWindow();
} // namespace LiveSettings
