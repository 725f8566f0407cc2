// File > Open of the Home window: an open dialog, then the document hand-over.
#include "home/Window1.h"

#include "app/DocumentHandOver.h"
#include "app/FileTypes.h"
#include "app/Seams.h"
#include "preferences/WindowP.h"

bool Window1::_FileOpen_Action() {
    const QString file = FileDialogs::instance().openFile(
        this, DefaultFolder(), FileTypeRegistry::nameFilters(FileTypes2::All()));
    if (!file.isEmpty())
        HandOverDocument(file);
    return false;
}
