/*
 * Judges a typed address by the Preferences rules that are on, and a typed URL by a fixed shape
 * test.
 */
#include "checks/Validity.h"

#include "checks/TextFunctions.h"

using namespace Text;

AddressValidity IsValidAddress(const QString& address, const AddressRules& rules) {
    const QString userPart = NthField(address, QStringLiteral("@"), 1);
    // A nonzero InStr result counts as found. A rule that is on fails on a bad shape without
    // raising its warning.
    const bool shapeOk = Len(userPart) >= 1 && InStr(address, QStringLiteral("@")) != 0 &&
                         InStr(address, QStringLiteral(".")) != 0;

    AddressValidity result;
    bool minimumOk = true;
    if (rules.minimumFlag == QLatin1String("1")) {
        if (!shapeOk) {
            minimumOk = false;
        } else if (static_cast<double>(Len(userPart)) < Val(rules.minimumText)) {
            minimumOk = false;
            result.minimumLengthWarning = true;
        }
    }
    bool blankOk = true;
    if (rules.noBlankFlag == QLatin1String("1")) {
        if (!shapeOk) {
            blankOk = false;
        } else if (InStr(userPart, QStringLiteral(" ")) != 0) {
            blankOk = false;
            result.blankWarning = true;
        }
    }
    result.valid = minimumOk && blankOk;
    return result;
}

bool IsValidURL(const QString& url) {
    const bool hasScheme =
        InStr(url, QStringLiteral("http://")) != 0 || InStr(url, QStringLiteral("https://")) != 0;
    return hasScheme && Len(url) >= 12 && InStr(url, QStringLiteral(".")) != 0;
}
