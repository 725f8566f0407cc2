#pragma once

#include "checks/ProcessRunner.h"

#include <QString>

// The address every connection probe asks: the home page of a large public web site, over
// plain http so that no certificate check can fail the probe.
inline constexpr char ProbeURL[] = "http://www.wikipedia.org";

// Asks the server of every word of `urlText` (words are separated by blanks, tabs and line
// ends) for its HTTP status, one curl run per word, in text order. Returns one line per word:
// the word, " status: " and the three-digit code, or the word and " status:" with nothing
// after it when no server answered. An empty or blank-only text gives an empty result.
// The runner's time limit bounds every run; curl is given slightly smaller limits of its own.
QString CheckURLStatus(ProcessRunner& runner, const QString& urlText);

// True when the probe address answered with any 2xx, 3xx, 4xx or 5xx status.
bool ProbeConnection(ProcessRunner& runner);
