// The two Verify buttons of the Home window: one e-mail address, one URL.
#include "home/Window1.h"

#include "app/App.h"
#include "app/Canvas.h"
#include "checks/MailServer.h"
#include "checks/ProcessRunner.h"
#include "checks/Registration.h"
#include "checks/TextFunctions.h"
#include "checks/UrlStatus.h"
#include "home/BusyCursor.h"
#include "app/Marks.h"
#include "home/UrlVerdict.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

void Window1::GoButtonA1_Action() {
    // The check holds the event loop until its last tool has ended; every run is bounded.
    BusyCursor busy;
    ProcessRunner runner(checkTimeLimit);
    const QString domain = Text::NthField(aAddressField1->text(), QStringLiteral("@"), 2);
    ResultAreaA1->clear();

    if (!ProbeConnection(runner)) {
        LabelA2->setText(QStringLiteral("There is no Internet connection"));
        showMark(ResultCanvasA1, Mark::NotOkay);
        return;
    }

    const RegistrationResult registration = CheckRegistration(runner, domain);
    ResultAreaA1->setPlainText(registration.whoisText);
    if (registration.registered) {
        LabelA2->setText(QStringLiteral("The registration for this domain is found"));
        showMark(ResultCanvasA1, Mark::Okay);
    } else {
        LabelA2->setText(QStringLiteral("The registration for this domain cannot be found"));
        showMark(ResultCanvasA1, Mark::NotOkay);
    }

    switch (CheckMailServer(runner, domain)) {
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

void Window1::GoButtonB1_Action() {
    BusyCursor busy;
    ProcessRunner runner(checkTimeLimit);
    const QString output = CheckURLStatus(runner, Text::Trim(aAddressField2->toPlainText()));
    const UrlVerdict verdict = JudgeUrlCheck(output, App::instance()->AppTitle);
    showMark(ResultCanvasB1, verdict.mark);
    LabelB2->setText(verdict.text);
}
