#include "server/LocalServer.h"

#include <pthread.h>

#include <algorithm>
#include <future>

#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

namespace quenvar {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

struct LocalServer::Listener {
    explicit Listener(asio::io_context& io) : acceptor(io), retry(io) {}
    tcp::acceptor acceptor;
    asio::steady_timer retry;  // waits while the connection cap is reached or accept fails
    bool closed = false;       // server queue only
};

// Touched only on the server queue, except while a request is on the main queue (then by nobody).
struct LocalServer::Connection {
    Connection(tcp::socket s, std::shared_ptr<std::atomic<std::size_t>> counter, Clock::duration deadlineAfter)
        : socket(std::move(s)),
          timer(socket.get_executor()),
          deadline(Clock::now() + deadlineAfter),
          openCount(std::move(counter)) {
        ++*openCount;
    }
    ~Connection() { --*openCount; }

    tcp::socket socket;
    asio::steady_timer timer;
    std::string buffer;
    std::string reply;
    Clock::time_point deadline;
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
      service_(std::move(service)),
      version_(std::move(version)),
      openConnections_(std::make_shared<std::atomic<std::size_t>>(0)) {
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
    boundPort_ = listener->acceptor.local_endpoint().port();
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
    if (listener->closed) return;
    if (openConnections_->load() >= limits_.maxOpenConnections) {
        // Leave newcomers in the backlog; look again shortly.
        listener->retry.expires_after(std::chrono::milliseconds(20));
        listener->retry.async_wait([this, listener](std::error_code) { accept(listener); });
        return;
    }
    listener->acceptor.async_accept([this, listener](std::error_code ec, tcp::socket socket) {
        if (listener->closed || ec == asio::error::operation_aborted) return;
        if (ec) {
            // Out of descriptors and the like: keep the listener and try again a little later.
            listener->retry.expires_after(std::chrono::milliseconds(50));
            listener->retry.async_wait([this, listener](std::error_code) { accept(listener); });
            return;
        }
        auto connection = std::make_shared<Connection>(std::move(socket), openConnections_, limits_.requestDeadline);
        readMore(std::move(connection));
        accept(listener);
    });
}

void LocalServer::armReadTimer(const std::shared_ptr<Connection>& connection) {
    connection->timer.expires_at(std::min(Clock::now() + limits_.idleReadTimeout, connection->deadline));
    connection->timer.async_wait([weak = std::weak_ptr<Connection>(connection)](std::error_code ec) {
        if (ec) return;  // re-armed or cancelled
        if (auto c = weak.lock()) {
            std::error_code ignored;
            c->socket.close(ignored);  // the pending read then ends with an error
        }
    });
}

void LocalServer::readMore(std::shared_ptr<Connection> connection) {
    // Never hold more than one byte past the cap: that byte is enough to know the cap was passed.
    const std::size_t have = connection->buffer.size();
    const std::size_t room = std::min(kReadChunkBytes, http::kMaxRequestBytes + 1 - have);
    connection->buffer.resize(have + room);
    armReadTimer(connection);
    connection->socket.async_read_some(
        asio::buffer(connection->buffer.data() + have, room),
        [this, connection, have](std::error_code ec, std::size_t n) mutable {
            connection->buffer.resize(have + n);
            if (connection->buffer.size() > http::kMaxRequestBytes) {
                return;  // the connection goes with this handler: closed without a reply
            }
            if (n > 0) {
                http::ParseResult parsed = http::parseRequest(connection->buffer);
                using Kind = http::ParseResult::Kind;
                if (parsed.kind == Kind::drop) return;
                if (parsed.kind == Kind::refuse) {
                    connection->timer.cancel();
                    // A foreign host or a web page hears the guards' 403 here too, never anything more.
                    const HTTPResponse reply =
                        guard(parsed.request).value_or(HTTPResponse::error(parsed.message, 400));
                    writeReply(connection, http::serializeReply(reply, parsed.request.header("origin")));
                    return;
                }
                if (parsed.kind == Kind::request) {
                    connection->timer.cancel();
                    std::shared_ptr<LocalServer> self = weak_from_this().lock();
                    if (!self) return;  // the application let the server go
                    connection->buffer.clear();
                    connection->buffer.shrink_to_fit();
                    auto pending = std::make_shared<PendingRequest>(
                        PendingRequest{std::move(self), std::move(connection), std::move(parsed.request)});
                    main_.post([pending] {
                        const HTTPResponse response = pending->server->route(pending->request);
                        pending->server->send(response, std::move(pending->connection),
                                              pending->request.header("origin"));
                    });
                    return;
                }
            }
            if (ec) return;  // peer finished or failed before a complete request: no reply
            readMore(connection);
        });
}

void LocalServer::send(const HTTPResponse& response, std::shared_ptr<Connection> connection,
                       const std::string* origin) {
    std::string message = http::serializeReply(response, origin);
    asio::post(io_, [this, connection = std::move(connection), message = std::move(message)]() mutable {
        writeReply(std::move(connection), std::move(message));
    });
}

void LocalServer::writeReply(std::shared_ptr<Connection> connection, std::string message) {
    connection->reply = std::move(message);
    connection->timer.expires_after(limits_.writeTimeout);
    connection->timer.async_wait([weak = std::weak_ptr<Connection>(connection)](std::error_code ec) {
        if (ec) return;
        if (auto c = weak.lock()) {
            std::error_code ignored;
            c->socket.close(ignored);
        }
    });
    asio::async_write(connection->socket, asio::buffer(connection->reply),
                      [this, connection](std::error_code ec, std::size_t) {
                          connection->timer.cancel();
                          connection->reply.clear();
                          if (ec) return;  // send errors are ignored; the connection goes
                          linger(connection);
                      });
}

void LocalServer::linger(std::shared_ptr<Connection> connection) {
    std::error_code ignored;
    connection->socket.shutdown(tcp::socket::shutdown_send, ignored);
    connection->timer.expires_after(limits_.lingerTimeout);
    connection->timer.async_wait([weak = std::weak_ptr<Connection>(connection)](std::error_code ec) {
        if (ec) return;
        if (auto c = weak.lock()) {
            std::error_code ignoredClose;
            c->socket.close(ignoredClose);
        }
    });
    connection->buffer.resize(4096);
    drain(std::move(connection));
}

void LocalServer::drain(std::shared_ptr<Connection> connection) {
    connection->socket.async_read_some(asio::buffer(connection->buffer),
                                       [this, connection](std::error_code ec, std::size_t) {
                                           if (ec) {
                                               connection->timer.cancel();
                                               return;  // peer closed (or the linger time ran out)
                                           }
                                           drain(connection);
                                       });
}

}  // namespace quenvar
