/*
 * Builds the one Home window: a fixed content area under a menu bar and toolbar, a switch between
 * an e-mail pane in view and a URL pane parked 600 pixels to the right, and a few controls kept
 * out of sight. Construction keeps its order: Layout makes the content area that parents every
 * window-level control, CreateControls builds the rest, and installBehaviour comes once every
 * control exists. Every position goes through place, so moving only a pane's group box carries its
 * controls along.
 */
#include "home/Window1.h"

#include "widgets/AppContext.h"
#include "widgets/Canvas.h"
#include "widgets/Controls.h"
#include "widgets/LinkLabel.h"
#include "widgets/ListBox.h"
#include "widgets/MenuBar1.h"
#include "widgets/Pictures.h"
#include "widgets/SegmentedControl.h"
#include "widgets/Toolbar1.h"
#include "widgets/WebAddresses.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// Text sizes are given in the pixel sizes the layout was drawn for.
const int textSize = 12;
// Slightly smaller than the other text, for the developer link alone.
const int linkTextSize = 11;

// Places a control by content-area coordinates, also when its parent is a pane.
void place(QWidget* control, int left, int top, int width, int height) {
    // LabelA1 at (40, 75) in GroupBoxA1 at (20, 55) lands at (20, 20) inside the box. The box must
    // be placed first, or a stale position is subtracted; only the direct parent counts.
    QPoint origin(left, top);
    if (auto* pane = qobject_cast<QGroupBox*>(control->parentWidget()))
        origin -= pane->pos();
    control->setGeometry(QRect(origin, QSize(width, height)));
}

using Controls::makeButton;
using Controls::makeTimer;
using Controls::named;
using Controls::setTextSize;

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = named(new QLabel(text, parent), name);
    setTextSize(label, textSize);
    return label;
}

Canvas* makeCanvas(QWidget* parent, const char* name) {
    return named(new Canvas(parent), name);
}

// White, bordered, plain-text entry areas that pass Tab on instead of typing it.
void styleTextArea(QPlainTextEdit* area) {
    setTextSize(area, textSize);
    area->setTabChangesFocus(true);
    area->setFrameShape(QFrame::StyledPanel);
    QPalette p = area->palette();
    p.setColor(QPalette::Base, Qt::white);
    area->setPalette(p);
}

} // namespace

// The QPointer turns null when the window is destroyed, so a call after that builds a new window
// instead of returning a dangling pointer; the window has no parent.
Window1* Window1::instance() {
    static QPointer<Window1> window;
    if (!window)
        window = new Window1();
    return window;
}

Window1::Window1() {
    setObjectName(QStringLiteral("Window1"));
    // Layout must run before CreateControls: it creates content, the parent of every window-level
    // control.
    Layout();
    CreateControls();
    // Take the fixed size now: placement centres the window before it is first shown.
    adjustSize();
    installBehaviour();
}

Window1::~Window1() = default;

