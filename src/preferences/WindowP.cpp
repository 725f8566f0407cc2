/*
 * Builds the one Preferences window and handles its controls. Every control is a child of a fixed
 * 680 by 480 content area, placed by absolute rectangles. The tabs work by recording each
 * control's tab with onTab and toggling visibility in showTab, not by putting controls on the tab
 * pages. Check boxes copy their state as "1" or "0" into hidden fields that other code reads. A
 * timer re-checks the default address and URL on each timeout. Closing stores the seven settings,
 * shows Home, hides this window and may relaunch.
 */
#include "preferences/WindowP.h"

#include "checks/TextFunctions.h"
#include "preferences/LiveSettings.h"
#include "preferences/UpDownArrows.h"
#include "store/SettingsFiles.h"
#include "widgets/AppContext.h"
#include "widgets/Canvas.h"
#include "widgets/Controls.h"
#include "widgets/MainWindows.h"
#include "widgets/Marks.h"
#include "widgets/MenuBar1.h"
#include "widgets/Seams.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

// Indices of the tabs in the order CreateControls adds their names; renaming or reordering the tab
// names means changing this enum too.
enum Tab { Settings = 0, Default = 1, SystemFiles = 2 };

// Where GroupBox4 stands; its controls are declared in window coordinates.
const QPoint groupBoxOrigin(255, 90);

// Text sizes are the pixel sizes the layout was drawn for, as in the other windows: 12 points
// of this platform are 16 pixels and would not fit the controls.
const int textSize = 12;

using Controls::setTextSize;

// Sets only the WindowText role, which labels draw their text with; setColor without a colour
// group sets every group, so disabled labels stay black too.
void blackText(QWidget* control) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x00));
    control->setPalette(palette);
}

// Because setColor without a group covers every group, the many fields created disabled still draw
// black on white rather than greyed.
void fieldColours(QWidget* control) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::Text, QColor(0x00, 0x00, 0x00));
    palette.setColor(QPalette::Base, QColor(0xff, 0xff, 0xff));
    control->setPalette(palette);
}

// Creates a named child at a rectangle in its parent's coordinates; click focus keeps every
// control out of the Tab-key order, and callers that want no focus override it afterwards.
template <typename Control> Control* make(QWidget* parent, const char* name, const QRect& rect) {
    auto* control = new Control(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(rect);
    control->setFocusPolicy(Qt::ClickFocus); // nothing takes part in the Tab-key order
    return control;
}

QLabel* label(QWidget* parent, const char* name, const QRect& rect, const QString& text) {
    auto* control = make<QLabel>(parent, name, rect);
    control->setText(text);
    control->setFocusPolicy(Qt::NoFocus);
    blackText(control);
    return control;
}

QLineEdit* field(QWidget* parent, const char* name, const QRect& rect) {
    auto* control = make<QLineEdit>(parent, name, rect);
    fieldColours(control);
    return control;
}

// An empty help tag leaves no tooltip; default and auto-default are switched off so no button
// becomes the one the Return key activates.
QPushButton* button(QWidget* parent, const char* name, const QRect& rect, const QString& caption,
                    const QString& helpTag = QString()) {
    auto* control = make<QPushButton>(parent, name, rect);
    control->setText(caption);
    control->setToolTip(helpTag);
    control->setAutoDefault(false);
    control->setDefault(false);
    return control;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QRect& rect, const QString& caption) {
    auto* control = make<QCheckBox>(parent, name, rect);
    control->setText(caption);
    setTextSize(control, textSize);
    return control;
}

} // namespace

// A function-local static builds the window on the first call only; later calls return the same
// pointer, and nothing here deletes it.
WindowP* WindowP::instance() {
    static WindowP* window = new WindowP();
    return window;
}

