#pragma once

#include "app/Marks.h"

#include <QString>

// What the Home window shows for the output of one URL status check.
struct UrlVerdict {
    Mark mark;
    QString text;
};

// The first of six tests on the output that holds decides: any 2xx, any 3xx, 403, 404, no
// answer at all, any other answer. `appTitle` names the product in the last text.
UrlVerdict JudgeUrlCheck(const QString& output, const QString& appTitle);
