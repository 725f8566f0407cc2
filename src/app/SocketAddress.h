#pragma once

#include <QString>

#include <sys/un.h>

// The name by which a socket file is bound or reached. AF_UNIX takes at most 108 bytes of
// path (sun_path), and the socket's folder may lie deeper than that (a deep cache folder
// with no runtime folder). A longer path is reached through a descriptor of its folder,
// held open here, as "/proc/self/fd/N/<file name>": short whatever the depth, derived from
// the long path alone, and still inside the user's private folder, so that nothing but
// the user's own folder has to be trusted.
class SocketAddress {
public:
    explicit SocketAddress(const QString& path);
    ~SocketAddress();
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    // Valid for as long as this object lives; empty when the path does not fit and its
    // folder cannot be reached the short way, and problem() says why.
    QString name() const { return address; }
    QString problem() const { return why; }
    // The address to bind or connect to; false when there is none.
    bool fill(sockaddr_un& at) const;

    // Whether a program takes connections at the path now (or has as many waiting as it
    // takes): a socket that refuses them, or a file that is none, is dead.
    static bool answers(const QString& path);

private:
    int folder = -1;
    QString address;
    QString why;
};
