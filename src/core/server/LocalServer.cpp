#include "server/LocalServer.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <future>

#include <asio/post.hpp>
#include <asio/write.hpp>

#include "platform/Memory.h"

namespace quenvar {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Receives one connection makes in a row, and connections accepted in a row, before the others
// get a turn.
constexpr int kReadsPerTurn = 4;
constexpr int kAcceptsPerTurn = 16;
// A request or connection that held at least this much makes the server hand freed memory back to
// the system shortly after: the allocator would otherwise keep the pages of a burst of big
// requests for good.
constexpr std::size_t kReturnMemoryAfterBytes = 1 << 20;
constexpr std::chrono::milliseconds kReturnMemoryDelay{200};

}  // namespace

struct LocalServer::Listener {
    explicit Listener(asio::io_context& io) : acceptor(io), retry(io) {}
    tcp::acceptor acceptor;
    sockets::TcpEndpoint local;  // the address every accepted connection's peer connected to
    asio::steady_timer retry;  // waits while every open connection is being answered, or accept fails
    bool closed = false;       // server queue only
};

// Touched by one thread at a time: the server queue while reading and lingering, the main queue
// while its request is routed and answered (then nobody else holds it).
//
// Most requests are in the socket when it is accepted and their reply fits the send buffer, so the
// descriptor is read, written and closed directly; only a connection that has to wait (for bytes
// from the peer, or for the peer to take the reply) is registered with the server queue's reactor.
struct LocalServer::Connection {
    Connection(asio::io_context& io, int descriptor, std::shared_ptr<std::atomic<std::size_t>> counter)
        : fd(descriptor), socket(io), timer(io), openCount(std::move(counter)) {
        ++*openCount;
    }
    ~Connection() { close(); }

    /// Closes the descriptor once; pending waits end with operation_aborted.
    void close() {
        if (!open) return;
        open = false;
        if (socket.is_open()) {
            std::error_code ignored;
            socket.close(ignored);
        } else {
            ::close(fd);
        }
        --*openCount;
    }

    /// Hands the descriptor to `socket` so that it can wait; false when that fails (then close it).
    /// Server queue only.
    bool registerForWaits() {
        if (socket.is_open()) return true;
        std::error_code ec;
        socket.assign(tcp::v4(), fd, ec);
        if (!ec) socket.non_blocking(true, ec);  // accepted non-blocking; asio is told so
        return !ec;
    }

    int fd;
    tcp::socket socket;        // opened only by registerForWaits()
    asio::steady_timer timer;  // the write and linger phases only
    http::RequestParser parser;
    Clock::time_point openedAt;
    Clock::time_point lastReadAt;
    bool open = true;
    bool reading = false;
    std::list<std::shared_ptr<Connection>>::iterator slot;  // in reading_ while `reading`
    std::string reply;
    std::shared_ptr<std::atomic<std::size_t>> openCount;
};

// Handed to the main queue. Members go in reverse order, so the connection (whose socket belongs to
// the server's io_context) always goes before the server that owns that io_context.
struct LocalServer::PendingRequest {
    std::shared_ptr<LocalServer> server;
    std::shared_ptr<Connection> connection;
    HTTPRequest request;
};

std::shared_ptr<LocalServer> LocalServer::create(MainQueue& main, std::uint16_t port,
                                                 std::unique_ptr<ClientRegistry> registry,
                                                 std::weak_ptr<VaultService> service, std::string version) {
    return std::shared_ptr<LocalServer>(
        new LocalServer(main, port, std::move(registry), std::move(service), std::move(version)));
}

LocalServer::LocalServer(MainQueue& main, std::uint16_t port, std::unique_ptr<ClientRegistry> registry,
                         std::weak_ptr<VaultService> service, std::string version)
    : work_(asio::make_work_guard(io_)),
      main_(main),
      port_(port),
      registry_(std::move(registry)),
      router_(*registry_, std::move(service), std::move(version)),
      openConnections_(std::make_shared<std::atomic<std::size_t>>(0)),
      sweepTimer_(io_),
      readBuffer_(kReadChunkBytes),
      trimTimer_(io_),
      ownUid_(::geteuid()),
      slowWork_(kSlowWorkThreads) {
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "quenvar.server");
        io_.run();
    });
}

LocalServer::~LocalServer() {
    shutdown();
}

void LocalServer::shutdown() {
    if (shutDown_) return;
    stop();
    shutDown_ = true;
    work_.reset();
    io_.stop();
    if (thread_.joinable()) thread_.join();
    {
        std::lock_guard lock(slowWorkMutex_);
        slowWorkClosed_ = true;
    }
    slowWork_.join();  // slow work under way finishes; its replies wait on the main queue
}

