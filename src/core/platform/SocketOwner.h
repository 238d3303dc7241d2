#pragma once
// Which user of this machine owns a TCP socket, asked of the kernel's socket diagnostics (the
// exact-match query `ss -e` makes, on Linux NETLINK_SOCK_DIAG). The local API trusts a loopback
// peer only as far as this answer: anything short of an owner is a refusal, never a pass.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/socket.h>

namespace quenvar::sockets {

/// One end of a TCP connection. A v4-mapped IPv6 address (::ffff:a.b.c.d) is kept as the IPv4
/// address it maps, as the kernel files such connections.
struct TcpEndpoint {
    bool ipv6 = false;
    std::array<std::uint8_t, 16> address{};  ///< network order; IPv4 in the first four bytes
    std::uint16_t port = 0;

    /// From the text form of an address ("127.0.0.1", "::1", "::ffff:127.0.0.1") and a port; none
    /// when the text is no numeric address.
    static std::optional<TcpEndpoint> parse(std::string_view address, std::uint16_t port);
    /// From a socket address of family AF_INET or AF_INET6; none for any other.
    static std::optional<TcpEndpoint> fromSockaddr(const sockaddr* address, socklen_t length);
    /// 127.0.0.0/8 or ::1.
    bool isLoopback() const;
    /// "127.0.0.1:7878", "[::1]:7878".
    std::string text() const;

    friend bool operator==(const TcpEndpoint&, const TcpEndpoint&) = default;
};

/// The answer about one socket: its owner's uid, or why there is none.
struct SocketOwner {
    enum class Outcome {
        owner,             ///< `uid` owns the socket
        kernelUnanswered,  ///< the diagnostics could not be asked, or gave no usable answer
        notFound,          ///< no socket has that address pair
        noOwner,           ///< the socket exists but no process holds it (TIME_WAIT, closed, not yet accepted)
    };
    Outcome outcome = Outcome::kernelUnanswered;
    std::uint32_t uid = 0;  ///< meaningful for Outcome::owner only
    std::string detail;     ///< the system's words for a kernelUnanswered failure

    bool found() const { return outcome == Outcome::owner; }
    /// A short phrase for logs and messages: "uid 1000", "no such socket", …
    std::string describe() const;
};

/// Asks the kernel about sockets over one netlink socket, opened on first use and kept (opened
/// again after a failure). Not shared between threads: each thread that asks keeps its own.
class SocketOwnerQuery {
public:
    SocketOwnerQuery() = default;
    ~SocketOwnerQuery();
    SocketOwnerQuery(const SocketOwnerQuery&) = delete;
    SocketOwnerQuery& operator=(const SocketOwnerQuery&) = delete;

    /// The owner of the connected socket whose own end is `local` and whose peer is `remote`.
    SocketOwner connection(const TcpEndpoint& local, const TcpEndpoint& remote);
    /// The owner of the socket listening at `local` (one bound to the wildcard address counts).
    SocketOwner listener(const TcpEndpoint& local);

private:
    SocketOwner ask(const TcpEndpoint& local, const TcpEndpoint* remote);

    int fd_ = -1;
    std::uint32_t sequence_ = 0;
};

}  // namespace quenvar::sockets
