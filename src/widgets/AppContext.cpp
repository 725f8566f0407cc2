/*
 * Holds a process-wide pointer to the most recently constructed context, and a table that runs
 * menu commands through handlers looked up by item name.
 */
#include "widgets/AppContext.h"

namespace {
AppContext* theContext = nullptr;
}

AppContext::AppContext() {
    theContext = this;
}

AppContext::~AppContext() {
    // The pointer is cleared only when no later context has already replaced it.
    if (theContext == this)
        theContext = nullptr;
}

AppContext* AppContext::instance() {
    return theContext;
}

void AppContext::addMenuHandler(const QString& itemName, MenuHandler handler) {
    menuHandlers.insert(itemName, std::move(handler));
}

bool AppContext::handleMenuCommand(const QString& itemName) {
    const auto it = menuHandlers.constFind(itemName);
    return it != menuHandlers.constEnd() && (*it)();
}