void LocalServer::start() {
    if (shutDown_) throw std::logic_error("the server was shut down");
    if (listener_) return;  // already listening: a second start changes nothing
    auto listener = std::make_shared<Listener>(io_);
    // Bound before any handler runs, so the server queue sees a finished acceptor.
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port_);
    listener->acceptor.open(endpoint.protocol());
    listener->acceptor.set_option(tcp::acceptor::reuse_address(true));
    listener->acceptor.bind(endpoint);
    listener->acceptor.listen(asio::socket_base::max_listen_connections);
    listener->acceptor.non_blocking(true);  // accepted in batches until the backlog is empty
    boundPort_ = listener->acceptor.local_endpoint().port();
    listener->local = *sockets::TcpEndpoint::parse("127.0.0.1", boundPort_);
    listener_ = listener;
    running_ = true;
    asio::post(io_, [this, listener] { accept(listener); });
}

void LocalServer::stop() {
    running_ = false;
    if (!listener_) return;
    // The acceptor belongs to the server queue: close it there, and wait, so that the port is free
    // again when stop() returns (a start() right after can bind it).
    auto close = [](const std::shared_ptr<Listener>& listener) {
        listener->closed = true;
        std::error_code ignored;
        listener->retry.cancel();
        listener->acceptor.close(ignored);
    };
    std::shared_ptr<Listener> listener = std::move(listener_);
    if (io_.get_executor().running_in_this_thread()) {
        close(listener);
        return;
    }
    std::promise<void> closed;
    auto done = closed.get_future();
    asio::post(io_, [&close, &closed, listener] {
        close(listener);
        closed.set_value();
    });
    done.wait();
}

void LocalServer::accept(std::shared_ptr<Listener> listener) {
    for (int turn = 0; turn < kAcceptsPerTurn; ++turn) {
        if (listener->closed) return;
        if (openConnections_->load() >= limits_.maxOpenConnections && reading_.empty()) {
            // Every open connection is being answered: leave newcomers in the backlog; look again shortly.
            listener->retry.expires_after(std::chrono::milliseconds(20));
            listener->retry.async_wait([this, listener](std::error_code) { accept(listener); });
            return;
        }
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        const int fd = ::accept4(listener->acceptor.native_handle(), reinterpret_cast<sockaddr*>(&peer), &peerLength,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The backlog is empty; the wait ends with the next connection.
                listener->acceptor.async_wait(tcp::acceptor::wait_read, [this, listener](std::error_code ec) {
                    if (listener->closed || ec == asio::error::operation_aborted) return;
                    accept(listener);
                });
                return;
            }
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
            // Out of descriptors and the like: keep the listener and try again a little later.
            listener->retry.expires_after(std::chrono::milliseconds(50));
            listener->retry.async_wait([this, listener](std::error_code) { accept(listener); });
            return;
        }
        if (!peerIsOwnUser(*listener, peer, peerLength)) {
            ::close(fd);  // nothing read, nothing answered
            continue;
        }
        admit(fd);
    }
    // More may be waiting; the connections already admitted get their turn first.
    asio::post(io_, [this, listener] { accept(listener); });
}

bool LocalServer::peerIsOwnUser(const Listener& listener, const sockaddr_storage& peer, socklen_t length) {
    // Loopback is open to every account of the machine; the vault is its user's alone. The peer's
    // socket is the one whose own end is the peer's address and whose remote end is ours.
    const std::optional<sockets::TcpEndpoint> remote =
        sockets::TcpEndpoint::fromSockaddr(reinterpret_cast<const sockaddr*>(&peer), length);
    sockets::SocketOwner owner = remote ? owners_.connection(*remote, listener.local)
                                        : sockets::SocketOwner{sockets::SocketOwner::Outcome::notFound, 0, {}};
    if (owner.found() && owner.uid == ownUid_) return true;
    // Told once per reason, not once per connection: a refused peer that keeps trying must not
    // flood the host's log.
    if (refusalObserver_ && reportedRefusals_.size() < kMaxReportedRefusals &&
        reportedRefusals_.insert(owner.describe()).second) {
        main_.post([weak = weak_from_this(), owner = std::move(owner)] {
            if (auto self = weak.lock(); self && self->refusalObserver_) self->refusalObserver_(owner);
        });
    }
    return false;
}

void LocalServer::admit(int fd) {
    if (openConnections_->load() >= limits_.maxOpenConnections && !reading_.empty()) {
        // Slow or silent connections must not lock everyone else out: the one that has waited
        // longest for its request goes, so a newcomer is always heard.
        closeWhileReading(std::shared_ptr<Connection>(reading_.front()));
    }
    auto connection = std::make_shared<Connection>(io_, fd, openConnections_);
    connection->openedAt = connection->lastReadAt = Clock::now();
    connection->reading = true;
    connection->slot = reading_.insert(reading_.end(), connection);
    armSweep();
    readAvailable(std::move(connection));
}

