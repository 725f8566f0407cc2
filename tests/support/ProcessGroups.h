#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTest>

#include <algorithm>
#include <chrono>

#include <signal.h>
#include <sys/types.h>

// A process as its /proc/PID/stat shows it.
struct ProcessEntry {
    QByteArray name;
    QByteArray state; // "Z" for a zombie waiting to be reaped
    pid_t parent;
    pid_t group;
};

// Every process there is at the moment, zombies included.
inline QList<ProcessEntry> processes() {
    QList<ProcessEntry> found;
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
        const qsizetype open = text.indexOf('(');
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (open < 0 || close < open || fields.size() < 3)
            continue;
        found << ProcessEntry{text.mid(open + 1, close - open - 1), fields.at(0),
                              static_cast<pid_t>(fields.at(1).toInt()),
                              static_cast<pid_t>(fields.at(2).toInt())};
    }
    return found;
}

// True while any process of the group is alive; zombies waiting to be reaped do not count.
inline bool groupAlive(pid_t group) {
    const QList<ProcessEntry> all = processes();
    return std::any_of(all.cbegin(), all.cend(), [group](const ProcessEntry& process) {
        return process.group == group && process.state != "Z";
    });
}

// Kills a tool's whole process group from outside, as a crash would end it: the run then has
// no answer, without waiting for any bound. False when there was no such group.
inline bool killGroup(pid_t group) {
    return group > 0 && ::kill(-group, SIGKILL) == 0;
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
