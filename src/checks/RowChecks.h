#pragma once

#include "checks/MailServer.h"
#include "checks/Registration.h"
#include "checks/ToolRunner.h"

#include <QString>

#include <functional>
#include <optional>

// What both the Home window and the list windows ask of an e-mail address's domain: its
// registration (whois), then its mail server (nslookup), one after the other.
struct EmailDomainResult {
    RegistrationResult registration;
    MailServerVerdict mailServer = MailServerVerdict::Undecided;
};
void CheckEmailDomain(ToolRunner& runner, const QString& domain,
                      std::function<void(const EmailDomainResult&)> done);

// The domain of an address as the checks ask for it: the text after the first "@", up to
// the next one.
QString EmailDomain(const QString& address);

// Whether a list row's trimmed address is worth asking about: it holds "@" and "." and is at
// least five characters long. A row that is not gets "x" in both mark cells.
bool IsCheckableAddress(const QString& address);

// The row codes of the list windows. "1" and "0" for a decided verdict; none for an undecided
// one, which leaves the row's earlier code in place.
std::optional<QString> RegistrationCode(RegistrationVerdict verdict);
std::optional<QString> MailServerCode(MailServerVerdict verdict);

// The code of a URL row from the status check's output: "9" for 1xx, "2" to "5" for their
// classes, the first class the output holds deciding, and "x" for no answer.
QString StatusCode(const QString& output);

// What the Home window tells about one URL status check: the first of six tests on the output
// that holds decides: any 2xx, any 3xx, 403, 404, no answer at all, any other answer.
// `appTitle` names the product in the last text.
struct UrlVerdict {
    enum class Outcome { Accessible, AccessibleWithCaution, NotAccessible };
    Outcome outcome;
    QString text;
};
UrlVerdict JudgeUrlCheck(const QString& output, const QString& appTitle);