void Window1::Layout() {
    setMenuBar(new MenuBar1(this));
    // A fixed-size document window with close and minimise boxes, no zoom box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString());
    content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    content->setFixedSize(580, 420);
    setCentralWidget(content);
    // With a fixed-size constraint the window takes its size hint (the fixed content plus menu bar
    // and toolbar) and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void Window1::CreateControls() {
    PrefButton1 = makeButton(content, "PrefButton1", QStringLiteral("Preferences"), QString());
    place(PrefButton1, 5, -52, 76, 20);
    PrefButton1->hide();
    connect(PrefButton1, &QPushButton::clicked, this, &Window1::PrefButton1_Action);

    // The :: is needed because the member named Toolbar1 hides the class of the same name inside
    // Window1.
    Toolbar1 = new ::Toolbar1(this);
    addToolBar(Qt::TopToolBarArea, Toolbar1);
    connect(Toolbar1, &::Toolbar1::Action, this, &Window1::Toolbar1_Action);

    StaticText1 = named(new LinkLabel(QStringLiteral("Developer"),
                                      QUrl(QString::fromLatin1(WebAddresses::developer)), content),
                        "StaticText1");
    setTextSize(StaticText1, linkTextSize);
    StaticText1->setToolTip(QStringLiteral("Click to go to software developer's website"));
    // Top 400 plus height 20 ends at 420, the content area's bottom edge, below both panes, which
    // end at 395.
    place(StaticText1, 5, 400, 100, 20);

    SegmentedControl1 = named(new SegmentedControl(content), "SegmentedControl1");
    place(SegmentedControl1, 20, 10, 140, 24);
    SegmentedControl1->addSegment(QStringLiteral("Email"), 60);
    SegmentedControl1->addSegment(QStringLiteral("URL"), 60);
    SegmentedControl1->sizeToFit();
    connect(SegmentedControl1, &SegmentedControl::Action, this, &Window1::SegmentedControl1_Action);

    createEmailPane();
    createUrlPane();

    Canvas1 = makeCanvas(content, "Canvas1");
    Canvas1->setBackdrop(Pictures::HLine());
    place(Canvas1, 20, 40, 200, 5);

    ResultAreaA1 = named(new QPlainTextEdit(content), "ResultAreaA1");
    styleTextArea(ResultAreaA1);
    ResultAreaA1->setFocusPolicy(Qt::ClickFocus);
    ResultAreaA1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ResultAreaA1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Top 520 is below the 420-pixel content area, and the area is hidden as well; ClickFocus
    // keeps Tab from landing on it.
    place(ResultAreaA1, 40, 520, 500, 140);
    ResultAreaA1->hide();

    Listbox4 = makeStagingList(content, QStringLiteral("Listbox4"), QRect(590, -80, 100, 50));

    Timer3 = makeTimer(this, "Timer3");
    connect(Timer3, &QTimer::timeout, this, &Window1::Timer3_Action);
    // Started in the constructor, the timers fire from the event loop as soon as it runs, whether
    // or not the window is shown yet.
    Timer3->start();

    // Each tuple gives member, name, text and top: both warnings stand at left 355, right of the
    // switch, one at top 10 and one at 30.
    for (auto [label, name, text, top] :
         {std::tuple{&Label3, "Label3", "The username contains at least 1 space", 30},
          std::tuple{&Label2, "Label2", "Minimum no. of characters not met", 10}}) {
        *label =
            Controls::makeWarning(content, QString::fromLatin1(name), QString::fromLatin1(text));
        place(*label, 355, top, 205, 20);
    }

    // Qt puts the URL field right after the address field in the focus chain, though the two sit
    // in different panes.
    QWidget::setTabOrder(aAddressField1, aAddressField2);
}

void Window1::createEmailPane() {
    GroupBoxA1 = named(new QGroupBox(content), "GroupBoxA1");
    setTextSize(GroupBoxA1, textSize);
    GroupBoxA1->setTitle(
        QStringLiteral("Please enter an e-mail address below and click on Verify"));
    // Placed before any of its children, since place subtracts this position from theirs; it
    // reaches 560 across and 395 down.
    place(GroupBoxA1, 20, 55, 540, 340);

    LabelA1 = makeLabel(GroupBoxA1, "LabelA1", QStringLiteral("E-mail address:"));
    place(LabelA1, 40, 75, 110, 22);

    aAddressField1 = named(new QLineEdit(GroupBoxA1), "aAddressField1");
    setTextSize(aAddressField1, textSize);
    QPalette p = aAddressField1->palette();
    p.setColor(QPalette::Base, Qt::white);
    aAddressField1->setPalette(p);
    aAddressField1->setFocusPolicy(Qt::StrongFocus);
    PopUpEditMenu(aAddressField1);
    place(aAddressField1, 150, 75, 220, 22);

    ValidateCanvasA1 = makeCanvas(GroupBoxA1, "ValidateCanvasA1");
    place(ValidateCanvasA1, 380, 75, 22, 22);

    // Default, Clear and Verify stand at 118, 206 and 294: 76 wide and 12 apart, with Verify's
    // right edge at 370 lining up with the address field's (150 + 220).
    GoButtonA1 = makeButton(GroupBoxA1, "GoButtonA1", QStringLiteral("Verify"),
                            QStringLiteral("Click to verify the e-mail address"));
    place(GoButtonA1, 294, 105, 76, 20);
    connect(GoButtonA1, &QPushButton::clicked, this, &Window1::GoButtonA1_Action);

    Timer1 = makeTimer(this, "Timer1");
    connect(Timer1, &QTimer::timeout, this, &Window1::Timer1_Action);
    Timer1->start();

    // The two result marks sit at tops 145 and 170, level with LabelA2 and LabelA3 to their right.
    ResultCanvasA1 = makeCanvas(GroupBoxA1, "ResultCanvasA1");
    place(ResultCanvasA1, 150, 145, 22, 22);
    ResultCanvasA2 = makeCanvas(GroupBoxA1, "ResultCanvasA2");
    place(ResultCanvasA2, 150, 170, 22, 22);

    CheckBoxA1 =
        named(new QCheckBox(QStringLiteral("Show domain registration"), GroupBoxA1), "CheckBoxA1");
    setTextSize(CheckBoxA1, textSize);
    // The box starts unchecked and disabled, and Tab never stops on it; toggled is connected only
    // after setChecked, so set-up never calls the handler.
    CheckBoxA1->setFocusPolicy(Qt::NoFocus);
    CheckBoxA1->setChecked(false);
    CheckBoxA1->setEnabled(false);
    place(CheckBoxA1, 40, 210, 200, 20);
    connect(CheckBoxA1, &QCheckBox::toggled, this, &Window1::CheckBoxA1_Action);

    LabelA2 = makeLabel(GroupBoxA1, "LabelA2", QString());
    place(LabelA2, 185, 145, 350, 20);
    LabelA3 = makeLabel(GroupBoxA1, "LabelA3", QString());
    place(LabelA3, 185, 170, 350, 20);

    ClearButtonA1 = makeButton(GroupBoxA1, "ClearButtonA1", QStringLiteral("Clear"),
                               QStringLiteral("Click to clear the e-mail address"));
    ClearButtonA1->setEnabled(false);
    place(ClearButtonA1, 206, 105, 76, 20);
    connect(ClearButtonA1, &QPushButton::clicked, this, &Window1::ClearButtonA1_Action);

    DefaultButtonA1 = makeButton(GroupBoxA1, "DefaultButtonA1", QStringLiteral("Default"),
                                 QStringLiteral("Click to set the default e-mail address"));
    place(DefaultButtonA1, 118, 105, 76, 20);
    connect(DefaultButtonA1, &QPushButton::clicked, this, &Window1::DefaultButtonA1_Action);
}

