#pragma once

#include <QString>

// The e-mail rules as the Preferences window holds them: the texts of its two hidden flags
// ("1" means on, any other text off) and of its minimum field.
struct AddressRules {
    QString minimumFlag;
    QString minimumText;
    QString noBlankFlag;
};

struct AddressValidity {
    bool valid = false;
    // "Minimum no. of characters not met" applies.
    bool minimumLengthWarning = false;
    // "The username contains at least 1 space" applies.
    bool blankWarning = false;
};

// Judges a typed address, untrimmed, by the rules that are on. With both rules off every
// text is valid.
AddressValidity IsValidAddress(const QString& address, const AddressRules& rules);

// A typed URL, untrimmed: it holds "http://" or "https://", is at least 12 characters long and
// holds a dot.
bool IsValidURL(const QString& url);
