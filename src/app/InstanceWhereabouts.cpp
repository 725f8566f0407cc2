/*
 * Asks the running instance where it listens, through its name, and reads the reply without
 * blocking. ask() opens the connection, read() drains it as bytes come until the peer closes, and
 * judge() then accepts the path only when it is full and in a private folder. forget() resets
 * every field, so each ask starts clean.
 */
#include "app/InstanceWhereabouts.h"

#include "app/InstanceFolder.h"
#include "app/InstanceMark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <sys/socket.h>
#include <unistd.h>

InstanceWhereabouts::~InstanceWhereabouts() {
    forget();
}

bool InstanceWhereabouts::ask(const QByteArray& name) {
    forget();
    connection = InstanceMark::connectIfThisUsers(name);
    return connection >= 0;
}

void InstanceWhereabouts::forget() {
    if (connection >= 0)
        ::close(connection);
    connection = -1;
    bytes.clear();
    answer = Answer::Pending;
    path.clear();
    why.clear();
}

// Polling after an answer, or without a connection, returns the stored answer unchanged.
InstanceWhereabouts::Answer InstanceWhereabouts::read() {
    if (connection < 0 || answer != Answer::Pending)
        return answer;
    char chunk[1024];
    while (true) {
        const ssize_t received = ::recv(connection, chunk, sizeof chunk, MSG_DONTWAIT);
        if (received > 0) {
            bytes.append(chunk, received);
            // No usable path is longer than PATH_MAX, so reading stops there.
            if (bytes.size() > PATH_MAX) {
                why = QStringLiteral("It did not name a path that this start can use.");
                answer = Answer::Unfit;
                return answer;
            }
            continue;
        }
        if (received < 0 && errno == EINTR)
            continue;
        // Nothing more yet: still Pending, to be read again later.
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return answer;
        // Zero means the peer closed: its answer is complete.
        break;
    }
    // The whole answer, or a connection closed (or broken) without one.
    if (bytes.isEmpty()) {
        // The state returns to Pending, so the caller asks again.
        forget();
        return answer;
    }
    judge();
    ::close(connection);
    connection = -1;
    return answer;
}

void InstanceWhereabouts::judge() {
    const QString told = QFile::decodeName(bytes);
    const QString folder = QFileInfo(told).path();
    // A relative answer such as "sock" is unfit before its folder is looked at.
    if (!QDir::isAbsolutePath(told) || !InstanceFolder::isPrivateFolder(folder)) {
        why = QStringLiteral("It listens at \"%1\", which is not in a folder of this user's "
                             "closed to others.")
                  .arg(told);
        answer = Answer::Unfit;
        return;
    }
    path = told;
    answer = Answer::Given;
}
