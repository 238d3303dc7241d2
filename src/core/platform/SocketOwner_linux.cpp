/*
 * Finds the uid that owns a TCP socket by sending the kernel one netlink request and reading back
 * one answer. Addresses from text, from socket calls and from the kernel's reply all pass through
 * the same normalisation, so that plain equality can tell whether the reply is about the socket
 * asked for. Connection and listener questions share one routine, which differs only in whether a
 * remote end is filled in and in how the reply is matched. The netlink descriptor and the sequence
 * counter persist between questions, and the counter ties a reply to its request. Failures come
 * back as outcomes with no owner, not as exceptions of this code's own.
 */
#include "platform/SocketOwner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace quenvar::sockets {
namespace {

// The kernel answers while the request is being sent; this only bounds a kernel that does not.
constexpr timeval kReplyTimeout{1, 0};

constexpr std::array<std::uint8_t, 12> kMappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// IPv4 addresses kept as IPv4, v4-mapped IPv6 addresses turned into the IPv4 address they map.
TcpEndpoint fromBytes(bool ipv6, const std::uint8_t* bytes, std::uint16_t port) {
    // The address starts as all zeros, so the twelve bytes an IPv4 address leaves unused are equal
    // in every endpoint. The defaulted operator== compares all sixteen and depends on this.
    TcpEndpoint e;
    e.port = port;
    if (ipv6 && std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), bytes)) {
        std::memcpy(e.address.data(), bytes + 12, 4);
    } else {
        e.ipv6 = ipv6;
        std::memcpy(e.address.data(), bytes, ipv6 ? 16 : 4);
    }
    return e;
}

// Testing all sixteen bytes works for both families, because the unused tail of an IPv4 address is
// zero.
bool isWildcard(const TcpEndpoint& e) {
    return std::all_of(e.address.begin(), e.address.end(), [](std::uint8_t b) { return b == 0; });
}

std::string systemText(int error) { return std::system_category().message(error); }

// The uid is 0 here, which is also root's number, so a caller must check the outcome before
// reading it.
SocketOwner failure(SocketOwner::Outcome outcome, std::string detail = {}) {
    return SocketOwner{outcome, 0, std::move(detail)};
}

}  // namespace

std::optional<TcpEndpoint> TcpEndpoint::parse(std::string_view address, std::uint16_t port) {
    // inet_pton needs a terminating NUL, which a string_view does not promise.
    const std::string text(address);
    std::uint8_t bytes[16];
    if (::inet_pton(AF_INET, text.c_str(), bytes) == 1) return fromBytes(false, bytes, port);
    if (::inet_pton(AF_INET6, text.c_str(), bytes) == 1) return fromBytes(true, bytes, port);
    return std::nullopt;
}

std::optional<TcpEndpoint> TcpEndpoint::fromSockaddr(const sockaddr* address, socklen_t length) {
    if (!address) return std::nullopt;
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        sockaddr_in in;
        // Copying into a local of the right type avoids reading the generic sockaddr through a
        // pointer of another type; the length check above keeps the copy within the caller's data.
        std::memcpy(&in, address, sizeof in);
        return fromBytes(false, reinterpret_cast<const std::uint8_t*>(&in.sin_addr), ntohs(in.sin_port));
    }
    if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        sockaddr_in6 in6;
        std::memcpy(&in6, address, sizeof in6);
        return fromBytes(true, in6.sin6_addr.s6_addr, ntohs(in6.sin6_port));
    }
    return std::nullopt;
}

bool TcpEndpoint::isLoopback() const {
    // A v4-mapped loopback address also takes this branch, since it was unmapped when the endpoint
    // was built.
    if (!ipv6) return address[0] == 127;
    return std::all_of(address.begin(), address.begin() + 15, [](std::uint8_t b) { return b == 0; }) &&
           address[15] == 1;
}

std::string TcpEndpoint::text() const {
    char buffer[INET6_ADDRSTRLEN] = {0};
    ::inet_ntop(ipv6 ? AF_INET6 : AF_INET, address.data(), buffer, sizeof buffer);
    // The brackets keep the colons of an IPv6 address apart from the one before the port.
    const std::string host = ipv6 ? "[" + std::string(buffer) + "]" : std::string(buffer);
    return host + ":" + std::to_string(port);
}

std::string SocketOwner::describe() const {
    switch (outcome) {
        case Outcome::owner:
            return "uid " + std::to_string(uid);
        case Outcome::notFound:
            return "no such socket";
        case Outcome::noOwner:
            return "the socket has no owner";
        case Outcome::kernelUnanswered:
            break;
    }
    return "the kernel could not say who owns the socket" + (detail.empty() ? "" : " (" + detail + ")");
}

SocketOwnerQuery::~SocketOwnerQuery() {
    if (fd_ >= 0) ::close(fd_);
}

