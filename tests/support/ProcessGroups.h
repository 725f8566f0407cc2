#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTest>

#include <chrono>

#include <sys/types.h>

// True while any process of the group is alive; zombies waiting to be reaped do not count.
inline bool groupAlive(pid_t group) {
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // pid (name) state ppid pgrp ...: the name may hold blanks, so read after its ')'.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields.at(2).toInt() == group && fields.at(0) != "Z")
            return true;
    }
    return false;
}

// Waits a bounded time for a killed group to be gone.
inline bool groupGoneSoon(pid_t group) {
    const QDeadlineTimer deadline(std::chrono::seconds(5));
    while (groupAlive(group) && !deadline.hasExpired())
        QTest::qWait(20);
    return !groupAlive(group);
}

// The process ids a hanging shim or script wrote into `file`, one a line. Every tool the
// runner starts leads its own group, so these are also the groups' ids.
inline QList<pid_t> writtenPids(const QString& file) {
    QList<pid_t> pids;
    QFile pidFile(file);
    if (!pidFile.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray& line : pidFile.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            pids << static_cast<pid_t>(line.trimmed().toInt());
    }
    return pids;
}
