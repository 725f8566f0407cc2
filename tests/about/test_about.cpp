/*
 * Drives the About window, opened through AboutWindow::instance over a plain QMainWindow sized
 * like the Home window. It checks the window's placement, texts and colours, how closing it brings
 * the Home window back, that Return and Escape leave it open, which menu commands it disables, and
 * how its link label reacts to hover and click. Each test closes the window and waits for its
 * QPointer to clear, so no window outlives its test.
 */
#include "support/AppTestMain.h"
#include "support/SeamFakes.h"

#include "about/AboutWindow.h"
#include "widgets/LinkLabel.h"
#include "widgets/MenuBar1.h"
#include "widgets/WebAddresses.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>

namespace {

// Stands for the Home window: 580 wide, hidden while the About window is open.
struct Home {
    QMainWindow window;
    Home(int left, int top) {
        window.resize(580, 480);
        window.move(left, top); // the frame position, as windows are placed
        // The Home window starts hidden, so a visible Home window after closing proves the About
        // window showed it.
        window.hide();
    }
};

// Closing deletes the window, possibly later, so this polls up to 2000 ms for the QPointer to
// become null rather than checking once.
bool closedSoon(QPointer<AboutWindow>& about) {
    return QTest::qWaitFor([&] { return about.isNull(); }, 2000);
}

} // namespace

class TestAbout : public QObject {
    Q_OBJECT

private slots:
    void itStandsOverTheHomeWindow_data() {
        QTest::addColumn<QPoint>("home");
        QTest::newRow("200, 100") << QPoint(200, 100);
        // A negative left edge checks that placement is not clamped to the screen: -100 + 62 gives
        // -38.
        QTest::newRow("off the left edge") << QPoint(-100, 40);
    }
    void itStandsOverTheHomeWindow() {
        QFETCH(QPoint, home);
        Home h(home.x(), home.y());
        QPointer<AboutWindow> about = AboutWindow::instance(&h.window);
        // 62 is (580 - 456) / 2, which puts the 456-wide content centred across the 580-wide Home
        // window, level with its top.
        QCOMPARE(about->pos(), home + QPoint(62, 0));
        QCOMPARE(about->centralWidget()->size(), QSize(456, 500));
        // A second call for the same Home window returns the window already open.
        QCOMPARE(AboutWindow::instance(&h.window), about.data());
        about->close();
        QVERIFY(closedSoon(about));
    }

    void itShowsTitleVersionAndFirm() {
        // A dark theme's light text must not reach the labels.
        const QPalette theme = QApplication::palette();
        // White text is set application-wide only while the window is built, then restored. The
        // labels must still be black, so the window must set their colours itself rather than take
        // the theme's.
        QPalette light = theme;
        light.setColor(QPalette::WindowText, Qt::white);
        QApplication::setPalette(light);
        Home h(0, 0);
        QPointer<AboutWindow> about = AboutWindow::instance(&h.window);
        QApplication::setPalette(theme);
        for (QLabel* label : {about->StaticText0, about->StaticText1, about->StaticText2})
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 0));
        QCOMPARE(about->windowTitle(), QStringLiteral("About Pellwick"));
        QCOMPARE(about->StaticText0->text(), QStringLiteral("About Pellwick\n\nVersion ") +
                                                 QCoreApplication::applicationVersion());
        // A non-empty version keeps the label comparison above from passing on an empty suffix.
        QVERIFY(!QCoreApplication::applicationVersion().isEmpty());
        QCOMPARE(about->StaticText1->text(),
                 QStringLiteral("Pellwick is developed in association with"));
        QCOMPARE(about->StaticText2->text(), QStringLiteral("Frellhaven"));
        QVERIFY(about->StaticText2->font().bold());
        QVERIFY(!(about->windowFlags() & Qt::WindowCloseButtonHint));
        about->close();
        QVERIFY(closedSoon(about));
    }

    void closeShowsTheHomeWindowWhereItWas_data() {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Close button") << true;
        QTest::newRow("window manager") << false;
    }
    void closeShowsTheHomeWindowWhereItWas() {
        QFETCH(bool, byButton);
        Home h(300, 200);
        QPointer<AboutWindow> about = AboutWindow::instance(&h.window);
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        // Moving the About window must not move the Home window, which is expected back at 300,
        // 200.
        about->move(about->pos() + QPoint(40, 50));
        QVERIFY(!h.window.isVisible());
        // The Close button and a plain close(), as the window manager sends, must both show the
        // Home window.
        if (byButton)
            QTest::mouseClick(about->CloseAbout, Qt::LeftButton);
        else
            about->close();
        QVERIFY(h.window.isVisible());
        QCOMPARE(h.window.pos(), QPoint(300, 200));
        QVERIFY(closedSoon(about));
    }

    void returnAndEscapeDoNotCloseIt() {
        Home h(0, 0);
        QPointer<AboutWindow> about = AboutWindow::instance(&h.window);
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        // Neither key may close the window or bring the Home window back.
        QTest::keyClick(about, Qt::Key_Escape);
        QTest::keyClick(about, Qt::Key_Return);
        QVERIFY(about->isVisible());
        QVERIFY(!h.window.isVisible());
        about->close();
        QVERIFY(closedSoon(about));
    }

    void itDisablesTheApplicationCommands() {
        Home h(0, 0);
        QPointer<AboutWindow> about = AboutWindow::instance(&h.window);
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        MenuBar1* bar = MenuBar1::of(about);
        QVERIFY(bar);
        // updateMenus is called directly so the enabled states reflect the About window before
        // they are read.
        bar->updateMenus();
        for (const char* name : {"HelpMenu", "HelpPrefs", "FileMenu", "FileNew", "FileQuit"})
            QVERIFY2(!bar->item(name)->isEnabled(), name);
        // The Edit menu stays enabled while the others are off.
        QVERIFY(bar->item("EditMenu")->isEnabled());
        about->close();
        QVERIFY(closedSoon(about));
    }

    void theLinkLabelOpensTheDevelopersSite() {
        // The recorder lists in calls each request the link makes of Desktop.
        RecordingDesktop desktop;
        Home h(0, 0);
        QPointer<AboutWindow> about = AboutWindow::instance(&h.window);
        LinkLabel* link = about->StaticText3;
        QCOMPARE(link->text(), QString::fromLatin1(WebAddresses::developer));

        // A synthetic Enter at (2, 2) stands for hovering: underline, blue text and a pointing
        // hand.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(link, &enter);
        QVERIFY(link->font().underline());
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);

        QTest::mouseClick(link, Qt::LeftButton);
        // The click must ask for the label's text as a URL, and the hover look must survive it.
        QCOMPARE(desktop.calls,
                 QStringList{QStringLiteral("openUrl ") + QUrl(link->text()).toString()});
        QVERIFY(link->font().underline());

        // Leaving restores plain black text and the arrow cursor.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        QVERIFY(!link->font().underline());
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 0));
        QCOMPARE(link->cursor().shape(), Qt::ArrowCursor);
        about->close();
        QVERIFY(closedSoon(about));
    }
};

PELLWICK_APP_TEST_MAIN(TestAbout)
#include "test_about.moc"
