#pragma once

#include "fixtures/DnsFixture.h"
#include "fixtures/HttpFixture.h"
#include "fixtures/WhoisFixture.h"

#include <QHash>
#include <QString>

// The loopback servers a whole check reaches, for a test program that starts them once: the
// HTTP server as curl's proxy, a WHOIS server that knows the name server's mail domain and
// denies every other, and the name server. They stop in the reverse order, each putting back
// what it changed.
struct CheckServers {
    static inline const QString MailDomainAnswer =
        QStringLiteral("Domain Name: MAIL.TEST\nRegistrar: Loopback\n");
    static inline const QString NoMatch = QStringLiteral("No match for \"OTHER\".\n");

    HttpFixture http;
    WhoisFixture whois{QHash<QString, QString>{{DnsFixture::MxDomain, MailDomainAnswer}}, NoMatch};
    DnsFixture dns;

    // Whether all three came up.
    bool ready() const { return http.isRunning() && whois.isReady() && dns.isReady(); }

    // Forgets the requests and tool runs so far; the HTTP server answers 200 again.
    bool reset() {
        const bool answers200 = http.setDefault(QStringLiteral("200"));
        http.clearRequests();
        whois.clearLogs();
        dns.clearRuns();
        return answers200;
    }
};