void LocalServer::stopReading(const std::shared_ptr<Connection>& connection) {
    if (!connection->reading) return;
    connection->reading = false;
    reading_.erase(connection->slot);
    if (connection->parser.received() >= kReturnMemoryAfterBytes) releaseMemorySoon();
}

void LocalServer::closeWhileReading(const std::shared_ptr<Connection>& connection) {
    stopReading(connection);
    connection->close();
}

void LocalServer::readAvailable(std::shared_ptr<Connection> connection) {
    for (int turn = 0; turn < kReadsPerTurn; ++turn) {
        if (!connection->open) return;
        // Never take more than one byte past the cap: that byte is enough to know the cap was passed.
        const std::size_t room = std::min(kReadChunkBytes, http::kMaxRequestBytes + 1 - connection->parser.received());
        const ssize_t got = ::recv(connection->fd, readBuffer_.data(), room, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!connection->registerForWaits()) return closeWhileReading(connection);
            connection->socket.async_wait(tcp::socket::wait_read, [this, connection](std::error_code waitError) {
                if (!connection->open) return;  // closed meanwhile (deadline, cap, shutdown)
                if (waitError) return closeWhileReading(connection);
                readAvailable(connection);
            });
            return;
        }
        if (got <= 0) return closeWhileReading(connection);  // peer finished or failed first: no reply
        const auto n = static_cast<std::size_t>(got);
        connection->lastReadAt = Clock::now();
        http::ParseResult parsed = connection->parser.feed(std::string_view(readBuffer_.data(), n));
        // The read buffer stays while the server runs: a secret in a request body must not.
        memory::wipe(readBuffer_.data(), n);
        using Kind = http::ParseResult::Kind;
        switch (parsed.kind) {
            case Kind::incomplete:
                continue;
            case Kind::drop:
                return closeWhileReading(connection);
            case Kind::refuse: {
                stopReading(connection);
                // A foreign host or a web page hears the guards' 403 here too, never anything more.
                const HTTPResponse reply =
                    Router::guard(parsed.request).value_or(HTTPResponse::error(parsed.message, 400));
                return writeReply(connection, http::serializeReply(reply, parsed.request.header("origin")), 0);
            }
            case Kind::request:
                stopReading(connection);
                return dispatch(std::move(connection), std::move(parsed.request));
        }
    }
    // A fast sender has had its turn; the others come first.
    asio::post(io_, [this, connection] { readAvailable(connection); });
}

void LocalServer::armSweep() {
    if (sweepArmed_ || reading_.empty()) return;
    sweepArmed_ = true;
    // A tenth of the shortest limit: deadlines are kept to about that, at a handful of wake-ups a
    // second while anyone is connected and none while nobody is.
    const auto shortest = std::min({limits_.headDeadline, limits_.idleReadTimeout, limits_.requestDeadline});
    const auto interval = std::clamp<std::chrono::milliseconds>(shortest / 10, std::chrono::milliseconds(10),
                                                                std::chrono::milliseconds(250));
    sweepTimer_.expires_after(interval);
    sweepTimer_.async_wait([this](std::error_code ec) {
        sweepArmed_ = false;
        if (ec) return;
        sweep();
        armSweep();
    });
}

void LocalServer::sweep() {
    const auto now = Clock::now();
    for (auto it = reading_.begin(); it != reading_.end();) {
        std::shared_ptr<Connection> connection = *it++;  // a copy: closing takes it out of the list
        const bool late = (!connection->parser.headParsed() && now - connection->openedAt >= limits_.headDeadline) ||
                          now - connection->openedAt >= limits_.requestDeadline ||
                          now - connection->lastReadAt >= limits_.idleReadTimeout;
        if (late) closeWhileReading(connection);
    }
}

void LocalServer::dispatch(std::shared_ptr<Connection> connection, HTTPRequest request) {
    std::shared_ptr<LocalServer> self = weak_from_this().lock();
    if (!self) return;  // the application let the server go
    auto pending = std::make_shared<PendingRequest>(
        PendingRequest{std::move(self), std::move(connection), std::move(request)});
    // Moved, not copied: a copy left here could hold the last reference to the server once the
    // main queue has answered, and the server thread cannot join itself in the destructor.
    ++requestsInFlight_;
    main_.post([pending = std::move(pending)]() mutable {
        LocalServer& server = *pending->server;
        Eventually<HTTPResponse> reply = server.router_.answer(pending->request);
        if (reply.ready()) return finishRequest(std::move(pending), std::move(reply).get());
        // Slow work (a key derivation) goes to the workers, so that other requests are answered
        // meanwhile; it holds copies of what it needs, and the reply is finished back here. A copy
        // of `pending` stays in this task, so that dropping the work cannot end the server here.
        server.runSlowWork([pending, work = std::move(reply).takeWork()]() mutable {
            Eventually<HTTPResponse>::Finish finish = work();
            MainQueue& main = pending->server->main_;
            // Moved on: a worker must never hold the last reference to the server, whose
            // destructor joins the workers.
            main.post([pending = std::move(pending), finish = std::move(finish)]() mutable {
                finishRequest(std::move(pending), finish());
            });
        });
    });
}