WindowP::WindowP() {
    setObjectName(QStringLiteral("WindowP"));
    // Closing must hide, not destroy, the window, because instance keeps handing out the same
    // pointer.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // A document window without close box, minimise or maximise button, not resizable.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Preferences"));
    content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    content->setFixedSize(680, 480);
    setCentralWidget(content);
    // With the content fixed at 680 by 480, the SetFixedSize constraint holds the window at its
    // size hint, content plus menu bar, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Controls must exist before the calls below: PopUpEditMenu is given DefaultFieldB1 and
    // DefaultFieldB2, and Event_Open writes AddressField1.
    CreateControls();
    installMenuBar(new MenuBar1(this));
    PopUpEditMenu(DefaultFieldB1);
    PopUpEditMenu(DefaultFieldB2);
    Event_Open();
}

void WindowP::CreateControls() {
    QWidget* w = content;

    // Created first so the controls created after it, its siblings, stack above it; created later
    // it would cover them. Its pages stay empty.
    TabPanel1 = make<QTabWidget>(w, "TabPanel1", QRect(40, 30, 600, 370));
    setTextSize(TabPanel1, textSize);
    for (const QString& name :
         QStringLiteral("Settings\rDefault\rSystem files").split(QLatin1Char('\r')))
        TabPanel1->addTab(new QWidget(), name);
    TabPanel1->setCurrentIndex(Settings);

    OpenButtonB1 = button(w, "OpenButtonB1", QRect(160, 120, 76, 20), QStringLiteral("Open"),
                          QStringLiteral("Click to open the application folder"));
    setTextSize(OpenButtonB1, textSize);
    onTab(OpenButtonB1, SystemFiles);

    StaticText2 = label(w, "StaticText2", QRect(70, 360, 540, 20),
                        QStringLiteral("Some changes may take effect after a restart"));
    StaticText2->setAlignment(Qt::AlignCenter);
    QPalette green = StaticText2->palette();
    green.setColor(QPalette::WindowText, QColor(0x00, 0x80, 0x00));
    StaticText2->setPalette(green);
    setTextSize(StaticText2, textSize);
    onTab(StaticText2, Settings);

    AddressField1 = field(w, "AddressField1", QRect(185, 90, 415, 22));
    AddressField1->setEnabled(false);
    onTab(AddressField1, SystemFiles);

    Label01 = label(w, "Label01", QRect(70, 90, 115, 22), QStringLiteral("Application folder:"));
    setTextSize(Label01, textSize);
    onTab(Label01, SystemFiles);

    CheckBoxA1 =
        checkBox(w, "CheckBoxA1", QRect(70, 90, 180, 22), QStringLiteral("Require restart"));
    // The tooltip embeds AppContext's AppTitle, so AppContext must be ready before the first call
    // to instance.
    CheckBoxA1_Open();
    onTab(CheckBoxA1, Settings);

    // The group box, unlike its own controls, is registered with onTab; its children are hidden
    // and shown with it.
    GroupBox4 = make<QGroupBox>(w, "GroupBox4", QRect(groupBoxOrigin, QSize(350, 125)));
    GroupBox4->setTitle(QStringLiteral("Default folder"));
    GroupBox4->setFocusPolicy(Qt::NoFocus);
    setTextSize(GroupBox4, textSize);
    onTab(GroupBox4, Settings);
    // The group box's own controls, declared in window coordinates.
    const auto inGroup = [](int left, int top, int width, int height) {
        return QRect(QPoint(left, top) - groupBoxOrigin, QSize(width, height));
    };

    DefaultFieldA1 = field(GroupBox4, "DefaultFieldA1", inGroup(345, 135, 240, 22));
    DefaultFieldA1->setEnabled(false);
    StaticText7 =
        label(GroupBox4, "StaticText7", inGroup(273, 135, 70, 22), QStringLiteral("Location:"));
    OpenButtonA1 =
        button(GroupBox4, "OpenButtonA1", inGroup(435, 165, 76, 20), QStringLiteral("Show"),
               QStringLiteral("Click to open the specified default export folder"));
    SetButtonA1 = button(GroupBox4, "SetButtonA1", inGroup(345, 165, 76, 20),
                         QStringLiteral("Select"), QStringLiteral("Click to set a default folder"));

    ShowButtonB1 = button(w, "ShowButtonB1", QRect(70, 120, 76, 20), QStringLiteral("Show"),
                          QStringLiteral("Click to show the application folder"));
    onTab(ShowButtonB1, SystemFiles);

    CheckBoxA2 =
        checkBox(w, "CheckBoxA2", QRect(70, 115, 180, 22), QStringLiteral("Set minimum number"));
    CheckBoxA2_Open();
    onTab(CheckBoxA2, Settings);

    EditFieldA2a = field(w, "EditFieldA2a", QRect(100, 145, 40, 22));
    EditFieldA2a->setAlignment(Qt::AlignCenter);
    // Nothing here enables the minimum field; the arrows change its value, and CheckBoxA2_Action
    // enables them only while CheckBoxA2 is checked. It starts empty.
    EditFieldA2a->setEnabled(false);
    setTextSize(EditFieldA2a, textSize);
    onTab(EditFieldA2a, Settings);

    UpDownArrowsA1 = make<UpDownArrows>(w, "UpDownArrowsA1", QRect(150, 145, 13, 23));
    UpDownArrowsA1->setFocusPolicy(Qt::NoFocus);
    UpDownArrowsA1->setEnabled(false);
    onTab(UpDownArrowsA1, Settings);

    CheckBoxA3 =
        checkBox(w, "CheckBoxA3", QRect(70, 175, 180, 22), QStringLiteral("No space allowed"));
    CheckBoxA3_Open();
    onTab(CheckBoxA3, Settings);

    LabelB1 =
        label(w, "LabelB1", QRect(70, 90, 150, 22), QStringLiteral("Default e-mail address: "));
    setTextSize(LabelB1, textSize);
    onTab(LabelB1, Default);

    DefaultFieldB1 = field(w, "DefaultFieldB1", QRect(220, 90, 220, 22));
    // Starts disabled; checking CheckBoxB1 lets the user type, and Timer1_Action judges whatever
    // it holds either way.
    DefaultFieldB1->setEnabled(false);
    setTextSize(DefaultFieldB1, textSize);
    onTab(DefaultFieldB1, Default);

    DefaultFieldB2 = make<QPlainTextEdit>(w, "DefaultFieldB2", QRect(220, 150, 360, 150));
    DefaultFieldB2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DefaultFieldB2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DefaultFieldB2->setEnabled(false);
    fieldColours(DefaultFieldB2);
    setTextSize(DefaultFieldB2, textSize);
    onTab(DefaultFieldB2, Default);

    LabelB2 = label(w, "LabelB2", QRect(70, 150, 150, 22), QStringLiteral("Default URL:"));
    setTextSize(LabelB2, textSize);
    onTab(LabelB2, Default);

    CheckBoxB1 = checkBox(w, "CheckBoxB1", QRect(220, 115, 100, 20), QStringLiteral("Edit"));
    onTab(CheckBoxB1, Default);
    CheckBoxB2 = checkBox(w, "CheckBoxB2", QRect(220, 305, 100, 20), QStringLiteral("Edit"));
    onTab(CheckBoxB2, Default);

    // Each mark sits just right of the field it judges: DefaultFieldB1 ends at x 440 and its
    // canvas starts at 445; DefaultFieldB2 ends at 580, its canvas at 585.
    ValidateCanvasB1 = make<Canvas>(w, "ValidateCanvasB1", QRect(445, 90, 22, 22));
    ValidateCanvasB1->setFocusPolicy(Qt::NoFocus);
    onTab(ValidateCanvasB1, Default);
    ValidateCanvasB2 = make<Canvas>(w, "ValidateCanvasB2", QRect(585, 150, 22, 22));
    ValidateCanvasB2->setFocusPolicy(Qt::NoFocus);
    onTab(ValidateCanvasB2, Default);

    Timer1 = Controls::makeTimer(this, QStringLiteral("Timer1"));

    // Not registered with onTab, so showTab never hides it; it shows below the panel on every tab.
    CloseButton1 = button(w, "CloseButton1", QRect(302, 430, 76, 20), QStringLiteral("Close"));
    setTextSize(CloseButton1, textSize);

    // The hidden flag fields, left of the window's edge and never shown.
    EditFieldA1 = field(w, "EditFieldA1", QRect(-40, 90, 30, 22));
    EditFieldA1->setVisible(false);
    EditFieldA2 = field(w, "EditFieldA2", QRect(-40, 115, 30, 22));
    EditFieldA2->setVisible(false);
    EditFieldA3 = field(w, "EditFieldA3", QRect(-40, 175, 30, 22));
    EditFieldA3->setVisible(false);

    connect(TabPanel1, &QTabWidget::currentChanged, this, &WindowP::showTab);
    connect(CheckBoxA1, &QCheckBox::toggled, this, &WindowP::CheckBoxA1_Action);
    connect(CheckBoxA2, &QCheckBox::toggled, this, &WindowP::CheckBoxA2_Action);
    connect(CheckBoxA3, &QCheckBox::toggled, this, &WindowP::CheckBoxA3_Action);
    connect(CheckBoxB1, &QCheckBox::toggled, this, &WindowP::CheckBoxB1_Action);
    connect(CheckBoxB2, &QCheckBox::toggled, this, &WindowP::CheckBoxB2_Action);
    connect(UpDownArrowsA1, &UpDownArrows::upClicked, this, &WindowP::UpDownArrowsA1_Up);
    connect(UpDownArrowsA1, &UpDownArrows::downClicked, this, &WindowP::UpDownArrowsA1_Down);
    connect(EditFieldA2a, &QLineEdit::selectionChanged, this, &WindowP::EditFieldA2a_SelChange);
    connect(Timer1, &QTimer::timeout, this, &WindowP::Timer1_Action);
    connect(CloseButton1, &QPushButton::clicked, this, &WindowP::CloseButton1_Action);
    connect(SetButtonA1, &QPushButton::clicked, this, &WindowP::SetButtonA1_Action);
    connect(OpenButtonA1, &QPushButton::clicked, this, &WindowP::OpenButtonA1_Action);
    connect(ShowButtonB1, &QPushButton::clicked, this, &WindowP::ShowButtonB1_Action);
    connect(OpenButtonB1, &QPushButton::clicked, this, &WindowP::OpenButtonB1_Action);

    // Adding the first tab already made it current and emitted currentChanged before the
    // connection existed, so the initial visibility is applied by hand.
    showTab(TabPanel1->currentIndex());
    // Started last, after its timeout is connected and every control it reads exists.
    Timer1->start();
}

