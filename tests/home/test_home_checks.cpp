// The Home window's two Verify buttons against loopback servers: curl through the HTTP
// fixture as proxy, whois and nslookup through their PATH shims.
#include "support/AppTestMain.h"
#include "support/CheckServers.h"
#include "support/Environment.h"
#include "support/HangingTool.h"
#include "support/HomeWindowTest.h"

#include "home/Window1.h"
#include "widgets/Canvas.h"
#include "widgets/Marks.h"
#include "widgets/Pictures.h"
#include "widgets/SegmentedControl.h"

#include "widgets/MenuBar1.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>

Q_DECLARE_METATYPE(Mark)

namespace {

const QString Registered = QStringLiteral("The registration for this domain is found");
const QString NotRegistered = QStringLiteral("The registration for this domain cannot be found");
const QString HasMailServer = QStringLiteral("This domain has a mail server");
const QString NoMailServer = QStringLiteral("This domain doesn't have a mail server");
const QString NoConnection = QStringLiteral("There is no Internet connection");
const QString NoWhoisAnswer = QStringLiteral("WHOIS gave no answer.");
// The connection probe as the HTTP server logs it.
const QString Probe = QStringLiteral("HEAD http://www.wikipedia.org/");

// The canvas shows the picture of its mark.
bool showsItsPicture(const Canvas* canvas) {
    QPixmap expected;
    switch (shownMark(canvas)) {
    case Mark::None:
        return canvas->Backdrop().isNull();
    case Mark::Okay:
        expected = Pictures::Okay();
        break;
    case Mark::Okay2:
        expected = Pictures::Okay2();
        break;
    case Mark::NotOkay:
        expected = Pictures::NotOkay();
        break;
    }
    return !expected.isNull() && canvas->Backdrop().cacheKey() == expected.cacheKey();
}
} // namespace

class TestHomeChecks : public QObject {
    Q_OBJECT

private:
    Window1* window = nullptr;
    std::unique_ptr<CheckServers> servers;

    void pressVerify(const QString& address) {
        window->aAddressField1->clear();
        QTest::keyClicks(window->aAddressField1, address);
        window->GoButtonA1->setEnabled(true);
        QTest::mouseClick(window->GoButtonA1, Qt::LeftButton);
    }

    void verifyAddress(const QString& address) {
        pressVerify(address);
        waitForCheck();
    }

    void verifyUrl(const QString& text) {
        window->aAddressField2->setPlainText(text);
        window->GoButtonB1->setEnabled(true);
        QTest::mouseClick(window->GoButtonB1, Qt::LeftButton);
        waitForCheck();
    }

    void waitForCheck() { QVERIFY(checkEnds(window)); }

private slots:
    void initTestCase() {
        window = Window1::instance();
        // The validation timers are not under test here; they would only repaint the marks.
        for (QTimer* timer : {window->Timer1, window->Timer2, window->Timer3})
            timer->stop();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        servers = std::make_unique<CheckServers>();
        QVERIFY(servers->ready());
    }

    void cleanupTestCase() { servers.reset(); }

    void init() {
        QVERIFY(servers->reset());
        window->checkTimeLimit = std::chrono::seconds(20);
        window->checkBound = std::chrono::seconds(30);
    }

    void emailCheck_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("registration");
        QTest::addColumn<Mark>("registrationMark");
        QTest::addColumn<QString>("mailServer");
        QTest::addColumn<Mark>("mailServerMark");
        QTest::addColumn<QString>("whoisText");

