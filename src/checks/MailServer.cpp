/*
 * Builds a guarded nslookup MX query for a domain, runs it through the shared ToolRunner and reads
 * the printed text into a MailServerVerdict. A domain that NslookupArguments refuses never starts
 * the tool. Either way the verdict reaches `done` through the event loop, never inside
 * CheckMailServer itself.
 */
#include "checks/MailServer.h"

#include "checks/DomainWords.h"

#include <QRegularExpression>

QStringList NslookupArguments(const QString& domain) {
    const QStringList words = DomainWords(domain);
    if (words.size() > 1)
        return {};
    if (!words.isEmpty() && words.first().startsWith(u'-'))
        return {};
    return QStringList{QStringLiteral("-type=mx")} + words;
}

MailServerVerdict JudgeMailServerAnswer(const QString& output) {
    using Pattern = QRegularExpression;
    const auto options = Pattern::CaseInsensitiveOption | Pattern::MultilineOption;
    static const Pattern exchanger(QStringLiteral("mail exchanger = \\d+ (\\S+)"), options);
    static const Pattern missing(QStringLiteral("^\\*\\* server can't find .*: NXDOMAIN\\s*$"),
                                 options);
    static const Pattern noRecords(QStringLiteral("^\\*\\*\\* Can't find .*: No answer\\s*$"),
                                   options);

    bool nullExchangerOnly = false;
    // The patterns are built once. Every exchanger line is read, and one real host is enough, so
    // "0 ." followed by "10 mx.example.com" still counts as a mail server.
    for (auto it = exchanger.globalMatch(output); it.hasNext();) {
        // A null MX (RFC 7505) names the root as its host: the domain takes no mail.
        if (it.next().captured(1) != QLatin1String("."))
            return MailServerVerdict::MailServer;
        nullExchangerOnly = true;
    }
    if (nullExchangerOnly || missing.match(output).hasMatch() || noRecords.match(output).hasMatch())
        return MailServerVerdict::NoMailServer;
    // A refusal, a server failure or no server reached says nothing about the domain.
    return MailServerVerdict::Undecided;
}

void CheckMailServer(ToolRunner& runner, const QString& domain,
                     std::function<void(MailServerVerdict)> done) {
    const QStringList arguments = NslookupArguments(domain);
    if (arguments.isEmpty()) {
        // Posted like every runner result, so `done` is not called before this function returns,
        // and a cancel() on the runner before then drops it.
        callLater(runner, [done = std::move(done)] { done(MailServerVerdict::Undecided); });
        return;
    }
    runner.run(QStringLiteral("nslookup"), arguments,
               [done = std::move(done)](const ToolOutcome& outcome) {
                   done(outcome.answered ? JudgeMailServerAnswer(outcome.output)
                                         : MailServerVerdict::Undecided);
               });
}