// Only records the pair; visibility changes at the next showTab call.
void WindowP::onTab(QWidget* control, int tab) {
    tabControls.emplace_back(control, tab);
}

// On System files, for example, Label01, AddressField1, ShowButtonB1 and OpenButtonB1 show and
// every other registered control hides.
void WindowP::showTab(int tab) {
    for (const auto& [control, itsTab] : tabControls)
        control->setVisible(itsTab == tab);
}

void WindowP::installMenuBar(QMenuBar* menuBar) {
    setMenuBar(menuBar);
    // The bar recomputes its states itself; this window's settings go last and win.
    if (auto* bar = qobject_cast<MenuBar1*>(menuBar))
        bar->setEnableMenuItems([this] { Event_EnableMenuItems(); });
    // When the window is already active no WindowActivate will come to disable the items, so they
    // are set now; a bar that is not a MenuBar1 relies on activation alone.
    if (isActiveWindow())
        Event_EnableMenuItems();
}

bool WindowP::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        Event_EnableMenuItems();
    return QMainWindow::event(event);
}

void WindowP::closeEvent(QCloseEvent* event) {
    // The window has no close box; a close asked for by the window manager does what
    // the Close button does, so the settings are not lost with the window.
    if (event->spontaneous()) {
        event->ignore();
        CloseButton1_Action();
        return;
    }
    // A close asked for by code is not spontaneous and reaches the base handler, which only hides
    // the window since delete-on-close is off; nothing is stored and Home is not shown.
    QMainWindow::closeEvent(event);
}

