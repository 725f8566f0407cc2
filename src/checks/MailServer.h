#pragma once

#include "checks/ToolRunner.h"

#include <QString>
#include <QStringList>

#include <functional>

enum class MailServerVerdict {
    MailServer,
    NoMailServer,
    // Neither answer could be read; callers leave what they showed or recorded unchanged.
    Undecided,
};

// The nslookup arguments for a domain, or an empty list when the domain must not reach the
// tool: a word starting with "-" would be read as an option, and a second word as the name
// server to ask.
QStringList NslookupArguments(const QString& domain);

// Judges the text nslookup printed for an MX query: a mail exchanger with a real host is a
// mail server; a domain that does not exist (NXDOMAIN), one that exists without MX records
// ("No answer") and one whose only record is the null MX ("0 .": it takes no mail) have no
// mail server; anything else (REFUSED, SERVFAIL, no server reached, no output) is undecided.
MailServerVerdict JudgeMailServerAnswer(const QString& output);

// Runs at most one nslookup through the runner and hands `done` the verdict; Undecided for
// a domain that must not reach the tool, or when the tool gave no answer.
void CheckMailServer(ToolRunner& runner, const QString& domain,
                     std::function<void(MailServerVerdict)> done);
