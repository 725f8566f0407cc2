#pragma once

#include <QMainWindow>

// The Home window: checks one typed e-mail address or URL.
class Window1 : public QMainWindow {
    Q_OBJECT

public:
    // The global accessor: builds the one Home window on first reference.
    static Window1* instance();

    void Event_Open();

private:
    Window1();
};
