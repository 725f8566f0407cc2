#pragma once

#include <QByteArray>

// The two built-in keys, set at build time (see PELLWICK_SETTINGS_KEY and
// PELLWICK_DOCUMENT_KEY). Never log, show or print them.
namespace BuiltInKeys {
QByteArray settingsKey();
QByteArray documentKey();
} // namespace BuiltInKeys
