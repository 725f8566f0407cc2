/*
 * Builds one modal About window over a home window and keeps at most one alive at a time.
 * instance() makes the window when none is open. The constructor lays out the group box, labels,
 * icon canvas, developer link and Close button at fixed window coordinates, then Event_Open fills
 * in the texts and places the window. Whether it is closed by its button or by the window manager,
 * the home window is shown exactly once, tracked by homeShown.
 */
#include "about/AboutWindow.h"

#include "widgets/AppContext.h"
#include "widgets/Canvas.h"
#include "widgets/Controls.h"
#include "widgets/LinkLabel.h"
#include "widgets/MainWindows.h"
#include "widgets/MenuBar1.h"
#include "widgets/Pictures.h"
#include "widgets/WebAddresses.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>

namespace {

// Becomes null by itself when the window is deleted on close, so the next instance() call builds a
// fresh window.
QPointer<AboutWindow> openWindow;

// Named, with the 12-pixel text of the other windows.
template <typename T> T* named(T* control, const char* name) {
    Controls::setTextSize(control, 12);
    return Controls::named(control, QString::fromLatin1(name));
}

// Makes a top-left aligned label whose text cannot be selected, with its text colour forced to
// black through the palette.
QLabel* makeLabel(QWidget* parent, const char* name, const QRect& geometry) {
    auto* label = named(new QLabel(parent), name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette black = label->palette();
    black.setColor(QPalette::WindowText, QColor(0, 0, 0));
    label->setPalette(black);
    return label;
}

} // namespace

// An open window is returned as it is and the home argument is ignored; only a new window falls
// back to the Home main window as its anchor.
AboutWindow* AboutWindow::instance(QWidget* home) {
    if (!openWindow)
        openWindow = new AboutWindow(home ? home : MainWindows::window(MainWindows::Kind::Home));
    return openWindow;
}

AboutWindow::AboutWindow(QWidget* homeWindow) : home(homeWindow) {
    setObjectName(QStringLiteral("AboutWindow"));
    // Closing deletes the window, which is what clears openWindow.
    setAttribute(Qt::WA_DeleteOnClose);
    // A movable modal dialog: a title bar without close, minimise or zoom buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);

    bar = new MenuBar1(this);
    setMenuBar(bar);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    content->setFixedSize(456, 500);
    setCentralWidget(content);
    // The window takes the size of the fixed 456 by 500 content plus the menu bar and cannot be
    // resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    GroupBox1 = named(new QGroupBox(content), "GroupBox1");
    GroupBox1->setGeometry(32, 36, 390, 404);
    // The canvas and the labels lie inside the group box; their places are window ones.
    const QPoint inBox = GroupBox1->pos();
    // For example, the window point (55, 245) minus the box position (32, 36) gives (23, 209)
    // inside the box.
    StaticText1 =
        makeLabel(GroupBox1, "StaticText1", QRect(QPoint(55, 245) - inBox, QSize(346, 20)));
    StaticText2 =
        makeLabel(GroupBox1, "StaticText2", QRect(QPoint(55, 290) - inBox, QSize(120, 20)));
    StaticText2->setText(QStringLiteral("Frellhaven"));
    QFont bold = StaticText2->font();
    bold.setBold(true);
    StaticText2->setFont(bold);
    Canvas1 = new Canvas(GroupBox1);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    Canvas1->setBackdrop(Pictures::Icon_128());
    Canvas1->setGeometry(QRect(QPoint(85, 70) - inBox, QSize(128, 128)));
    StaticText0 =
        makeLabel(GroupBox1, "StaticText0", QRect(QPoint(245, 70) - inBox, QSize(145, 60)));
    StaticText0->setWordWrap(true);
    StaticText3 =
        named(new LinkLabel(QString::fromLatin1(WebAddresses::developer),
                            QUrl(QString::fromLatin1(WebAddresses::developer)), GroupBox1),
              "StaticText3");
    StaticText3->setGeometry(QRect(QPoint(55, 315) - inBox, QSize(308, 20)));

    CloseAbout = new QPushButton(QStringLiteral("Close"), content);
    CloseAbout->setObjectName(QStringLiteral("CloseAbout"));
    CloseAbout->setGeometry(190, 458, 76, 20);
    // The button never takes focus and is never the default, so Return and Tab do not reach it;
    // only a click closes the window.
    CloseAbout->setAutoDefault(false);
    CloseAbout->setDefault(false);
    CloseAbout->setFocusPolicy(Qt::NoFocus);
    connect(CloseAbout, &QPushButton::clicked, this, &AboutWindow::CloseAbout_Action);

    // When the menu bar asks for its items to be enabled, this window disables the application
    // commands instead.
    bar->setEnableMenuItems([this] { Event_EnableMenuItems(); });
    // Runs once at construction, so the title, version text and position are set only when the
    // window is created.
    Event_Open();
}

void AboutWindow::Event_Open() {
    const QString title = QStringLiteral("About ") + AppContext::instance()->AppTitle;
    setWindowTitle(title);
    StaticText0->setText(title + QStringLiteral("\n\nVersion ") +
                         QCoreApplication::applicationVersion());
    StaticText1->setText(AppContext::instance()->AppTitle +
                         QStringLiteral(" is developed in association with"));
    // Centred over the Home window at its top, by frame positions as every window is
    // placed; the Home window is hidden, its place holds.
    adjustSize();
    // For example, home at x 100 with width 800 and this window 456 wide gives 100 + (800 − 456) /
    // 2 = 272.
    const int left = int(double(home->x()) + double(home->width() - width()) / 2.0);
    move(left, home->y());
}

void AboutWindow::Event_EnableMenuItems() {
    bar->disableApplicationCommands();
}

void AboutWindow::CloseAbout_Action() {
    home->show();
    // Set before close() so that closeEvent does not show the home window a second time.
    homeShown = true;
    close();
}

void AboutWindow::closeEvent(QCloseEvent* event) {
    // Closed by the window manager: never leave the application without a visible window.
    if (!homeShown) {
        home->show();
        homeShown = true;
    }
    event->accept();
}
