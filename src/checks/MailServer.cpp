#include "checks/MailServer.h"

#include "checks/DomainWords.h"
#include "checks/ProcessRunner.h"
#include "checks/TextFunctions.h"

QStringList NslookupArguments(const QString& domain) {
    const QStringList words = DomainWords(domain);
    if (words.size() > 1)
        return {};
    if (!words.isEmpty() && words.first().startsWith(u'-'))
        return {};
    return QStringList{QStringLiteral("-type=mx")} + words;
}

MailServerVerdict JudgeMailServerAnswer(const QString& output) {
    // nslookup prints "Authoritative answers can be found from" for every non-authoritative
    // reply, records or not, and leaves it out of authoritative ones; the record line itself
    // is what shows a mail exchanger.
    if (Text::InStr(output, QStringLiteral("mail exchanger =")) != 0)
        return MailServerVerdict::MailServer;
    if (Text::InStr(output, QStringLiteral("server can't find")) != 0)
        return MailServerVerdict::NoMailServer;
    return MailServerVerdict::Undecided;
}

MailServerVerdict CheckMailServer(ProcessRunner& runner, const QString& domain) {
    const QStringList arguments = NslookupArguments(domain);
    if (arguments.isEmpty())
        return MailServerVerdict::Undecided;
    return JudgeMailServerAnswer(runner.Execute(QStringLiteral("nslookup"), arguments));
}
