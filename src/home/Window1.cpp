#include "home/Window1.h"

#include "app/App.h"

Window1* Window1::instance() {
    static Window1* window = new Window1();
    return window;
}

Window1::Window1() {
    setObjectName(QStringLiteral("Window1"));
    resize(580, 420);
}

void Window1::Event_Open() {
    setWindowTitle(App::instance()->AppTitle);
    show();
}
