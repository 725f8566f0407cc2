/*
 * Registers the Pellmail and Pellweb kinds with lambdas that reach each window's instance
 * accessor, then registers the document hand-over targets.
 */
#include "listcore/ListWindows.h"

#include "home/WindowSwitching.h"
#include "listcore/ListWindowHandOver.h"
#include "maillist/Window2.h"
#include "urllist/Window3.h"

void RegisterListWindows() {
    MainWindows::registerWindow(MainWindows::Kind::Pellmail, [] { return Window2::instance(); });
    MainWindows::registerWindow(MainWindows::Kind::Pellweb, [] { return Window3::instance(); });
    RegisterHandOverTargets();
}
