/*
 * Builds the fixed texts reported when reading a document; each call returns a new string, and the
 * kept-copies text lists the given copy names after a blank line.
 */
#include "widgets/DocumentMessages.h"

namespace DocumentMessages {
QString readErrorMessage() {
    return QStringLiteral("An error has occurred in reading the data file");
}
QString noDataMessage() {
    return QStringLiteral("The file contains no data");
}
QString missingTableMessage() {
    return QStringLiteral("An error occured") + QStringLiteral("\n\n") +
           QStringLiteral("The file could not be found.");
}
// Each copy name goes on its own line, in the order given.
QString keptCopiesMessage(const QStringList& copies) {
    return QStringLiteral("The file was recovered from a save that was cut off, and did not hold "
                          "together afterwards. What it held before the recovery is kept beside "
                          "it as:") +
           QStringLiteral("\n\n") + copies.join(QLatin1Char('\n'));
}
} // namespace DocumentMessages
