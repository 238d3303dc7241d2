#pragma once
// The one HTTP client of the engine (libcurl, set up here and nowhere else): the command-line tool's
// local API client and the breached-password check both go through it. Blocking, one exchange at a
// time per client; a client keeps its connection for the next exchange when the peer allows it.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SocketOwner.h"

namespace quenvar::net {

/// The parts of an absolute http(s) URL that callers check before they send anything.
struct UrlParts {
    std::string scheme;  ///< as written ("HTTP" stays upper-case)
    std::string host;    ///< as written; IPv6 literals keep their brackets
    bool hasQuery = false;
    bool hasFragment = false;
    bool hasCredentials = false;
};

/// The parts of `text` read as an absolute URL, or none when it is not one.
std::optional<UrlParts> splitUrl(std::string_view text);

/// True for 127.0.0.1, localhost and [::1] in any letter case.
bool isLoopbackHost(std::string_view host);

/// A transport failure: nothing (or no complete reply) came back. what() is libcurl's description.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The loopback server reached belongs to another user of the machine, or who owns it could not be
/// told: nothing of the request was sent. what() says so in a sentence for the user.
class ForeignPeerError : public HttpError {
public:
    ForeignPeerError(const sockets::TcpEndpoint& server, sockets::SocketOwner owner);
    const sockets::TcpEndpoint& server() const { return server_; }
    /// The other user's uid, or why no owner was found.
    const sockets::SocketOwner& owner() const { return owner_; }

private:
    sockets::TcpEndpoint server_;
    sockets::SocketOwner owner_;
};

struct HttpExchange {
    std::string method = "GET";
    /// Sent as given: no dot segments are folded, nothing is re-encoded.
    std::string url;
    /// Whole header lines ("Name: value").
    std::vector<std::string> headers;
    std::optional<std::string> body;
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

struct HttpReply {
    long status = 0;
    std::string body;
};

struct HttpClientOptions {
    /// Proxies named by the environment (http_proxy, …) are used only when this is on; a loopback
    /// peer is never reached through one, whatever it says.
    bool environmentProxy = false;
    /// A longer reply body fails the exchange.
    std::size_t maxReplyBytes = 64 * 1024 * 1024;
    std::optional<std::string> userAgent;
    /// Every account of the machine can listen on loopback: with this on, a loopback server is
    /// asked after connecting, before a byte is sent, whether it runs as this process's user; one
    /// that does not (or whose owner cannot be told) fails the exchange with ForeignPeerError.
    bool loopbackPeerMustBeOwnUser = false;
};

/// One libcurl handle. Only http and https, no redirects, no proxy for loopback peers, TLS peers
/// verified, no `Expect: 100-continue` wait before a body.
class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Runs one exchange and returns whatever reply arrived, whatever its status. Throws HttpError
    /// when none did (refused, timed out, reply too large, bad URL, any transport failure).
    HttpReply send(const HttpExchange& exchange);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quenvar::net
