#pragma once

#include "checks/ToolRunner.h"

#include <QString>
#include <QStringList>

#include <functional>

// The address every connection probe asks: the home page of a large public web site, over
// plain http so that no certificate check can fail the probe.
inline constexpr char ProbeURL[] = "http://www.wikipedia.org";

// Asks the server of every word of `urlText` (words are separated by blanks, tabs and line
// ends) for its HTTP status, one curl run per word, in text order, and hands `done` one line
// per word: the word, " status: " and the three-digit code, or the word and " status:" with
// nothing after it when no server answered (curl speaks only http and https: any other
// scheme is no answer). An empty or blank-only text gives an empty result. Every run is
// bounded by the runner; curl is given slightly smaller limits of its own.
void CheckURLStatus(ToolRunner& runner, const QString& urlText,
                    std::function<void(const QString& output)> done);

// The curl arguments for one word under a runner with this time limit: curl's own limits
// stay inside the runner's. Shown for the benchmark's plain loop, which runs the same lines.
QStringList CurlArguments(std::chrono::milliseconds runnerLimit, const QString& url);

// Hands `done` true when the probe address answered with any 2xx, 3xx, 4xx or 5xx status.
void ProbeConnection(ToolRunner& runner, std::function<void(bool reachable)> done);
