#pragma once

#include "checks/ToolRunner.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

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

enum class RegistrationVerdict { Registered, NotRegistered, Undecided };

struct RegistrationResult {
    // Registered when whois answered without the registry's not-registered marker (an
    // empty or unexpected answer included), NotRegistered when the marker is there, and
    // Undecided when whois gave no answer at all (missing, cut off, killed).
    RegistrationVerdict verdict = RegistrationVerdict::Undecided;
    // The whole output of whois, for the WHOIS text area; empty without an answer.
    QString whoisText;
};

// Judges one whois run for the domain.
RegistrationResult JudgeRegistration(const QString& domain, const ToolOutcome& outcome);

// Runs exactly one whois through the runner and hands `done` its judgement.
void CheckRegistration(ToolRunner& runner, const QString& domain,
                       std::function<void(const RegistrationResult&)> done);
