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
} // namespace DocumentMessages
