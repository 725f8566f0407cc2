/*
 * Turns the output of a URL status check into a mark and a message by searching it for status
 * markers in a fixed order.
 */
#include "home/UrlVerdict.h"

#include "checks/TextFunctions.h"

namespace {
// Markers are prefixes: "status: 2" matches 200 and 204 alike.
bool holds(const QString& output, const char* marker) {
    return Text::InStr(output, QString::fromLatin1(marker)) != 0;
}
} // namespace

UrlVerdict JudgeUrlCheck(const QString& output, const QString& appTitle) {
    if (holds(output, "status: 2"))
        return {Mark::Okay, QStringLiteral("This URL is accessible")};
    if (holds(output, "status: 3"))
        return {Mark::Okay2, QStringLiteral("This URL is accessible: Caution should be taken")};
    // Tested after 2xx and 3xx, so with several words one accessible URL outweighs a 403
    // elsewhere.
    if (holds(output, "status: 403"))
        return {Mark::NotOkay, QStringLiteral("This URL points to a directory where access is "
                                              "forbidden because there is no index")};
    if (holds(output, "status: 404"))
        return {Mark::NotOkay, QStringLiteral("This URL points to a file that does not exist")};
    // A word with no answer leaves "status:" with nothing after it, which matches no marker.
    if (!holds(output, "status: 4") && !holds(output, "status: 5"))
        return {Mark::NotOkay, QStringLiteral("There is no Internet connection")};
    return {Mark::NotOkay, QStringLiteral("An error has occured for an unknown reason when ") +
                               appTitle + QStringLiteral(" tries to connect the specified URL")};
}
