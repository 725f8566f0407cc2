#pragma once

#include <QString>
#include <QStringList>

#include <array>

class ProcessRunner;

// One registry: the domain ending it answers for, its WHOIS host and the text its WHOIS
// service prints when it holds no record of a domain.
struct RegistryRow {
    QString key;
    QString server; // empty: the whois tool picks the server itself
    QString notRegisteredMarker;
};

// The registries asked directly, tried in this order; the first key found anywhere in the
// domain, ignoring case, wins.
const std::array<RegistryRow, 20>& RegistryTable();
// Used when no key occurs in the domain.
const RegistryRow& DefaultRegistryRow();
const RegistryRow& RegistryRowFor(const QString& domain);

// The whois arguments for a domain: "-h SERVER" for a table row, then "--" so that no word of
// the domain is read as an option, then the domain's words.
QStringList WhoisArguments(const QString& domain);

struct RegistrationResult {
    // False only when the answer holds the registry's not-registered marker; an empty or
    // unexpected answer counts as registered.
    bool registered = true;
    // The whole output of whois, for the WHOIS text area.
    QString whoisText;
};

// Runs exactly one whois through the runner and judges its output.
RegistrationResult CheckRegistration(ProcessRunner& runner, const QString& domain);
