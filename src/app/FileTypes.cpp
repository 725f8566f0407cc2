/*
 * Keeps one process-wide table of file types by name and turns dialog filter texts into Qt name
 * filters through it. Each _Initialize builds its type into a holder that owns it and registers a
 * copy under the type's name, so a type's _Initialize must run before nameFilters can find its
 * name.
 */
#include "app/FileTypes.h"

#include <QHash>

#include <memory>

namespace {
// Built on its first call, so the table exists whichever caller comes first.
QHash<QString, FileType>& registered() {
    static QHash<QString, FileType> types;
    return types;
}

std::unique_ptr<FileType> ppwkObject;
std::unique_ptr<FileType> pellformObject;

FileType* build(std::unique_ptr<FileType>& holder, const QString& name, const QString& extensions,
                const QString& macType, const QString& macCreator) {
    holder = std::make_unique<FileType>();
    holder->Name = name;
    holder->Extensions = extensions;
    holder->MacType = macType;
    holder->MacCreator = macCreator;
    holder->toName();
    return holder.get();
}
} // namespace

// The first type registered under a name stays; a later one with the same name is not stored, yet
// its name is still returned.
QString FileType::toName() const {
    if (!registered().contains(Name))
        registered().insert(Name, *this);
    return Name;
}

const FileType* FileTypeRegistry::find(const QString& name) {
    const auto it = registered().constFind(name);
    return it == registered().constEnd() ? nullptr : &*it;
}

QStringList FileTypeRegistry::nameFilters(const QString& filterText) {
    QStringList filters;
    // For "Pelldoc;" the split gives only "Pelldoc", whose ".pwk" becomes "Pelldoc (*.pwk)"; the
    // same filter built twice is kept once.
    for (const QString& name : filterText.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const FileType* type = find(name.trimmed());
        if (!type)
            continue;
        QStringList patterns;
        for (const QString& ext : type->Extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << QLatin1Char('*') + ext.trimmed();
        const QString filter = type->Name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                               QLatin1Char(')');
        if (!filters.contains(filter))
            filters << filter;
    }
    return filters;
}

void FileTypeRegistry::clear() { registered().clear(); }

FileType* FileTypes1::ppwk = nullptr;
FileType* FileTypes2::pPellform = nullptr;

void FileTypes1::_Initialize() {
    ppwk = build(ppwkObject, QStringLiteral("application/pwk"), QStringLiteral(".pwk"),
                 QStringLiteral("????"), QString());
}

void FileTypes2::_Initialize() {
    pPellform = build(pellformObject, QStringLiteral("Pelldoc"), QStringLiteral(".pwk"),
                      QStringLiteral("pwk"), QStringLiteral("PWKD"));
}

QString FileTypes2::All() { return QStringLiteral("Pelldoc;"); }
