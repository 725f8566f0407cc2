#pragma once

#include "checks/Validity.h"

#include <QString>

class QWidget;

// The settings as the Preferences window holds them at this moment, stored or not. The Home
// window reads them here, at the moment of use, and nowhere else.
namespace LiveSettings {
// The minimum-length and no-blank rules of a typed address.
AddressRules addressRules();
// The default e-mail address and URL, untrimmed.
QString defaultAddress();
QString defaultUrl();
// The Preferences window, built hidden at start-up.
QWidget* preferencesWindow();
} // namespace LiveSettings
