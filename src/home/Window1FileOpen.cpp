// File > Open of the Home window: an open dialog, then the document hand-over.
#include "home/Window1.h"

#include "app/DocumentHandOver.h"
#include "app/FileTypes.h"
#include "app/Seams.h"
#include "preferences/WindowP.h"
#include "store/SettingsFiles.h"

#include <QFileInfo>
#include <QLineEdit>

namespace {
// The default folder as Preferences holds it now, when it names an existing item;
// otherwise the Desktop.
QString startFolder() {
    const QFileInfo folder(WindowP::instance()->DefaultFieldA1->text());
    if (!folder.filePath().isEmpty() && folder.isAbsolute() && folder.exists())
        return folder.absoluteFilePath();
    return SettingsFiles::desktopFolder();
}
} // namespace

bool Window1::_FileOpen_Action() {
    const QString file = FileDialogs::instance().openFile(
        this, startFolder(), FileTypeRegistry::nameFilters(FileTypes2::All()));
    if (!file.isEmpty())
        HandOverDocument(file);
    return false;
}
