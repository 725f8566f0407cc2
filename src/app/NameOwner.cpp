#include "app/NameOwner.h"

#include "store/Descriptor.h"

#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace NameOwner {

namespace {

// The holder of a name is the socket bound to it, listening or not yet. Connected sockets are
// left out: the end a listener accepts carries its name too, but not its owner.
constexpr unsigned HolderStates = (1U << TCP_LISTEN) | (1U << TCP_CLOSE);
// The kernel answers at once; this only keeps a broken answer from holding the start.
constexpr time_t ReplyWaitSeconds = 2;

struct Request {
    nlmsghdr header;
    unix_diag_req body;
};

// What one socket of the dump says about the name, if it is bound to it.
enum class Match { Other, SameName, SameNameNoOwner };

Match matchOf(const nlmsghdr* message, const QByteArray& wanted, uid_t* owner) {
    if (message->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg)))
        return Match::Other;
    const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(message));
    int left = int(message->nlmsg_len - NLMSG_LENGTH(sizeof *socket));
    bool named = false;
    bool owned = false;
    for (auto* attribute = reinterpret_cast<const rtattr*>(socket + 1); RTA_OK(attribute, left);
         attribute = RTA_NEXT(attribute, left)) {
        const auto* data = static_cast<const char*>(RTA_DATA(attribute));
        const size_t size = RTA_PAYLOAD(attribute);
        if (attribute->rta_type == UNIX_DIAG_NAME)
            named = size == size_t(wanted.size()) + 1 && data[0] == '\0' &&
                    std::memcmp(data + 1, wanted.constData(), size - 1) == 0;
        else if (attribute->rta_type == UNIX_DIAG_UID && size >= sizeof(uid_t)) {
            std::memcpy(owner, data, sizeof(uid_t));
            owned = true;
        }
    }
    if (!named)
        return Match::Other;
    return owned ? Match::SameName : Match::SameNameNoOwner;
}

} // namespace

Owner of(const QByteArray& name) {
    const Descriptor diagnostics(
        ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (diagnostics.get() < 0)
        return Owner::Unknown;
    const timeval wait{ReplyWaitSeconds, 0};
    ::setsockopt(diagnostics.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    Request request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.body.sdiag_family = AF_UNIX;
    request.body.udiag_states = HolderStates;
    request.body.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
    if (::send(diagnostics.get(), &request, sizeof request, 0) != ssize_t(sizeof request))
        return Owner::Unknown;

    // The whole dump is read, so that nothing of it is left behind; the first socket bound
    // to the name decides.
    Owner found = Owner::Nobody;
    bool decided = false;
    alignas(nlmsghdr) char buffer[32 * 1024];
    while (true) {
        ssize_t length = ::recv(diagnostics.get(), buffer, sizeof buffer, 0);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return Owner::Unknown;
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length)) {
            if (message->nlmsg_type == NLMSG_DONE)
                return found;
            if (message->nlmsg_type == NLMSG_ERROR)
                return Owner::Unknown;
            uid_t owner = 0;
            const Match match = decided ? Match::Other : matchOf(message, name, &owner);
            if (match == Match::Other)
                continue;
            decided = true;
            found = match == Match::SameNameNoOwner ? Owner::Unknown
                    : owner == ::geteuid()          ? Owner::ThisUser
                                                    : Owner::AnotherUser;
        }
    }
}

} // namespace NameOwner