SocketOwner SocketOwnerQuery::connection(const TcpEndpoint& local, const TcpEndpoint& remote) {
    // Both ends of one connection are of one family once v4-mapped addresses are unmapped.
    if (local.ipv6 != remote.ipv6) return failure(SocketOwner::Outcome::notFound);
    return ask(local, &remote);
}

SocketOwner SocketOwnerQuery::listener(const TcpEndpoint& local) { return ask(local, nullptr); }

SocketOwner SocketOwnerQuery::ask(const TcpEndpoint& local, const TcpEndpoint* remote) {
    using Outcome = SocketOwner::Outcome;
    if (fd_ < 0) {
        fd_ = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        if (fd_ < 0) return failure(Outcome::kernelUnanswered, systemText(errno));
        // Without the timeout, the recv below could block forever, so a socket that cannot be
        // given one is not kept.
        if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &kReplyTimeout, sizeof kReplyTimeout) != 0) {
            // Saved first, because close may overwrite errno.
            const int error = errno;
            ::close(fd_);
            fd_ = -1;
            return failure(Outcome::kernelUnanswered, systemText(error));
        }
    }
    // After a failure the socket may still get a late answer: start afresh next time.
    auto broken = [this](std::string detail) {
        ::close(fd_);
        fd_ = -1;
        return failure(Outcome::kernelUnanswered, std::move(detail));
    };

    struct {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request;
    // Clears padding and every field not set below; for a listener question the remote address and
    // port stay zero.
    std::memset(&request, 0, sizeof request);
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;  // no NLM_F_DUMP: the one socket with exactly this address pair
    // A new number for each question lets the receive loop recognise its own answer.
    request.header.nlmsg_seq = ++sequence_;
    request.body.sdiag_family = local.ipv6 ? AF_INET6 : AF_INET;
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0u;
    request.body.id.idiag_sport = htons(local.port);
    std::memcpy(request.body.id.idiag_src, local.address.data(), local.ipv6 ? 16 : 4);
    if (remote) {
        request.body.id.idiag_dport = htons(remote->port);
        std::memcpy(request.body.id.idiag_dst, remote->address.data(), remote->ipv6 ? 16 : 4);
    }
    // Without a cookie to match, the kernel looks the socket up by its addresses alone.
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel;
    std::memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t sent = ::sendto(fd_, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                                      sizeof kernel);
        if (sent == static_cast<ssize_t>(sizeof request)) break;
        if (sent < 0 && errno == EINTR) continue;
        return broken(sent < 0 ? systemText(errno) : "short send");
    }

    alignas(nlmsghdr) char buffer[8192];
    // Goes round again when a datagram held only answers to earlier questions; each recv has its
    // own one-second limit.
    for (;;) {
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        // EAGAIN here means that the receive timeout ran out.
        if (got < 0) return broken(errno == EAGAIN || errno == EWOULDBLOCK ? "no answer" : systemText(errno));
        auto remaining = static_cast<unsigned int>(got);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, remaining);
             message = NLMSG_NEXT(message, remaining)) {
            if (message->nlmsg_seq != sequence_) continue;  // the late answer to an earlier question
            if (message->nlmsg_type == NLMSG_ERROR) {
                if (message->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return broken("short answer");
                // The kernel sends errno values negated: -ENOENT becomes ENOENT, the outcome for
                // no matching socket. Other errors are complete answers too, so the netlink socket
                // stays open, unlike after broken().
                const int error = -static_cast<const nlmsgerr*>(NLMSG_DATA(message))->error;
                if (error == ENOENT) return failure(Outcome::notFound);
                return failure(Outcome::kernelUnanswered, systemText(error));
            }
            if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                return broken("unexpected answer");
            const auto* diag = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
            const bool ipv6 = diag->idiag_family == AF_INET6;
            // An IPv6 socket carrying IPv4 traffic reports mapped addresses; unmapping them here
            // lets them equal the endpoints asked about.
            const TcpEndpoint src = fromBytes(ipv6, reinterpret_cast<const std::uint8_t*>(diag->id.idiag_src),
                                              ntohs(diag->id.idiag_sport));
            const TcpEndpoint dst = fromBytes(ipv6, reinterpret_cast<const std::uint8_t*>(diag->id.idiag_dst),
                                              ntohs(diag->id.idiag_dport));
            // The kernel's lookup falls back to a listener when no connection matches, and a
            // listener may be bound to the wildcard address: only the socket asked about counts.
            const bool asked = remote ? src == local && dst == *remote && diag->idiag_state != TCP_LISTEN
                                      : diag->idiag_state == TCP_LISTEN && src.port == local.port &&
                                            (src == local || isWildcard(src));
            if (!asked) return failure(Outcome::notFound);
            // A socket no process holds (TIME_WAIT, closed by its owner, not yet accepted) is
            // reported with uid 0 and no inode: that is nobody, not root.
            if (diag->idiag_inode == 0) return failure(Outcome::noOwner);
            return SocketOwner{Outcome::owner, diag->idiag_uid, {}};
        }
    }
}

}  // namespace quenvar::sockets
