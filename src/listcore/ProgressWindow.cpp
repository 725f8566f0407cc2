/*
 * Builds a small fixed-size tool window placed over its parent, with a 250 ms tick that turns two
 * hidden numeric fields into the bar's position and closes the window at the end.
 */
#include "listcore/ProgressWindow.h"

#include "checks/TextFunctions.h"
#include "widgets/Controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include <cmath>

void PlaceOverWindow(QWidget* window, const QWidget* parent, int dy) {
    // Example: a parent at x 100 that is 600 wide, with this 418-wide window, gives 100 + 91 =
    // 191; the halving is done in floating point and floored, so an odd difference rounds down.
    const double left = parent->x() + (parent->width() - window->width()) / 2.0;
    window->move(int(std::floor(left)), parent->y() + dy);
}

ProgressWindow::ProgressWindow(const QString& name, QWidget* parent, QTimer* parentProgressTimer)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      parentWindow(parent), parentTimer(parentProgressTimer) {
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    setFixedSize(418, 64);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(20, 18, 378, 17);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    StaticText1 = Controls::named(new QLabel(QStringLiteral("Please wait..."), this),
                                  QStringLiteral("StaticText1"));
    Controls::setTextSize(StaticText1, 10);
    StaticText1->setGeometry(20, 33, 110, 20);

    // Both fields lie below the 64-pixel window height and are hidden; they only carry the numbers
    // between the run and the tick.
    for (auto [field, fieldName, top] :
         {std::tuple{&ValueField1, "ValueField1", 72}, std::tuple{&MaxField1, "MaxField1", 95}}) {
        *field = new QLineEdit(this);
        (*field)->setObjectName(QString::fromLatin1(fieldName));
        (*field)->setGeometry(0, top, 50, 22);
        (*field)->hide();
    }

    Timer1 = Controls::makeTimer(this, QStringLiteral("Timer1"), 250);
    connect(Timer1, &QTimer::timeout, this, &ProgressWindow::Timer1_Action);
    Timer1->start();

    Event_Open();
    show();
}

void ProgressWindow::Event_Open() {
    if (parentWindow)
        PlaceOverWindow(this, parentWindow, -60);
}

void ProgressWindow::Timer1_Action() {
    const int maximum = int(Text::Val(MaxField1->text()));
    const int value = int(Text::Val(ValueField1->text()));
    // A negative maximum becomes 0, and the value is clamped into the bar's range; a value of 7
    // with a maximum of 5 shows a full bar.
    ProgressBar1->setMaximum(std::max(maximum, 0));
    ProgressBar1->setValue(std::clamp(value, 0, std::max(maximum, 0)));
    // The list window's progress timer is stopped before the close, so it stops feeding counts;
    // WA_DeleteOnClose then deletes this window.
    if (value >= maximum) {
        if (parentTimer)
            parentTimer->stop();
        close();
    }
}