void WindowP::Event_Open() {
    const QString folder = AppContext::instance()->dFdr.absolutePath();
    AddressField1->setText(folder);
    AddressField1->setToolTip(folder);
}

// menuWidget holds the bar given to installMenuBar; before one is installed the cast yields null
// and nothing is disabled.
void WindowP::Event_EnableMenuItems() {
    if (auto* bar = qobject_cast<QMenuBar*>(menuWidget()))
        DisableApplicationCommands(bar);
}

void WindowP::CheckBoxA1_Open() {
    CheckBoxA1->setToolTip(
        QStringLiteral("If this checkbox is enabled, closing Preferences will automatically "
                       "relaunch ") +
        AppContext::instance()->AppTitle +
        QStringLiteral(" to make sure that all new settings will reflected"));
}

void WindowP::CheckBoxA2_Open() {
    CheckBoxA2->setToolTip(QStringLiteral("With this checkbox enabled, ") +
                           AppContext::instance()->AppTitle +
                           QStringLiteral(" will enforce a minimum number of characters in "
                                          "verifying each e-mail address"));
}

void WindowP::CheckBoxA3_Open() {
    CheckBoxA3->setToolTip(QStringLiteral("With this checkbox enabled, ") +
                           AppContext::instance()->AppTitle +
                           QStringLiteral(" requires that an e-mail address include no space"));
}