        QTest::newRow("registered with a mail server")
            << "someone@mail.test"
            << "mail.test" << Registered << Mark::Okay << HasMailServer << Mark::Okay
            << CheckServers::MailDomainAnswer;
        QTest::newRow("unknown domain") << "someone@nothere.test"
                                        << "nothere.test" << NotRegistered << Mark::NotOkay
                                        << NoMailServer << Mark::NotOkay << CheckServers::NoMatch;
        QTest::newRow("capitals") << "Someone@MAIL.TEST"
                                  << "MAIL.TEST" << Registered << Mark::Okay << HasMailServer
                                  << Mark::Okay << CheckServers::MailDomainAnswer;
        QTest::newRow("two @: the text between them")
            << "a@mail.test@elsewhere"
            << "mail.test" << Registered << Mark::Okay << HasMailServer << Mark::Okay
            << CheckServers::MailDomainAnswer;
    }

    void emailCheck() {
        QFETCH(QString, address);
        QFETCH(QString, domain);
        verifyAddress(address);

        QTEST(window->LabelA2->text(), "registration");
        QTEST(shownMark(window->ResultCanvasA1), "registrationMark");
        QTEST(window->LabelA3->text(), "mailServer");
        QTEST(shownMark(window->ResultCanvasA2), "mailServerMark");
        QVERIFY(showsItsPicture(window->ResultCanvasA1));
        QVERIFY(showsItsPicture(window->ResultCanvasA2));
        QFETCH(QString, whoisText);
        QCOMPARE(window->ResultAreaA1->toPlainText().trimmed(), whoisText.trimmed());
        QCOMPARE(servers->whois.runs(), (QList<QStringList>{{QStringLiteral("--"), domain}}));
        QCOMPARE(servers->dns.runs(), (QList<QStringList>{{QStringLiteral("-type=mx"), domain}}));
        // The probe asked the fixed page through the proxy, and nothing else asked the server.
        QCOMPARE(servers->http.requests(), QStringList{Probe});
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void noConnectionStopsTheCheckAndKeepsTheMailServerLine() {
        verifyAddress(QStringLiteral("someone@mail.test"));
        QCOMPARE(window->LabelA3->text(), HasMailServer);
        servers->whois.clearLogs();
        servers->dns.clearRuns();

        QVERIFY(servers->http.setDefault(QStringLiteral("close")));
        verifyAddress(QStringLiteral("someone@nothere.test"));
        QCOMPARE(window->LabelA2->text(), NoConnection);
        QCOMPARE(shownMark(window->ResultCanvasA1), Mark::NotOkay);
        QCOMPARE(window->ResultAreaA1->toPlainText(), QString());
        QCOMPARE(window->LabelA3->text(), HasMailServer);
        QCOMPARE(shownMark(window->ResultCanvasA2), Mark::Okay);
        QCOMPARE(servers->whois.runs(), QList<QStringList>());
        QCOMPARE(servers->dns.runs(), QList<QStringList>());
    }

    void undecidedNameServiceAnswerKeepsTheMailServerLine() {
        verifyAddress(QStringLiteral("someone@nothere.test"));
        QCOMPARE(window->LabelA3->text(), NoMailServer);
        // The name server refuses names outside its zone: that decides nothing.
        verifyAddress(QStringLiteral("someone@outside.example"));
        QCOMPARE(window->LabelA2->text(), NotRegistered);
        QCOMPARE(window->LabelA3->text(), NoMailServer);
        QCOMPARE(shownMark(window->ResultCanvasA2), Mark::NotOkay);
    }

    void aHungServerEndsAsNoConnection() {
        window->checkTimeLimit = std::chrono::milliseconds(1500);
        QVERIFY(servers->http.setDefault(QStringLiteral("hang")));
        verifyAddress(QStringLiteral("someone@mail.test"));
        QCOMPARE(window->LabelA2->text(), NoConnection);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void noWhoisAnswerClaimsNothing_data() {
        QTest::addColumn<QString>("whoisIs");
        QTest::newRow("missing") << "missing";
        QTest::newRow("cut off at its bound") << "hung";
    }

    void noWhoisAnswerClaimsNothing() {
        QFETCH(QString, whoisIs);
        verifyAddress(QStringLiteral("someone@mail.test"));
        QCOMPARE(window->LabelA2->text(), Registered);
        servers->dns.clearRuns();

        // Only curl and nslookup are left on PATH, or whois hangs past its bound.
        std::optional<OnlyToolsOnPath> withoutWhois;
        std::unique_ptr<PathShim> hung;
        if (whoisIs == QLatin1String("missing")) {
            withoutWhois.emplace(QStringList{QStringLiteral("curl"), QStringLiteral("nslookup")});
            QVERIFY(withoutWhois->isReady());
        } else {
            // One bound serves every tool of the check: short enough to cut whois off soon,
            // long enough for nslookup to answer on a busy machine.
            window->checkTimeLimit = std::chrono::seconds(5);
            hung = hangingTool(QStringLiteral("whois"));
        }
        verifyAddress(QStringLiteral("someone@mail.test"));

        QCOMPARE(window->LabelA2->text(), QString());
        QCOMPARE(shownMark(window->ResultCanvasA1), Mark::None);
        QCOMPARE(window->ResultAreaA1->toPlainText(), NoWhoisAnswer);
        // The mail-server step still ran: the line it keeps from the first check would not
        // show that.
        QCOMPARE(window->LabelA3->text(), HasMailServer);
        QCOMPARE(servers->dns.runs(),
                 (QList<QStringList>{{QStringLiteral("-type=mx"), QStringLiteral("mail.test")}}));
        if (hung) {
            const QList<pid_t> groups = writtenPids(hung->log());
            QCOMPARE(groups.size(), 1);
            QVERIFY2(groupGoneSoon(groups.first()), "the hung whois lives on");
        }
    }

    void pressesDuringACheckAreIgnored() {
        // whois hangs while the presses come; the test then ends it, and the check goes on.
        const std::unique_ptr<PathShim> hung = hangingTool(QStringLiteral("whois"));
        pressVerify(QStringLiteral("someone@mail.test"));
        const QList<pid_t> groups = hungGroups(*hung, std::chrono::seconds(20));
        QCOMPARE(groups.size(), 1);
        QVERIFY(window->checkInProgress());

        // Each press would ask the server first: the e-mail check for its probe, the URL
        // check for this address.
        QTest::mouseClick(window->GoButtonA1, Qt::LeftButton);
        window->ReadyField1a = true;
        MenuBar1::of(window)->dispatch(QStringLiteral("AddressVerify"));
        window->aAddressField2->setPlainText(QStringLiteral("http://pressed.test/status/204"));
        window->GoButtonB1->setEnabled(true);
        window->GoButtonB1->click();
        QVERIFY(window->checkInProgress());

        QVERIFY(killGroup(groups.first()));
        waitForCheck();
        QCOMPARE(window->ResultAreaA1->toPlainText(), NoWhoisAnswer);
        // A check pressed after it from the event loop, behind whatever the check's end set
        // going: a press that had started a check of its own, or one kept until the check
        // ended, would stand in the logs before this check's request.
        bool pressed = false;
        QMetaObject::invokeMethod(
            window,
            [this, &pressed] {
                window->aAddressField2->setPlainText(
                    QStringLiteral("http://after.test/status/200"));
                window->GoButtonB1->setEnabled(true);
                QTest::mouseClick(window->GoButtonB1, Qt::LeftButton);
                pressed = true;
            },
            Qt::QueuedConnection);
        QVERIFY(QTest::qWaitFor([&pressed] { return pressed; }, 10000));
        waitForCheck();
        QCOMPARE(window->LabelB2->text(), QStringLiteral("This URL is accessible"));
        QCOMPARE(servers->http.requests(),
                 (QStringList{Probe, QStringLiteral("HEAD http://after.test/status/200")}));
        QCOMPARE(writtenPids(hung->log()).size(), 1);
    }

    void aUrlCheckEndsAtTheBoundOfTheWholeCheck() {
        // Five silent servers, each within its own bound: together past the check's.
        window->checkBound = std::chrono::seconds(2);
        QVERIFY(servers->http.setDefault(QStringLiteral("hang")));
        QString text;
        for (int i = 0; i < 5; ++i)
            text += QStringLiteral("http://silent%1.test/ ").arg(i);
        verifyUrl(text);
        QCOMPARE(window->LabelB2->text(), NoConnection);
        // The first silent server was asked, once: a bound already run out when the check
        // started would ask nothing and show the same text at once. The check's bound cut that
        // server off, long before the server's own bound, and left no time to ask the others.
        QCOMPARE(servers->http.requests(),
                 QStringList{QStringLiteral("HEAD http://silent0.test/")});
    }

    void urlVerdict_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Mark>("mark");
        QTest::addColumn<QString>("text");
        const QString unknown =
            QStringLiteral("An error has occured for an unknown reason when Pellwick tries to "
                           "connect the specified URL");
        // The verdicts themselves are tested on status lines with the checks; these rows show
        // that each outcome reaches the window as its mark and text.
        QTest::newRow("200") << "/status/200" << Mark::Okay << "This URL is accessible";
        QTest::newRow("301") << "/status/301" << Mark::Okay2
                             << "This URL is accessible: Caution should be taken";
        QTest::newRow("503") << "/status/503" << Mark::NotOkay << unknown;
    }

    void urlVerdict() {
        QFETCH(QString, path);
        QTest::mouseClick(window->SegmentedControl1->segment(1), Qt::LeftButton);
        verifyUrl(QStringLiteral("http://site.test") + path);
        QTEST(shownMark(window->ResultCanvasB1), "mark");
        QVERIFY(showsItsPicture(window->ResultCanvasB1));
        QTEST(window->LabelB2->text(), "text");
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void urlIsTrimmedAndAnyAccessibleWordDecides() {
        verifyUrl(
            QStringLiteral(" \n http://site.test/status/404\nhttp://site.test/status/200 \n"));
        QCOMPARE(window->LabelB2->text(), QStringLiteral("This URL is accessible"));
        QCOMPARE(servers->http.requests(),
                 (QStringList{QStringLiteral("HEAD http://site.test/status/404"),
                              QStringLiteral("HEAD http://site.test/status/200")}));
    }

    void urlCheckLeavesTheEmailPaneAlone() {
        verifyAddress(QStringLiteral("someone@mail.test"));
        const QString whoisText = window->ResultAreaA1->toPlainText();
        verifyUrl(QStringLiteral("http://site.test/status/404"));
        QCOMPARE(window->LabelA2->text(), Registered);
        QCOMPARE(window->ResultAreaA1->toPlainText(), whoisText);
    }
};

PELLWICK_APP_TEST_MAIN(TestHomeChecks)
#include "test_home_checks.moc"