void LocalServer::finishRequest(std::shared_ptr<PendingRequest> pending, const HTTPResponse& response) {
    LocalServer& server = *pending->server;
    const bool big = pending->request.body.size() >= kReturnMemoryAfterBytes;
    server.send(response, std::move(pending->connection), pending->request.header("origin"));
    --server.requestsInFlight_;
    if (big) {
        pending->request = {};
        asio::post(server.io_, [&server] { server.releaseMemorySoon(); });
    }
}

void LocalServer::runSlowWork(std::function<void()> task) {
    std::lock_guard lock(slowWorkMutex_);
    // After shutdown nobody runs it; dropped here, the request goes unanswered.
    if (!slowWorkClosed_) asio::post(slowWork_, std::move(task));
}

void LocalServer::send(const HTTPResponse& response, std::shared_ptr<Connection> connection,
                       const std::string* origin) {
    std::string message = http::serializeReply(response, origin);
    // Written at once from here: nobody else touches the connection while its request is routed,
    // and a reply of a few hundred bytes fits the socket's send buffer whole. Only what the peer
    // does not take now waits for it on the server queue.
    ssize_t sent = ::send(connection->fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent == static_cast<ssize_t>(message.size())) return afterReply(std::move(connection));
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return connection->close();  // send errors are ignored; the connection goes
    }
    asio::post(io_, [this, connection = std::move(connection), message = std::move(message),
                     done = static_cast<std::size_t>(std::max<ssize_t>(sent, 0))]() mutable {
        writeReply(std::move(connection), std::move(message), done);
    });
}

void LocalServer::writeReply(std::shared_ptr<Connection> connection, std::string message, std::size_t alreadySent) {
    if (!connection->registerForWaits()) return connection->close();
    connection->reply = std::move(message);
    connection->timer.expires_after(limits_.writeTimeout);
    connection->timer.async_wait([weak = std::weak_ptr<Connection>(connection)](std::error_code ec) {
        if (ec) return;
        if (auto c = weak.lock()) c->close();
    });
    asio::async_write(connection->socket, asio::buffer(connection->reply) + alreadySent,
                      [this, connection](std::error_code ec, std::size_t) {
                          connection->timer.cancel();
                          connection->reply.clear();
                          connection->reply.shrink_to_fit();
                          if (ec) return connection->close();  // send errors are ignored
                          afterReply(connection);
                      });
}

void LocalServer::afterReply(std::shared_ptr<Connection> connection) {
    // Closing with unread bytes makes the kernel send a reset, which may destroy the reply before
    // the peer reads it. Nothing unread (the usual case) closes at once.
    char probe[1];
    if (::recv(connection->fd, probe, sizeof probe, MSG_DONTWAIT | MSG_PEEK) > 0) {
        asio::post(io_, [this, connection = std::move(connection)]() mutable { linger(std::move(connection)); });
        return;
    }
    connection->close();
}

void LocalServer::linger(std::shared_ptr<Connection> connection) {
    if (!connection->registerForWaits()) return connection->close();
    ::shutdown(connection->fd, SHUT_WR);
    connection->timer.expires_after(limits_.lingerTimeout);
    connection->timer.async_wait([weak = std::weak_ptr<Connection>(connection)](std::error_code ec) {
        if (ec) return;
        if (auto c = weak.lock()) c->close();
    });
    drain(std::move(connection));
}

void LocalServer::drain(std::shared_ptr<Connection> connection) {
    for (;;) {
        if (!connection->open) return;
        const ssize_t got = ::recv(connection->fd, readBuffer_.data(), readBuffer_.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (got <= 0) {
            connection->timer.cancel();
            return connection->close();  // peer closed
        }
    }
    connection->socket.async_wait(tcp::socket::wait_read, [this, connection](std::error_code ec) {
        if (ec || !connection->open) {
            connection->timer.cancel();
            return connection->close();  // the linger time ran out
        }
        drain(connection);
    });
}

void LocalServer::releaseMemorySoon() {
    if (trimPending_) return;
    trimPending_ = true;
    // Later, and once for a burst: by then the connections that held the memory are gone.
    trimTimer_.expires_after(kReturnMemoryDelay);
    trimTimer_.async_wait([this](std::error_code ec) {
        trimPending_ = false;
        if (ec) return;
#if defined(__GLIBC__)
        ::malloc_trim(0);
#endif
    });
}

}  // namespace quenvar
