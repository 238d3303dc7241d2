/*
 * Opens real TCP sockets on loopback and checks which user the socket owner query names for an end
 * of a connection or for a listener. The helpers listen on a port the kernel picks, connect to it,
 * and read both addresses back from the descriptors, so the queries describe sockets that exist at
 * that moment. Descriptors sit in an owning wrapper, because closing one at a chosen point is part
 * of some tests. In a connection query the first endpoint is the end whose owner is wanted and the
 * second is its peer.
 */
#include "platform/SocketOwner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "support/OtherUserProcess.h"

namespace quenvar::sockets {
namespace {

using Outcome = SocketOwner::Outcome;
using testing::OtherUserProcess;

// Owns one descriptor and closes it on destruction; -1 means it holds none. Declaring the move
// operations removes the copies, so two objects cannot close the same descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    // The source is emptied before the old descriptor is closed, so moving an object onto itself
    // closes nothing and keeps its descriptor.
    Fd& operator=(Fd&& o) noexcept {
        reset(std::exchange(o.fd_, -1));
        return *this;
    }
    // Closes what is held before taking `fd`, so `fd` must not be the descriptor already held.
    // Without an argument it just closes.
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

TcpEndpoint localOf(int fd) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n), 0);
    return TcpEndpoint::fromSockaddr(reinterpret_cast<sockaddr*>(&a), n).value();
}

TcpEndpoint peerOf(int fd) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    EXPECT_EQ(::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n), 0);
    return TcpEndpoint::fromSockaddr(reinterpret_cast<sockaddr*>(&a), n).value();
}

// A listener on `address` (port 0), or an invalid Fd when this machine cannot bind it.
Fd listenOn(const char* address, bool v6only = true) {
    // Zeroed storage leaves the port at 0, which makes the kernel choose a free one at bind;
    // localOf() reads it back.
    sockaddr_storage a{};
    socklen_t n = 0;
    int family = AF_INET;
    if (::inet_pton(AF_INET, address, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr) == 1) {
        reinterpret_cast<sockaddr_in*>(&a)->sin_family = AF_INET;
        n = sizeof(sockaddr_in);
    } else {
        family = AF_INET6;
        ::inet_pton(AF_INET6, address, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr);
        reinterpret_cast<sockaddr_in6*>(&a)->sin6_family = AF_INET6;
        n = sizeof(sockaddr_in6);
    }
    Fd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (family == AF_INET6) {
        const int only = v6only ? 1 : 0;
        ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    }
    // A failed socket() ends here too, since bind rejects descriptor -1. On failure the destructor
    // of `fd` closes the socket.
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd.get(), 16) != 0) return Fd();
    return fd;
}

// Connects from a port the kernel picks. The endpoint keeps its port in host order, hence htons,
// while its address bytes are copied as they are: 16 for IPv6, the first 4 for IPv4.
Fd connectTo(const TcpEndpoint& to) {
    sockaddr_storage a{};
    socklen_t n = 0;
    if (to.ipv6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&a);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(to.port);
        std::memcpy(&in6->sin6_addr, to.address.data(), 16);
        n = sizeof *in6;
    } else {
        auto* in = reinterpret_cast<sockaddr_in*>(&a);
        in->sin_family = AF_INET;
        in->sin_port = htons(to.port);
        std::memcpy(&in->sin_addr, to.address.data(), 4);
        n = sizeof *in;
    }
    Fd fd(::socket(to.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The kernel completes the handshake for a listening socket by itself, so this returns before
    // anyone calls accept.
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), n), 0) << std::strerror(errno);
    return fd;
}

