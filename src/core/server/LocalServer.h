#pragma once
// The loopback HTTP server of the local API: the transport. Its listener and connection reads run
// on one serial server queue (a thread of its own); every complete request is handed to the main
// queue, where the router, the registry, the hosting service and the vault store run in arrival
// order, and the reply is written (only a reply the peer does not take at once goes back to the
// server queue). Slow work a route asks for (sealing a share: a key derivation) runs on a few
// worker threads beside the main queue, on copies of what it needs, and its reply is finished back
// on the main queue. One request per connection; the reply closes it. Only the processes of the
// user running the server are heard: a connection whose peer socket belongs to anyone else, or
// whose owner the kernel cannot name, is closed as it is accepted, before a byte of it is read.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include "platform/SocketOwner.h"
#include "server/ClientRegistry.h"
#include "server/HttpParser.h"
#include "server/HttpRequest.h"
#include "server/HttpResponse.h"
#include "server/MainQueue.h"
#include "server/Router.h"
#include "server/VaultService.h"

namespace quenvar {

class LocalServer : public std::enable_shared_from_this<LocalServer> {
public:
    /// Worker threads for slow work: enough that a burst of shares does not queue long, few
    /// enough that it cannot take the machine.
    static constexpr std::size_t kSlowWorkThreads = 4;
    /// One receive takes at most this many bytes.
    static constexpr std::size_t kReadChunkBytes = 65'536;
    /// Time and connection limits, so that a local process cannot hold the server's sockets and
    /// buffers. The defaults are the product's; tests shorten them.
    struct Limits {
        /// The head of the request must be complete within this time of the connection being
        /// accepted, however the bytes trickle in. Real clients send their head in one write.
        std::chrono::milliseconds headDeadline{5'000};
        /// A connection that sends nothing for this long is closed without a reply.
        std::chrono::milliseconds idleReadTimeout{5'000};
        /// The whole request must arrive within this time, however slowly it trickles in.
        std::chrono::milliseconds requestDeadline{30'000};
        /// A reply the peer does not take within this time is abandoned.
        std::chrono::milliseconds writeTimeout{30'000};
        /// After the reply, unread request bytes are drained for at most this long before closing,
        /// so that the peer reads the reply instead of a reset.
        std::chrono::milliseconds lingerTimeout{1'000};
        /// Connections open at once. At the cap a newcomer is admitted by closing the connection
        /// that has waited longest for its request to arrive; only while every open connection is
        /// being answered do newcomers wait in the kernel's backlog.
        std::size_t maxOpenConnections = 128;
    };
    /// A stopped server over `registry` (which it owns) and the weakly held service. `main` must
    /// outlive the server.
    static std::shared_ptr<LocalServer> create(MainQueue& main, std::uint16_t port,
                                               std::unique_ptr<ClientRegistry> registry,
                                               std::weak_ptr<VaultService> service, std::string version);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    /// Listens on 127.0.0.1:`port` (address reuse on). Throws std::system_error when the address
    /// cannot be bound (nothing changes then); a server already listening stays as it is.
    void start();
    /// Closes the listener (the port is free when it returns); connections in progress are not touched.
    void stop();
    /// Stops the server queue for good (connections are dropped, nothing more reaches the main
    /// queue); after it the main queue may go first. Also done by the destructor.
    void shutdown();
    /// Replaces the limits; call before start().
    void setLimits(const Limits& limits) { limits_ = limits; }
    const Limits& limits() const { return limits_; }
    /// Distinct refusal reasons reported to the observer; later new ones are refused unreported.
    static constexpr std::size_t kMaxReportedRefusals = 32;
    /// Called on the main queue the first time a connection is refused for a reason (its peer is
    /// another user's, or its owner could not be found: `owner` says which); never again for the
    /// same reason. Set before start().
    void onRefusedConnection(std::function<void(const sockets::SocketOwner&)> observer) {
        refusalObserver_ = std::move(observer);
    }
    bool isRunning() const { return running_.load(); }

    /// The configured port.
    std::uint16_t port() const { return port_; }
    /// The port actually listened on (the free one picked for port 0); 0 before start().
    std::uint16_t boundPort() const { return boundPort_.load(); }
    const std::string& version() const { return router_.version(); }
    ClientRegistry& registry() { return *registry_; }
    /// Open connections right now (any thread).
    std::size_t openConnections() const { return openConnections_->load(); }
    /// Requests handed to the main queue and not yet answered (any thread).
    std::size_t requestsInFlight() const { return requestsInFlight_.load(); }

    /// The complete request in `bytes`, or none while incomplete or unreadable.
    static std::optional<HTTPRequest> parse(std::string_view bytes) { return http::parse(bytes); }
    /// True without Origin or for a browser extension's.
    static bool allowedOrigin(const std::string* origin) { return http::allowedOrigin(origin); }
    /// The router every complete request goes to; mount endpoints on it before start().
    Router& router() { return router_; }
    /// The reply to one request, from the router; runs on the main queue; never throws.
    HTTPResponse route(const HTTPRequest& request) { return router_.route(request); }

private:
    struct Connection;
    struct Listener;
    struct PendingRequest;

    LocalServer(MainQueue& main, std::uint16_t port, std::unique_ptr<ClientRegistry> registry,
                std::weak_ptr<VaultService> service, std::string version);

    void accept(std::shared_ptr<Listener> listener);
    bool peerIsOwnUser(const Listener& listener, const sockaddr_storage& peer, socklen_t length);
    void admit(int fd);
    void readAvailable(std::shared_ptr<Connection> connection);
    void stopReading(const std::shared_ptr<Connection>& connection);
    void closeWhileReading(const std::shared_ptr<Connection>& connection);
    void armSweep();
    void sweep();
    void dispatch(std::shared_ptr<Connection> connection, HTTPRequest request);
    static void finishRequest(std::shared_ptr<PendingRequest> pending, const HTTPResponse& response);
    void runSlowWork(std::function<void()> task);
    void send(const HTTPResponse& response, std::shared_ptr<Connection> connection, const std::string* origin);
    void writeReply(std::shared_ptr<Connection> connection, std::string message, std::size_t alreadySent);
    void afterReply(std::shared_ptr<Connection> connection);
    void linger(std::shared_ptr<Connection> connection);
    void drain(std::shared_ptr<Connection> connection);
    void releaseMemorySoon();

    // Declared first so that it is destroyed last: every socket and timer below belongs to it.
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    MainQueue& main_;
    const std::uint16_t port_;
    std::unique_ptr<ClientRegistry> registry_;
    Router router_;
    Limits limits_;
    std::shared_ptr<Listener> listener_;  // touched on the thread that calls start/stop
    std::atomic<bool> running_{false};
    bool shutDown_ = false;  // touched on the thread that calls start/stop/shutdown
    std::atomic<std::uint16_t> boundPort_{0};
    std::shared_ptr<std::atomic<std::size_t>> openConnections_;
    std::atomic<std::size_t> requestsInFlight_{0};
    // Server queue only: the connections still waiting for their request, oldest first; the timer
    // that closes those past their deadlines; the one buffer every receive lands in; the timer
    // that hands freed memory back to the system after big requests.
    std::list<std::shared_ptr<Connection>> reading_;
    asio::steady_timer sweepTimer_;
    bool sweepArmed_ = false;
    std::vector<char> readBuffer_;
    asio::steady_timer trimTimer_;
    bool trimPending_ = false;
    // Server queue only: who owns each peer's socket, and the refusal reasons already reported.
    sockets::SocketOwnerQuery owners_;
    std::set<std::string> reportedRefusals_;
    const std::uint32_t ownUid_;
    std::function<void(const sockets::SocketOwner&)> refusalObserver_;
    asio::thread_pool slowWork_;
    std::mutex slowWorkMutex_;
    bool slowWorkClosed_ = false;  // under slowWorkMutex_
    std::thread thread_;
};

}  // namespace quenvar
