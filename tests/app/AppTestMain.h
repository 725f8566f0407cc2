#pragma once

#include "app/App.h"

#include <QTest>

// A test main that runs the tests inside the application object, as the windows expect.
#define PELLWICK_APP_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char** argv) {                                                              \
        App app(argc, argv);                                                                       \
        app.AppTitle = QStringLiteral("Pellwick");                                                 \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
