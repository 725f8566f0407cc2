/*
 * Maps a domain to a WHOIS registry row, builds the whois arguments from that row, and judges the
 * tool's output against the row's not-registered marker. RegistryRowFor is consulted twice per
 * check, once for the arguments and once for the judgement. Both use the same domain, so they
 * agree on the row. A domain matching no key falls back to the default row, which lets whois
 * choose its server.
 */
#include "checks/Registration.h"

#include "checks/DomainWords.h"
#include "checks/TextFunctions.h"

namespace {
// Markers shared by several rows below; each is searched for ignoring case.
const QString NoMatchFor = QStringLiteral("No match for ");
const QString NotFound = QStringLiteral("NOT FOUND");
const QString NoFound = QStringLiteral("No Found");
} // namespace

// Built once on the first call, and the returned reference stays valid for the rest of the run;
// row order decides which key wins.
const std::array<RegistryRow, 20>& RegistryTable() {
    // The servers are the ones the whois tool itself picks for these endings.
    static const std::array<RegistryRow, 20> table{{
        {QStringLiteral(".org"), QStringLiteral("whois.pir.org"), NotFound},
        {QStringLiteral(".eu"), QStringLiteral("whois.eu"), QStringLiteral("Status: ")},
        {QStringLiteral(".info"), QStringLiteral("whois.afilias.net"), NotFound},
        {QStringLiteral(".jp"), QStringLiteral("whois.jprs.jp"), QStringLiteral("No match!!")},
        {QStringLiteral(".cn"), QStringLiteral("whois.cnnic.cn"),
         QStringLiteral("no matching record")},
        {QStringLiteral(".hk"), QStringLiteral("whois.hkirc.hk"),
         QStringLiteral("The domain has not been registered")},
        {QStringLiteral(".gov"), QStringLiteral("whois.dotgov.gov"), NoMatchFor},
        {QStringLiteral(".uk"), QStringLiteral("whois.nic.uk"), NoMatchFor},
        {QStringLiteral(".us"), QStringLiteral("whois.nic.us"), QStringLiteral("Not found: ")},
        {QStringLiteral(".ru"), QStringLiteral("whois.tcinet.ru"),
         QStringLiteral("No entries found for the selected source")},
        {QStringLiteral(".tw"), QStringLiteral("whois.twnic.net.tw"), NoFound},
        {QStringLiteral(".tv"), QStringLiteral("whois.nic.tv"), NoFound},
        {QStringLiteral(".nz"), QStringLiteral("whois.irs.net.nz"),
         QStringLiteral("220 Available")},
        {QStringLiteral(".au"), QStringLiteral("whois.auda.org.au"),
         QStringLiteral("No Data Found")},
        {QStringLiteral(".sg"), QStringLiteral("whois.sgnic.sg"),
         QStringLiteral("Domain Not Found")},
        {QStringLiteral(".kr"), QStringLiteral("whois.kr"),
         QStringLiteral("Above domain name is not registered to KRNIC")},
        {QStringLiteral(".mx"), QStringLiteral("whois.mx"), NoMatchFor},
        {QStringLiteral(".fr"), QStringLiteral("whois.nic.fr"),
         QStringLiteral("No entries found in the AFNIC Database")},
        {QStringLiteral(".cz"), QStringLiteral("whois.nic.cz"), QStringLiteral("no entries found")},
        {QStringLiteral(".cc"), QStringLiteral("ccwhois.verisign-grs.com"), NoMatchFor},
    }};
    return table;
}

const RegistryRow& DefaultRegistryRow() {
    static const RegistryRow row{QString(), QString(), NoMatchFor};
    return row;
}

const RegistryRow& RegistryRowFor(const QString& domain) {
    for (const RegistryRow& row : RegistryTable()) {
        // InStr returns a position from 1, so any non-zero value means the key occurs somewhere in
        // the domain; "shop.example.JP" takes the .jp row.
        if (Text::InStr(domain, row.key) != 0)
            return row;
    }
    return DefaultRegistryRow();
}

QStringList WhoisArguments(const QString& domain) {
    const RegistryRow& row = RegistryRowFor(domain);
    QStringList arguments;
    // Only the default row has an empty server, so a domain with no table key gets no -h. Example:
    // "a.jp" gives -h whois.jprs.jp -- a.jp.
    if (!row.server.isEmpty())
        arguments << QStringLiteral("-h") << row.server;
    arguments << QStringLiteral("--") << DomainWords(domain);
    return arguments;
}

RegistrationResult JudgeRegistration(const QString& domain, const ToolOutcome& outcome) {
    RegistrationResult result;
    // No answer leaves the verdict Undecided and whoisText empty.
    if (!outcome.answered)
        return result;
    result.whoisText = outcome.output;
    const bool marked =
        Text::InStr(outcome.output, RegistryRowFor(domain).notRegisteredMarker) != 0;
    // The marker wins over the exit status. Without the marker, a non-zero exit keeps the verdict
    // Undecided, although the text is still kept for display.
    if (marked)
        result.verdict = RegistrationVerdict::NotRegistered;
    // whois reports a server it could not reach ("connect: Connection refused") only by its
    // exit status; without the marker that is no answer, not a registration.
    else if (outcome.exitCode == 0)
        result.verdict = RegistrationVerdict::Registered;
    return result;
}

void CheckRegistration(ToolRunner& runner, const QString& domain,
                       std::function<void(const RegistrationResult&)> done) {
    runner.run(QStringLiteral("whois"), WhoisArguments(domain),
               [domain, done = std::move(done)](const ToolOutcome& outcome) {
                   done(JudgeRegistration(domain, outcome));
               });
}
