/*
 * Chains the whois and nslookup checks for an e-mail domain, and turns their verdicts and the
 * status check's output into the codes and texts the windows show. The e-mail checks run strictly
 * one after the other on one ToolRunner. The URL functions only read text already produced,
 * searching it ignoring case.
 */
#include "checks/RowChecks.h"

#include "checks/TextFunctions.h"

#include <utility>

void CheckEmailDomain(ToolRunner& runner, const QString& domain,
                      std::function<void(const EmailDomainResult&)> done) {
    CheckRegistration(runner, domain,
                      [&runner, domain, done = std::move(done)](const RegistrationResult& r) {
                          // The nslookup starts inside the whois callback, after the runner has
                          // cleared its finished run, so the runner's one-run-at-a-time rule
                          // holds. The runner is held by reference and must outlive both checks.
                          CheckMailServer(runner, domain, [r, done](MailServerVerdict verdict) {
                              done({r, verdict});
                          });
                      });
}

QString EmailDomain(const QString& address) {
    return Text::NthField(address, QStringLiteral("@"), 2);
}

bool IsCheckableAddress(const QString& address) {
    const bool form = Text::InStr(address, QStringLiteral("@")) > 0 &&
                      Text::InStr(address, QStringLiteral(".")) > 0;
    return form && Text::Len(address) >= 5;
}

std::optional<QString> RegistrationCode(RegistrationVerdict verdict) {
    switch (verdict) {
    case RegistrationVerdict::Registered:
        return QStringLiteral("1");
    case RegistrationVerdict::NotRegistered:
        return QStringLiteral("0");
    case RegistrationVerdict::Undecided:
        break;
    }
    return std::nullopt;
}

std::optional<QString> MailServerCode(MailServerVerdict verdict) {
    switch (verdict) {
    case MailServerVerdict::MailServer:
        return QStringLiteral("1");
    case MailServerVerdict::NoMailServer:
        return QStringLiteral("0");
    case MailServerVerdict::Undecided:
        break;
    }
    return std::nullopt;
}

namespace {
bool holds(const QString& output, const char* marker) {
    return Text::InStr(output, QString::fromLatin1(marker)) != 0;
}
} // namespace

QString StatusCode(const QString& output) {
    const std::pair<const char*, const char*> codes[] = {
        {"status: 1", "9"}, {"status: 2", "2"}, {"status: 3", "3"},
        {"status: 4", "4"}, {"status: 5", "5"},
    };
    // Markers are tried in list order, not output order: text holding both "status: 301" and
    // "status: 200" gives "2".
    for (const auto& [marker, code] : codes) {
        if (holds(output, marker))
            return QString::fromLatin1(code);
    }
    return QStringLiteral("x");
}

UrlVerdict JudgeUrlCheck(const QString& output, const QString& appTitle) {
    using O = UrlVerdict::Outcome;
    if (holds(output, "status: 2"))
        return {O::Accessible, QStringLiteral("This URL is accessible")};
    if (holds(output, "status: 3"))
        return {O::AccessibleWithCaution,
                QStringLiteral("This URL is accessible: Caution should be taken")};
    if (holds(output, "status: 403"))
        return {O::NotAccessible, QStringLiteral("This URL points to a directory where access "
                                                 "is forbidden because there is no index")};
    if (holds(output, "status: 404"))
        return {O::NotAccessible, QStringLiteral("This URL points to a file that does not exist")};
    // 403 and 404 are caught first. Text holding no 4xx or 5xx marker, such as empty output or a
    // 1xx status, gets the no-connection text.
    if (!holds(output, "status: 4") && !holds(output, "status: 5"))
        return {O::NotAccessible, QStringLiteral("There is no Internet connection")};
    return {O::NotAccessible, QStringLiteral("An error has occured for an unknown reason when ") +
                                  appTitle + QStringLiteral(" tries to connect the specified URL")};
}
