/*
 * Keeps a registry of window accessors keyed by kind, plus the two helpers main windows use to
 * hand over and record their position. The registry is a function-local static, built on first
 * use; registering a kind again replaces its accessor.
 */
#include "home/WindowSwitching.h"

#include "home/Window1.h"

#include <QHash>
#include <QWidget>

namespace MainWindows {

namespace {
QHash<int, Accessor>& accessors() {
    static QHash<int, Accessor> registered;
    return registered;
}
} // namespace

void registerWindow(Kind kind, Accessor accessor) {
    accessors().insert(static_cast<int>(kind), std::move(accessor));
}

bool isRegistered(Kind kind) {
    // value() yields an empty std::function for an unknown kind, which converts to false, so an
    // unregistered kind and one registered with an empty accessor both count as unregistered.
    return static_cast<bool>(accessors().value(static_cast<int>(kind)));
}

QWidget* window(Kind kind) {
    const Accessor accessor = accessors().value(static_cast<int>(kind));
    return accessor ? accessor() : nullptr;
}

} // namespace MainWindows

void SwitchToWindow(QWidget* leaving, QWidget* next) {
    // Frame positions throughout, as every window reads and writes them.
    next->move(leaving->pos());
    next->show();
    leaving->hide();
}

void RecordWindowPosition(const QWidget* moved) {
    Window1* home = Window1::instance();
    home->LeftField1 = moved->pos().x();
    home->TopField1 = moved->pos().y();
}
