#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;

// A batch run's progress over its list window: "Please wait..." above a bar. The run writes
// the number of rows to do into MaxField1, the list window's progress timer copies the
// number done into ValueField1, and the window's own 250 ms tick moves the bar and closes
// the window once the bar is full, switching the list window's progress timer off first.
// It takes no input and never blocks another window: leaving the list window closes it.
class ProgressWindow : public QWidget {
    Q_OBJECT

public:
    // Built visible over `parent`; deleted when closed.
    ProgressWindow(const QString& name, QWidget* parent, QTimer* parentProgressTimer);

    QProgressBar* ProgressBar1 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLineEdit* ValueField1 = nullptr;
    QLineEdit* MaxField1 = nullptr;
    QTimer* Timer1 = nullptr;

    void Event_Open();

public slots:
    void Timer1_Action();

private:
    QPointer<QWidget> parentWindow;
    QPointer<QTimer> parentTimer;
};

// Centres `window` horizontally over `parent` at the parent's top moved by dy.
void PlaceOverWindow(QWidget* window, const QWidget* parent, int dy);