TEST(TcpEndpointTest, ParsesAddressesAndUnmapsV4MappedOnes) {
    struct Case {
        const char* text;
        bool valid;
        bool ipv6;
        bool loopback;
        const char* shown;
    };
    // The v4-mapped row must come out as plain IPv4, with ipv6 false and no brackets in its text.
    // Host names, bracketed addresses and empty text are refused.
    const Case kCases[] = {
        {"127.0.0.1", true, false, true, "127.0.0.1:7878"},
        {"127.1.2.3", true, false, true, "127.1.2.3:7878"},
        {"::1", true, true, true, "[::1]:7878"},
        {"::ffff:127.0.0.1", true, false, true, "127.0.0.1:7878"},
        {"10.0.0.1", true, false, false, "10.0.0.1:7878"},
        {"::2", true, true, false, "[::2]:7878"},
        {"localhost", false, false, false, ""},
        {"[::1]", false, false, false, ""},
        {"", false, false, false, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const std::optional<TcpEndpoint> e = TcpEndpoint::parse(c.text, 7878);
        ASSERT_EQ(e.has_value(), c.valid);
        if (!e) continue;
        EXPECT_EQ(e->ipv6, c.ipv6);
        EXPECT_EQ(e->isLoopback(), c.loopback);
        EXPECT_EQ(e->text(), c.shown);
    }
}

// Both ends of a connection and the listener behind it, all made by this process.
void expectOwnOwnerOfEveryEnd(const char* listenAddress, bool v6only) {
    // GTEST_SKIP and ASSERT return from this helper alone, which is enough because the calling
    // tests do nothing after it.
    Fd listener = listenOn(listenAddress, v6only);
    if (listener.get() < 0) GTEST_SKIP() << "cannot listen on " << listenAddress << " here";
    TcpEndpoint server = localOf(listener.get());
    if (!v6only) server = TcpEndpoint::parse("127.0.0.1", server.port).value();  // reached over IPv4
    Fd client = connectTo(server);
    Fd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_GE(accepted.get(), 0);

    SocketOwnerQuery query;
    // The two ends are the same address pair in opposite order: the client's local address is the
    // accepted socket's peer.
    const SocketOwner ofClient = query.connection(localOf(client.get()), peerOf(client.get()));
    const SocketOwner ofAccepted = query.connection(localOf(accepted.get()), peerOf(accepted.get()));
    const SocketOwner ofListener = query.listener(server);
    for (const SocketOwner* owner : {&ofClient, &ofAccepted, &ofListener}) {
        ASSERT_EQ(owner->outcome, Outcome::owner) << owner->describe();
        EXPECT_EQ(owner->uid, ::geteuid());
    }
}

TEST(SocketOwnerTest, FindsThisProcessAsOwnerOfBothEndsAndTheListenerOverIPv4) {
    expectOwnOwnerOfEveryEnd("127.0.0.1", true);
}

TEST(SocketOwnerTest, FindsThisProcessAsOwnerOfBothEndsAndTheListenerOverIPv6) {
    expectOwnOwnerOfEveryEnd("::1", true);
}

TEST(SocketOwnerTest, FindsTheOwnerOfAnIPv6ListenerReachedOverIPv4ThroughV4MappedAddresses) {
    expectOwnOwnerOfEveryEnd("::ffff:127.0.0.1", false);
}

TEST(SocketOwnerTest, ReportsSocketsThatNoProcessHoldsAsWithoutOwner) {
    Fd listener = listenOn("127.0.0.1");
    ASSERT_GE(listener.get(), 0);
    const TcpEndpoint server = localOf(listener.get());
    SocketOwnerQuery query;

    // Connected but not yet accepted: the kernel has the socket, no process has it yet.
    Fd waiting = connectTo(server);
    // Kept now because the descriptor is closed before the last query needs this address.
    const TcpEndpoint waitingEnd = localOf(waiting.get());
    EXPECT_EQ(query.connection(server, waitingEnd).outcome, Outcome::noOwner);

    // The end that closes first stays behind in FIN_WAIT and then TIME_WAIT, held by nobody.
    Fd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_GE(accepted.get(), 0);
    // The order decides which end lingers. The client closes first, the read of 0 bytes proves its
    // FIN arrived, and the second close then moves the client's end on to TIME_WAIT.
    waiting.reset();
    char byte;
    EXPECT_EQ(::read(accepted.get(), &byte, 1), 0);
    accepted.reset();
    EXPECT_EQ(query.connection(waitingEnd, server).outcome, Outcome::noOwner);
}

TEST(SocketOwnerTest, ReportsAnAddressPairWithoutSocketAsNotFound) {
    Fd listener = listenOn("127.0.0.1");
    ASSERT_GE(listener.get(), 0);
    const TcpEndpoint server = localOf(listener.get());
    SocketOwnerQuery query;
    // Relies on nothing listening on this port and no connection using it.
    const TcpEndpoint nobodyThere = TcpEndpoint::parse("127.0.0.1", 9).value();
    // The kernel would answer with the listener for an unknown peer of its port: that is no answer.
    EXPECT_EQ(query.connection(server, nobodyThere).outcome, Outcome::notFound);
    EXPECT_EQ(query.connection(nobodyThere, server).outcome, Outcome::notFound);
    EXPECT_EQ(query.listener(nobodyThere).outcome, Outcome::notFound);
    // Ends of different families are no connection.
    EXPECT_EQ(query.connection(server, TcpEndpoint::parse("::1", 80).value()).outcome, Outcome::notFound);
    listener.reset();
    // The same address had a listener until the line above, so the query must look at the present
    // state and not at an earlier answer.
    EXPECT_EQ(query.listener(server).outcome, Outcome::notFound);
}

TEST(SocketOwnerTest, FindsAnotherUserAsOwnerOfItsClientAndOfItsListener) {
    if (auto why = OtherUserProcess::unavailable()) GTEST_SKIP() << *why;
    Fd listener = listenOn("127.0.0.1");
    ASSERT_GE(listener.get(), 0);
    const TcpEndpoint server = localOf(listener.get());
    OtherUserProcess other(R"(
import socket, sys, time
c = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
print(s.getsockname()[1], flush=True)
time.sleep(120)
)",
                           {std::to_string(server.port)});
    // The script prints its port after connecting and listening, so once this line arrives both of
    // its sockets exist. Its long sleep then keeps them open during the queries.
    const std::optional<std::string> port = other.readLine();
    ASSERT_TRUE(port) << "the process of nobody did not start";
    Fd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_GE(accepted.get(), 0);

    SocketOwnerQuery query;
    // The peer of our accepted socket is the other process's own end, so it goes first.
    const SocketOwner client = query.connection(peerOf(accepted.get()), server);
    ASSERT_EQ(client.outcome, Outcome::owner) << client.describe();
    EXPECT_EQ(client.uid, OtherUserProcess::kUid);
    const SocketOwner theirListener =
        query.listener(TcpEndpoint::parse("127.0.0.1", static_cast<std::uint16_t>(std::stoi(*port))).value());
    ASSERT_EQ(theirListener.outcome, Outcome::owner) << theirListener.describe();
    EXPECT_EQ(theirListener.uid, OtherUserProcess::kUid);
    // Our own end of the same connection is still ours.
    EXPECT_EQ(query.connection(server, peerOf(accepted.get())).uid, ::geteuid());
}

}  // namespace
}  // namespace quenvar::sockets
