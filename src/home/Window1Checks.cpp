// The two Verify buttons of the Home window: one e-mail address, one URL. A check runs its
// tools one after another on the window's runner and never holds the event loop.
#include "home/Window1.h"

#include "checks/RowChecks.h"
#include "checks/TextFunctions.h"
#include "checks/UrlStatus.h"
#include "widgets/AppContext.h"
#include "widgets/Canvas.h"
#include "widgets/Marks.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
Mark markOf(UrlVerdict::Outcome outcome) {
    switch (outcome) {
    case UrlVerdict::Outcome::Accessible:
        return Mark::Okay;
    case UrlVerdict::Outcome::AccessibleWithCaution:
        return Mark::Okay2;
    case UrlVerdict::Outcome::NotAccessible:
        break;
    }
    return Mark::NotOkay;
}
} // namespace

bool Window1::startCheck() {
    // One check at a time: a press during a check (the button, or Address > Verify) is
    // ignored, so a hasty user never queues checks behind a slow one.
    if (checkRunner)
        return false;
    checkRunner = new ToolRunner(checkTimeLimit, this);
    checkRunner->setDeadline(QDeadlineTimer(checkBound));
    setCursor(Qt::BusyCursor);
    return true;
}

void Window1::endCheck() {
    unsetCursor();
    if (!checkRunner)
        return;
    // The runner is still inside its callback here; it goes once that has returned.
    checkRunner->deleteLater();
    checkRunner = nullptr;
}

void Window1::stopCheck() {
    if (!checkRunner)
        return;
    checkRunner->cancel();
    endCheck();
}

void Window1::GoButtonA1_Action() {
    if (!startCheck())
        return;
    const QString domain = EmailDomain(aAddressField1->text());
    ResultAreaA1->clear();

    ToolRunner& runner = *checkRunner;
    ProbeConnection(runner, [this, &runner, domain](bool reachable) {
        if (!reachable) {
            LabelA2->setText(QStringLiteral("There is no Internet connection"));
            showMark(ResultCanvasA1, Mark::NotOkay);
            endCheck();
            return;
        }
        CheckEmailDomain(runner, domain, [this](const EmailDomainResult& result) {
            showRegistration(result.registration);
            showMailServer(result.mailServer);
            endCheck();
        });
    });
}

void Window1::showMailServer(MailServerVerdict verdict) {
    switch (verdict) {
    case MailServerVerdict::MailServer:
        showMark(ResultCanvasA2, Mark::Okay);
        LabelA3->setText(QStringLiteral("This domain has a mail server"));
        break;
    case MailServerVerdict::NoMailServer:
        showMark(ResultCanvasA2, Mark::NotOkay);
        LabelA3->setText(QStringLiteral("This domain doesn't have a mail server"));
        break;
    case MailServerVerdict::Undecided:
        // The earlier verdict stays.
        break;
    }
}

void Window1::showRegistration(const RegistrationResult& result) {
    switch (result.verdict) {
    case RegistrationVerdict::Registered:
        ResultAreaA1->setPlainText(result.whoisText);
        LabelA2->setText(QStringLiteral("The registration for this domain is found"));
        showMark(ResultCanvasA1, Mark::Okay);
        break;
    case RegistrationVerdict::NotRegistered:
        ResultAreaA1->setPlainText(result.whoisText);
        LabelA2->setText(QStringLiteral("The registration for this domain cannot be found"));
        showMark(ResultCanvasA1, Mark::NotOkay);
        break;
    case RegistrationVerdict::Undecided:
        // No answer is no verdict: nothing of an earlier check may stand as this one's.
        ResultAreaA1->setPlainText(QStringLiteral("WHOIS gave no answer."));
        LabelA2->clear();
        showMark(ResultCanvasA1, Mark::None);
        break;
    }
}

void Window1::GoButtonB1_Action() {
    if (!startCheck())
        return;
    CheckURLStatus(
        *checkRunner, Text::Trim(aAddressField2->toPlainText()), [this](const QString& output) {
            const UrlVerdict verdict = JudgeUrlCheck(output, AppContext::instance()->AppTitle);
            showMark(ResultCanvasB1, markOf(verdict.outcome));
            LabelB2->setText(verdict.text);
            endCheck();
        });
}
