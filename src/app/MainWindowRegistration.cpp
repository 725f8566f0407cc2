/*
 * Registers the three main windows with one registry, each by a factory that returns its single
 * instance; the two list windows also pass a hand-over.
 */
#include "app/MainWindowRegistration.h"

#include "home/Window1.h"
#include "listcore/ListWindowHandOver.h"
#include "maillist/Window2.h"
#include "urllist/Window3.h"
#include "widgets/MainWindows.h"

void RegisterMainWindows() {
    // Function statics: their addresses are handed on below and stay valid after this returns.
    static ListWindowHandOver pellmail([]() -> ListWindow* { return Window2::instance(); });
    static ListWindowHandOver pellweb([]() -> ListWindow* { return Window3::instance(); });
    MainWindows::registerWindow(MainWindows::Kind::Home, [] { return Window1::instance(); });
    MainWindows::registerWindow(
        MainWindows::Kind::Pellmail, [] { return Window2::instance(); }, &pellmail);
    MainWindows::registerWindow(
        MainWindows::Kind::Pellweb, [] { return Window3::instance(); }, &pellweb);
}
