#pragma once

#include <QString>
#include <QStringList>

// The words a domain text hands to a tool: split at blanks, tabs and line ends, empty words
// dropped. Each word goes to the tool as one argument, never through a shell.
QStringList DomainWords(const QString& domain);
