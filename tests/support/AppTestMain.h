#pragma once

#include "app/App.h"
#include "app/FileTypes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Window tests run inside the application object, as the windows expect, with HOME and the
// XDG data folder in a temporary folder: no test reads or writes the user's own settings.
// Under CTest that folder is made in the test's own folder, which is removed after the run
// however the test ended.
namespace TestHome {
inline QTemporaryDir*& dir() {
    static QTemporaryDir* home = nullptr;
    return home;
}
inline QString path() {
    return dir()->path();
}
inline QString filePath(const QString& name) {
    return dir()->filePath(name);
}
} // namespace TestHome

enum class AppTitle { Set, LeftToStartUp };

template <typename TestClass> int runAppTest(int argc, char** argv, AppTitle title) {
    const QString base = qEnvironmentVariableIsSet("PELLWICK_TEST_FOLDER")
                             ? qEnvironmentVariable("PELLWICK_TEST_FOLDER")
                             : QDir::tempPath();
    QTemporaryDir home(QDir(base).filePath(QStringLiteral("home-XXXXXX")));
    if (!home.isValid())
        qFatal("no temporary home in %s", qPrintable(base));
    TestHome::dir() = &home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    FileTypes1::_Initialize();
    FileTypes2::_Initialize();
    App app(argc, argv);
    if (title == AppTitle::Set)
        app.AppTitle = QStringLiteral("Pellwick");
    TestClass test;
    return QTest::qExec(&test, argc, argv);
}

// For window tests: the title is set as start-up would set it.
#define PELLWICK_APP_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char** argv) {                                                              \
        return runAppTest<TestClass>(argc, argv, AppTitle::Set);                                   \
    }

// For start-up tests: the application object as it stands before its Open event.
#define PELLWICK_STARTUP_TEST_MAIN(TestClass)                                                      \
    int main(int argc, char** argv) {                                                              \
        return runAppTest<TestClass>(argc, argv, AppTitle::LeftToStartUp);                         \
    }
