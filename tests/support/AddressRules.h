#pragma once

#include "preferences/WindowP.h"

#include <QLineEdit>
#include <QString>

// Sets the e-mail address rules in the Preferences window, where the checks read them: the
// minimum-length flag, the minimum and the no-blanks flag.
inline void setAddressRules(const QString& minimumFlag, const QString& minimum,
                            const QString& blankFlag) {
    WindowP* prefs = WindowP::instance();
    prefs->EditFieldA2->setText(minimumFlag);
    prefs->EditFieldA2a->setText(minimum);
    prefs->EditFieldA3->setText(blankFlag);
}