// CloseButton1_Action reads this hidden flag, not the check box, to decide on relaunch.
void WindowP::CheckBoxA1_Action() {
    EditFieldA1->setText(CheckBoxA1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void WindowP::CheckBoxA2_Action() {
    const bool on = CheckBoxA2->isChecked();
    EditFieldA2->setText(on ? QStringLiteral("1") : QStringLiteral("0"));
    UpDownArrowsA1->setEnabled(on);
}

void WindowP::CheckBoxA3_Action() {
    EditFieldA3->setText(CheckBoxA3->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void WindowP::CheckBoxB1_Action() {
    DefaultFieldB1->setEnabled(CheckBoxB1->isChecked());
}

void WindowP::CheckBoxB2_Action() {
    DefaultFieldB2->setEnabled(CheckBoxB2->isChecked());
}

// Clamps at 50: text 49 becomes 50, and 50 or any higher value is set back to 50.
void WindowP::UpDownArrowsA1_Up() {
    const double value = Text::Val(EditFieldA2a->text());
    EditFieldA2a->setText(value >= 50 ? QStringLiteral("50") : Text::Str(value + 1));
}

// Subtracts first, then reads the field back and clamps at 1: 2 becomes 1, and 1 becomes 0, which
// the check resets to 1.
void WindowP::UpDownArrowsA1_Down() {
    EditFieldA2a->setText(Text::Str(Text::Val(EditFieldA2a->text()) - 1));
    if (Text::Val(EditFieldA2a->text()) <= 1)
        EditFieldA2a->setText(QStringLiteral("1"));
}

// The mask character # permits a digit or sign without requiring one, so from then on the field
// takes at most two such characters.
void WindowP::EditFieldA2a_SelChange() {
    EditFieldA2a->setInputMask(QStringLiteral("##"));
}

void WindowP::Timer1_Action() {
    using Text::InStr;
    const QString address = DefaultFieldB1->text();
    bool addressOkay = true;
    if (InStr(address, QStringLiteral("@")) == 0 || InStr(address, QStringLiteral(".")) == 0 ||
        InStr(address, QStringLiteral(" ")) > 0 || Text::Len(address) < 5) {
        addressOkay = false;
    } else if (EditFieldA2->text() == QLatin1String("1")) {
        const QString user = Text::NthField(address, QStringLiteral("@"), 1);
        addressOkay = Text::Len(user) >= Text::Val(EditFieldA2a->text());
    }
    showMark(ValidateCanvasB1, addressOkay ? Mark::Okay : Mark::NotOkay);

    const QString url = DefaultFieldB2->toPlainText();
    bool urlOkay = true;
    if (InStr(url, QStringLiteral("http://")) == 0 || Text::Len(url) < 7)
        urlOkay = false;
    else if (EditFieldA3->text() == QLatin1String("1"))
        urlOkay = InStr(url, QStringLiteral(" ")) == 0;
    showMark(ValidateCanvasB2, urlOkay ? Mark::Okay : Mark::NotOkay);
}

// Gathers the seven values, trimmed, in this fixed order: restart flag, default folder, minimum
// flag, minimum value, no-blank flag, address, URL. Any result other than Written counts as
// failure.
bool WindowP::RecordSettings() {
    using Text::Trim;
    const QStringList settings{
        Trim(EditFieldA1->text()),           Trim(DefaultFieldA1->text()),
        Trim(EditFieldA2->text()),           Trim(EditFieldA2a->text()),
        Trim(EditFieldA3->text()),           Trim(DefaultFieldB1->text()),
        Trim(DefaultFieldB2->toPlainText()),
    };
    if (SettingsFiles::writePrefs(AppContext::instance()->myDB1, settings) !=
        SettingsFiles::RowWrite::Written) {
        Messages::instance().MsgBox(QStringLiteral("An error has occured"));
        return false;
    }
    return true;
}

// Settings are stored only when the preferences file already exists in the application folder;
// otherwise the user is told and nothing is written, yet the window still hides.
void WindowP::CloseButton1_Action() {
    bool stored = false;
    if (QFileInfo::exists(AppContext::instance()->dFdr.filePath(SettingsFiles::prefsFileName())))
        stored = RecordSettings();
    else
        Messages::instance().MsgBox(QStringLiteral(
            "Settings cannot be saved because the application folder is not accessible."));
    if (QWidget* home = MainWindows::window(MainWindows::Kind::Home))
        home->show();
    hide();
    // A new run would load the old settings: unstored changes live only in these controls.
    if (EditFieldA1->text() == QLatin1String("1") && stored)
        AppContext::instance()->relaunch();
}

// The dialog opens at LiveSettings::defaultFolder. A cancelled dialog leaves MyFolder empty and
// the field unchanged; a chosen folder is made absolute and shown in the field and its tooltip.
void WindowP::SetButtonA1_Action() {
    MyFolder = FileDialogs::instance().selectFolder(
        this, LiveSettings::defaultFolder(),
        {QStringLiteral("Seleting a default folder..."),
         QStringLiteral("The select window will automatically point to this folder"),
         QStringLiteral("Select")});
    if (!MyFolder.isEmpty()) {
        const QString path = QDir(MyFolder).absolutePath();
        DefaultFieldA1->setText(path);
        DefaultFieldA1->setToolTip(path);
    }
}

// The folder buttons hand the desktop folders only: a file would be run by its handler.
void WindowP::OpenButtonA1_Action() {
    // The check runs on every click, so a default folder removed since it was chosen is not
    // opened.
    if (SettingsFiles::isExistingFolder(DefaultFieldA1->text()))
        Desktop::instance().openFolder(DefaultFieldA1->text());
}

void WindowP::OpenButtonB1_Action() {
    if (SettingsFiles::isExistingFolder(AddressField1->text()))
        Desktop::instance().openFolder(AddressField1->text());
}

void WindowP::ShowButtonB1_Action() {
    // Reveals rather than opens the application folder, under the same existing-folder guard.
    if (SettingsFiles::isExistingFolder(AddressField1->text()))
        ShowMyFolder(AddressField1->text());
}

void WindowP::ShowMyFolder(const QString& folder) {
    Desktop::instance().revealItem(folder);
}
