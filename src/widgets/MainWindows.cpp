/*
 * Keeps a process-wide table of the main windows by kind, each with its builder and optional
 * hand-over target, and a single recorder for window positions; looking up an unregistered kind
 * gives empty values. SwitchToWindow moves the next window onto the leaving one before showing it,
 * and RecordWindowPosition passes a moved window's position to the recorder only when one is set.
 */
#include "widgets/MainWindows.h"

#include <QHash>
#include <QWidget>

namespace MainWindows {

namespace {
struct Entry {
    Accessor accessor;
    HandOverTarget* target = nullptr;
};

QHash<int, Entry>& entries() {
    // A function-local static is built on first use, so registering works whatever the order of
    // static initialisation.
    static QHash<int, Entry> registered;
    return registered;
}

std::function<void(QPoint)>& positionRecorder() {
    static std::function<void(QPoint)> recorder;
    return recorder;
}
} // namespace

void registerWindow(Kind kind, Accessor accessor, HandOverTarget* target) {
    // Registering a kind again replaces its earlier entry.
    entries().insert(static_cast<int>(kind), {std::move(accessor), target});
}

bool isRegistered(Kind kind) {
    return static_cast<bool>(entries().value(static_cast<int>(kind)).accessor);
}

QWidget* window(Kind kind) {
    const Accessor accessor = entries().value(static_cast<int>(kind)).accessor;
    return accessor ? accessor() : nullptr;
}

HandOverTarget* handOverTarget(Kind kind) {
    return entries().value(static_cast<int>(kind)).target;
}

std::optional<Kind> kindOfToolItem(const QString& itemName) {
    const std::pair<const char*, Kind> items[] = {
        {"ToolItemQuick", Kind::Home},
        {"ToolItemPellmail", Kind::Pellmail},
        {"ToolItemPellweb", Kind::Pellweb},
    };
    for (const auto& [name, kind] : items) {
        if (itemName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return kind;
    }
    return std::nullopt;
}

void setPositionRecorder(std::function<void(QPoint)> recorder) {
    positionRecorder() = std::move(recorder);
}

} // namespace MainWindows

void SwitchToWindow(QWidget* leaving, QWidget* next) {
    // Frame positions throughout, as every window reads and writes them.
    next->move(leaving->pos());
    next->show();
    leaving->hide();
}

void RecordWindowPosition(const QWidget* moved) {
    if (const auto& record = MainWindows::positionRecorder())
        record(moved->pos());
}
