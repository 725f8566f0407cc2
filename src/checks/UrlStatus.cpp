#include "checks/UrlStatus.h"

#include "checks/TextFunctions.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

QString seconds(std::chrono::milliseconds span) {
    return QString::number(static_cast<double>(span.count()) / 1000.0, 'f', 3);
}

// curl's own limits stay inside the runner's, so that curl normally ends by itself and
// reports "000"; the runner's limit remains the outer bound.
QStringList curlArguments(std::chrono::milliseconds runnerLimit, const QString& url) {
    using std::chrono::milliseconds;
    const milliseconds total = std::max(milliseconds(100), runnerLimit * 4 / 5);
    const milliseconds connect = std::max(milliseconds(100), total / 2);
    // -q must come first: it keeps a user's .curlrc from adding options.
    return {QStringLiteral("-q"),
            QStringLiteral("-g"),
            QStringLiteral("-I"),
            QStringLiteral("-s"),
            QStringLiteral("-o"),
            QStringLiteral("/dev/null"),
            QStringLiteral("--connect-timeout"),
            seconds(connect),
            QStringLiteral("--max-time"),
            seconds(total),
            QStringLiteral("-w"),
            QStringLiteral("%{http_code}"),
            QStringLiteral("--url"),
            url};
}

// The status code curl printed, or an empty text when nothing answered ("000", a killed
// run, or anything else that is not three digits).
QString statusCode(const QString& output) {
    static const QRegularExpression code(QStringLiteral("^([0-9]{3})$"));
    const QRegularExpressionMatch match = code.match(output.trimmed());
    if (!match.hasMatch() || match.captured(1) == QLatin1String("000"))
        return QString();
    return match.captured(1);
}

} // namespace

QString CheckURLStatus(ProcessRunner& runner, const QString& urlText) {
    static const QRegularExpression separators(QStringLiteral("[ \\t\\r\\n]+"));
    const QStringList words = urlText.split(separators, Qt::SkipEmptyParts);

    QString output;
    for (const QString& word : words) {
        runner.Execute(QStringLiteral("curl"), curlArguments(runner.timeLimit(), word));
        const QString code = runner.noAnswer() ? QString() : statusCode(runner.Result());
        output += word + QStringLiteral(" status:");
        if (!code.isEmpty())
            output += QLatin1Char(' ') + code;
        output += QLatin1Char('\n');
    }
    return output;
}

bool ProbeConnection(ProcessRunner& runner) {
    const QString output = CheckURLStatus(runner, QString::fromLatin1(ProbeURL));
    for (const char* marker : {"status: 2", "status: 3", "status: 4", "status: 5"}) {
        if (Text::InStr(output, QString::fromLatin1(marker)) > 0)
            return true;
    }
    return false;
}
