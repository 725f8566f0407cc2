#pragma once

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// Sets an environment variable of this process while it lives; the earlier value, or its
// absence, comes back after.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : name(name), wasSet(qEnvironmentVariableIsSet(name)), earlier(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedVariable() {
        if (wasSet)
            qputenv(name, earlier);
        else
            qunsetenv(name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name;
    bool wasSet;
    QByteArray earlier;
};

// Only the named tools, links to the real ones, on PATH while it lives: every other tool is
// missing.
class OnlyToolsOnPath {
public:
    explicit OnlyToolsOnPath(const QStringList& tools = {}) {
        ready = folder.isValid();
        for (const QString& tool : tools)
            ready =
                ready && QFile::link(QStandardPaths::findExecutable(tool), folder.filePath(tool));
        path.emplace("PATH", QFile::encodeName(folder.path()));
    }

    bool isReady() const { return ready; }

private:
    QTemporaryDir folder;
    bool ready = false;
    std::optional<ScopedVariable> path;
};
