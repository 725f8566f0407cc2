#pragma once

#include <QString>
#include <QStringList>

class ProcessRunner;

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

// Judges the text nslookup printed for an MX query.
MailServerVerdict JudgeMailServerAnswer(const QString& output);

// Runs at most one nslookup through the runner; Undecided without running it when the domain
// must not reach the tool.
MailServerVerdict CheckMailServer(ProcessRunner& runner, const QString& domain);
