// File > Open of the Home window: an open dialog, then the document hand-over.
#include "home/Window1.h"

#include "preferences/LiveSettings.h"
#include "widgets/AppContext.h"
#include "widgets/Seams.h"

bool Window1::_FileOpen_Action() {
    AppContext* app = AppContext::instance();
    const QString file = FileDialogs::instance().openFile(this, LiveSettings::defaultFolder(),
                                                          app->documentFilters());
    if (!file.isEmpty())
        app->handOverDocument(file);
    return false;
}
