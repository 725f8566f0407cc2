#include "checks/UrlStatus.h"

#include "checks/TextFunctions.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <memory>

namespace {

QString seconds(std::chrono::milliseconds span) {
    return QString::number(static_cast<double>(span.count()) / 1000.0, 'f', 3);
}
} // namespace

// curl's own limits stay inside the runner's, so that curl normally ends by itself and
// reports "000"; the runner's limit remains the outer bound.
QStringList CurlArguments(std::chrono::milliseconds runnerLimit, const QString& url) {
    using std::chrono::milliseconds;
    const milliseconds total = std::max(milliseconds(100), runnerLimit * 4 / 5);
    const milliseconds connect = std::max(milliseconds(100), total / 2);
    // -q must come first: it keeps a user's .curlrc from adding options.
    return {QStringLiteral("-q"), QStringLiteral("-g"), QStringLiteral("-I"), QStringLiteral("-s"),
            // A URL may come from a document written by someone else: no other protocol
            // may carry its bytes to a local port.
            QStringLiteral("--proto"), QStringLiteral("=http,https"), QStringLiteral("-o"),
            QStringLiteral("/dev/null"), QStringLiteral("--connect-timeout"), seconds(connect),
            QStringLiteral("--max-time"), seconds(total), QStringLiteral("-w"),
            QStringLiteral("%{http_code}"), QStringLiteral("--url"), url};
}

namespace {

// The status code curl printed, or an empty text when nothing answered ("000", a run
// without answer, or anything else that is not three digits).
QString statusCode(const ToolOutcome& outcome) {
    if (!outcome.answered)
        return QString();
    static const QRegularExpression code(QStringLiteral("^([0-9]{3})$"));
    const QRegularExpressionMatch match = code.match(outcome.output.trimmed());
    if (!match.hasMatch() || match.captured(1) == QLatin1String("000"))
        return QString();
    return match.captured(1);
}

// One check over several words: asks them one after another, collecting the lines.
struct UrlWalk {
    ToolRunner& runner;
    QStringList words;
    std::function<void(const QString&)> done;
    QString output;
    qsizetype next = 0;
};

void askNext(const std::shared_ptr<UrlWalk>& walk) {
    if (walk->next == walk->words.size()) {
        walk->done(walk->output);
        return;
    }
    const QString word = walk->words.at(walk->next++);
    walk->runner.run(QStringLiteral("curl"), CurlArguments(walk->runner.timeLimit(), word),
                     [walk, word](const ToolOutcome& outcome) {
                         const QString code = statusCode(outcome);
                         walk->output += word + QStringLiteral(" status:");
                         if (!code.isEmpty())
                             walk->output += QLatin1Char(' ') + code;
                         walk->output += QLatin1Char('\n');
                         askNext(walk);
                     });
}

} // namespace

void CheckURLStatus(ToolRunner& runner, const QString& urlText,
                    std::function<void(const QString& output)> done) {
    static const QRegularExpression separators(QStringLiteral("[ \\t\\r\\n]+"));
    auto walk = std::make_shared<UrlWalk>(
        UrlWalk{runner, urlText.split(separators, Qt::SkipEmptyParts), std::move(done), {}, 0});
    if (walk->words.isEmpty()) {
        callLater(runner, [walk] { walk->done(QString()); });
        return;
    }
    askNext(walk);
}

void ProbeConnection(ToolRunner& runner, std::function<void(bool reachable)> done) {
    CheckURLStatus(
        runner, QString::fromLatin1(ProbeURL), [done = std::move(done)](const QString& output) {
            for (const char* marker : {"status: 2", "status: 3", "status: 4", "status: 5"}) {
                if (Text::InStr(output, QString::fromLatin1(marker)) > 0) {
                    done(true);
                    return;
                }
            }
            done(false);
        });
}