void Window1::createUrlPane() {
    // Built parked: every control stands 600 pixels right of where it shows.
    GroupBoxB1 = named(new QGroupBox(content), "GroupBoxB1");
    setTextSize(GroupBoxB1, textSize);
    GroupBoxB1->setTitle(QStringLiteral("Please enter a URL below and click on Verify"));
    place(GroupBoxB1, 620, 55, 540, 340);

    LabelB1 = makeLabel(GroupBoxB1, "LabelB1", QStringLiteral("URL:"));
    place(LabelB1, 640, 75, 40, 22);

    aAddressField2 = named(new QPlainTextEdit(GroupBoxB1), "aAddressField2");
    styleTextArea(aAddressField2);
    aAddressField2->setFocusPolicy(Qt::StrongFocus);
    PopUpEditMenu(aAddressField2);
    aAddressField2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    aAddressField2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A multi-line text area, so a URL text may span several lines; with both scroll bars off,
    // text past the 140-pixel height gets no scroll bar.
    place(aAddressField2, 680, 75, 428, 140);

    GoButtonB1 = makeButton(GroupBoxB1, "GoButtonB1", QStringLiteral("Verify"),
                            QStringLiteral("Click to verify the URL"));
    // Shown, the buttons stand at 256, 344 and 432, again 88 apart, with Verify's right edge at
    // 508 matching the text area's (680 + 428 - 600).
    place(GoButtonB1, 1032, 225, 76, 20);
    connect(GoButtonB1, &QPushButton::clicked, this, &Window1::GoButtonB1_Action);

    ResultCanvasB1 = makeCanvas(GroupBoxB1, "ResultCanvasB1");
    place(ResultCanvasB1, 680, 265, 22, 22);

    LabelB2 = makeLabel(GroupBoxB1, "LabelB2", QString());
    LabelB2->setWordWrap(true);
    LabelB2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(LabelB2, 715, 265, 395, 40);

    Timer2 = makeTimer(this, "Timer2");
    connect(Timer2, &QTimer::timeout, this, &Window1::Timer2_Action);
    Timer2->start();

    ValidateCanvasB1 = makeCanvas(GroupBoxB1, "ValidateCanvasB1");
    place(ValidateCanvasB1, 1118, 75, 22, 22);

    ClearButtonB1 = makeButton(GroupBoxB1, "ClearButtonB1", QStringLiteral("Clear"),
                               QStringLiteral("Clear the URL"));
    ClearButtonB1->setEnabled(false);
    place(ClearButtonB1, 944, 225, 76, 20);
    connect(ClearButtonB1, &QPushButton::clicked, this, &Window1::ClearButtonB1_Action);

    DefaultButtonB1 = makeButton(GroupBoxB1, "DefaultButtonB1", QStringLiteral("Default"),
                                 QStringLiteral("Click to click to set the default URL"));
    place(DefaultButtonB1, 856, 225, 76, 20);
    connect(DefaultButtonB1, &QPushButton::clicked, this, &Window1::DefaultButtonB1_Action);
}

bool Window1::PopulateListBox(ListBox* list, RecordSource* records) {
    return FillListFromRecords(list, records);
}
