/*
 * Reads the Preferences default-folder field at the moment of the call and falls back to the
 * Desktop when the field is empty or names nothing on disk.
 */
#include "preferences/DefaultFolder.h"

#include "preferences/WindowP.h"
#include "store/SettingsFiles.h"

#include <QFileInfo>
#include <QLineEdit>

QString DefaultFolder() {
    const QString folder = WindowP::instance()->DefaultFieldA1->text();
    if (!folder.isEmpty() && QFileInfo::exists(folder))
        return folder;
    return SettingsFiles::desktopFolder();
}
