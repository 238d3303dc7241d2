#include "net/HttpClient.h"

#include <unistd.h>

#include <mutex>

#include <curl/curl.h>

namespace quenvar::net {
namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

std::optional<std::string> urlPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
}

// curl_global_init is not safe to race with itself; the engine calls it once, lazily, so that a
// program that never sends anything never pays for it.
bool curlReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

struct Sink {
    std::string* body;
    std::size_t limit;
    bool overflowed = false;
};

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto* sink = static_cast<Sink*>(userdata);
    const std::size_t n = size * count;
    // Returning short makes curl abort the transfer (CURLE_WRITE_ERROR).
    if (sink->body->size() + n > sink->limit) {
        sink->overflowed = true;
        return 0;
    }
    sink->body->append(data, n);
    return n;
}

// The request target of an absolute URL: everything from the first "/" or "?" after the authority,
// "/" when there is none. Sent as it stands: libcurl would otherwise re-encode non-ASCII bytes of the
// path and fold dot segments.
std::string requestTarget(std::string_view url) {
    const std::size_t scheme = url.find("://");
    const std::size_t authority = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t end = url.find_first_of("/?#", authority);
    if (end == std::string_view::npos || url[end] == '#') return "/";
    std::string target(url.substr(end, url.find('#', end) - end));
    if (target.front() == '?') target.insert(0, "/");
    return target;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string foreignPeerMessage(const sockets::TcpEndpoint& server, const sockets::SocketOwner& owner) {
    if (owner.found())
        return "The server at " + server.text() + " belongs to another user (uid " + std::to_string(owner.uid) +
               "); Quenvar isn't running for you.";
    return "Could not tell which user the server at " + server.text() + " belongs to (" + owner.describe() +
           "), so nothing was sent to it.";
}

struct PeerCheck {
    bool loopbackUrl = false;
    // Set only when the check refused the peer.
    std::optional<sockets::TcpEndpoint> server;
    sockets::SocketOwner refusal;
};

// Runs once the connection stands and before the request goes out. The server's side of our
// connection is the socket whose own end is the address we reached and whose peer is our address;
// while the server has not accepted it yet no process holds it, and the listener it waits in
// decides.
int checkPeerBeforeSending(void* data, char* serverIp, char* localIp, int serverPort, int localPort) {
    auto* check = static_cast<PeerCheck*>(data);
    const auto server = sockets::TcpEndpoint::parse(serverIp ? serverIp : "", static_cast<std::uint16_t>(serverPort));
    const auto local = sockets::TcpEndpoint::parse(localIp ? localIp : "", static_cast<std::uint16_t>(localPort));
    if (server && local && !server->isLoopback() && !check->loopbackUrl) return CURL_PREREQFUNC_OK;
    sockets::SocketOwner owner{sockets::SocketOwner::Outcome::kernelUnanswered, 0, "unreadable connection address"};
    if (server && local) {
        sockets::SocketOwnerQuery query;
        owner = query.connection(*server, *local);
        if (owner.outcome == sockets::SocketOwner::Outcome::noOwner) owner = query.listener(*server);
        if (owner.found() && owner.uid == ::geteuid()) return CURL_PREREQFUNC_OK;
    }
    check->server = server.value_or(sockets::TcpEndpoint{});
    check->refusal = std::move(owner);
    return CURL_PREREQFUNC_ABORT;
}

}  // namespace

ForeignPeerError::ForeignPeerError(const sockets::TcpEndpoint& server, sockets::SocketOwner owner)
    : HttpError(foreignPeerMessage(server, owner)), server_(server), owner_(std::move(owner)) {}

std::optional<UrlParts> splitUrl(std::string_view text) {
    if (text.empty() || !curlReady()) return std::nullopt;
    UrlHandle url(curl_url());
    const std::string copy(text);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) return std::nullopt;
    std::optional<std::string> scheme = urlPart(url.get(), CURLUPART_SCHEME);
    std::optional<std::string> host = urlPart(url.get(), CURLUPART_HOST);
    if (!scheme || !host) return std::nullopt;
    UrlParts parts;
    parts.scheme = std::move(*scheme);
    parts.host = std::move(*host);
    parts.hasQuery = urlPart(url.get(), CURLUPART_QUERY).has_value();
    parts.hasFragment = urlPart(url.get(), CURLUPART_FRAGMENT).has_value();
    parts.hasCredentials = urlPart(url.get(), CURLUPART_USER).has_value();
    return parts;
}

bool isLoopbackHost(std::string_view host) {
    std::string h;
    for (char c : host) h.push_back(asciiLower(c));
    return h == "127.0.0.1" || h == "localhost" || h == "[::1]";
}

struct HttpClient::Impl {
    HttpClientOptions options;
    CURL* easy = nullptr;
};

HttpClient::HttpClient(HttpClientOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    if (curlReady()) impl_->easy = curl_easy_init();
}

HttpClient::~HttpClient() {
    if (impl_->easy) curl_easy_cleanup(impl_->easy);
}

HttpReply HttpClient::send(const HttpExchange& exchange) {
    CURL* c = impl_->easy;
    if (!c) throw HttpError("could not start the HTTP client");
    // Options of an earlier exchange must not leak into this one; the connection cache survives.
    curl_easy_reset(c);

    const std::optional<UrlParts> url = splitUrl(exchange.url);
    if (!url) throw HttpError("bad URL " + exchange.url);

    HeaderList headers;
    for (const std::string& line : exchange.headers) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown) throw HttpError("out of memory");
        (void)headers.release();
        headers.reset(grown);
    }
    // Without this curl waits up to a second for "100 Continue" before sending a large body.
    if (curl_slist* grown = curl_slist_append(headers.get(), "Expect:")) {
        (void)headers.release();
        headers.reset(grown);
    }

    HttpReply reply;
    Sink sink{&reply.body, impl_->options.maxReplyBytes};
    char errorText[CURL_ERROR_SIZE] = {0};

    const std::string target = requestTarget(exchange.url);
    curl_easy_setopt(c, CURLOPT_URL, exchange.url.c_str());
    // The path goes out exactly as the caller built it ("/../" is not folded away, "Å" not escaped).
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(c, CURLOPT_REQUEST_TARGET, target.c_str());
    // A proxy would carry bearer tokens and passwords off the machine: never for a loopback peer,
    // and for others only where the caller allows the environment's proxy.
    if (!impl_->options.environmentProxy || isLoopbackHost(url->host)) {
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    }
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(exchange.timeout.count()));
    if (impl_->options.userAgent) curl_easy_setopt(c, CURLOPT_USERAGENT, impl_->options.userAgent->c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collectBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    PeerCheck peerCheck;
    if (impl_->options.loopbackPeerMustBeOwnUser) {
        peerCheck.loopbackUrl = isLoopbackHost(url->host);
        curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &checkPeerBeforeSending);
        curl_easy_setopt(c, CURLOPT_PREREQDATA, &peerCheck);
    }

    if (exchange.body) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange.body->size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, exchange.body->data());
        if (exchange.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, exchange.method.c_str());
    } else if (exchange.method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (exchange.method == "POST") {
        // A POST without a body still says so (Content-Length: 0).
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
    } else {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, exchange.method.c_str());
    }

    const CURLcode result = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    if (result != CURLE_OK) {
        if (peerCheck.server) throw ForeignPeerError(*peerCheck.server, std::move(peerCheck.refusal));
        if (sink.overflowed) throw HttpError("reply larger than " + std::to_string(sink.limit) + " bytes");
        throw HttpError(errorText[0] ? errorText : curl_easy_strerror(result));
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

}  // namespace quenvar::net
