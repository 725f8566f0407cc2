// The Home window's panes, buttons and window switching.
#include "home/Window1.h"

#include "checks/TextFunctions.h"
#include "preferences/LiveSettings.h"
#include "widgets/MainWindows.h"
#include "widgets/Module1.h"
#include "widgets/SegmentedControl.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {
// A pane is in view at left 20 and parked beyond the window's right edge at 620.
constexpr int paneShown = 20;
constexpr int paneParked = 620;
// The WHOIS text area stands at top 235 when shown and below the window when parked.
constexpr int whoisShownTop = 235;
constexpr int whoisParkedTop = 520;

void setLeft(QWidget* control, int left) {
    control->move(left, control->y());
}

void setTop(QWidget* control, int top) {
    control->move(control->x(), top);
}
} // namespace

void Window1::SegmentedControl1_Action(int) {
    if (SegmentedControl1->isSelected(0)) {
        setLeft(GroupBoxA1, paneShown);
        setLeft(GroupBoxB1, paneParked);
        return;
    }
    setLeft(GroupBoxB1, paneShown);
    setLeft(GroupBoxA1, paneParked);
    ResultAreaA1->hide();
    setTop(ResultAreaA1, whoisParkedTop);
    CheckBoxA1->setChecked(false);
}

void Window1::CheckBoxA1_Action() {
    if (CheckBoxA1->isChecked()) {
        ResultAreaA1->show();
        setTop(ResultAreaA1, whoisShownTop);
    } else {
        ResultAreaA1->hide();
        setTop(ResultAreaA1, whoisParkedTop);
    }
}

void Window1::ClearButtonA1_Action() {
    aAddressField1->clear();
}

void Window1::ClearButtonB1_Action() {
    aAddressField2->clear();
}

void Window1::DefaultButtonA1_Action() {
    aAddressField1->setText(Text::Trim(LiveSettings::defaultAddress()));
}

void Window1::DefaultButtonB1_Action() {
    aAddressField2->setPlainText(Text::Trim(LiveSettings::defaultUrl()));
}

void Window1::Toolbar1_Action(QAction* item) {
    const QString name = item ? item->objectName() : QString();
    if (name.compare(QLatin1String("ToolItemPreferences"), Qt::CaseInsensitive) == 0) {
        PrefButton1->click();
        return;
    }
    const auto kind = MainWindows::kindOfToolItem(name);
    if (!kind)
        return;
    if (*kind == MainWindows::Kind::Home) {
        show();
        return;
    }
    // Without the list window the item does nothing.
    if (!MainWindows::isRegistered(*kind))
        return;
    Timer1->stop();
    Timer2->stop();
    SwitchToWindow(this, MainWindows::window(*kind));
}

void Window1::PrefButton1_Action() {
    QWidget* preferences = LiveSettings::preferencesWindow();
    // Where the Home window stood when it opened, not where it stands now.
    preferences->move(preferences->x(), Module1::WindowTop);
    preferences->move(Module1::WindowLeft, preferences->y());
    hide();
    preferences->show();
}

void Window1::Event_Moved() {
    RecordWindowPosition(this);
}

void Window1::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    Event_Moved();
}
