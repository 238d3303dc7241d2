// Routing, the guards and authentication, the service routes (status, pairing, whoami, generate,
// unlock request) and the mounted endpoints. The vault and item routes live in VaultRoutes.cpp.

#include <array>
#include <exception>
#include <utility>

#include "crypto/VaultError.h"
#include "server/Router.h"
#include "store/VaultStore.h"
#include "text/Unicode.h"

namespace quenvar {
namespace {

using json::Json;

// Turns one request into one reply by trying stages in a fixed order, the first match answering.
// The host and origin guard comes first, then the routes open to unpaired clients, then the token
// check, then mounted endpoints and the service routes that work on a locked vault, and last the
// vault routes, which need an open store. Pairing state lives in the client registry and the vault
// behind a weakly held service, so a host that has gone reads as a locked vault. Exceptions become
// error replies. Moving a stage changes who can reach it.
constexpr std::string_view kForbiddenHost = "Forbidden host";
constexpr std::string_view kWebPage = "Web pages may not talk to Quenvar.";
constexpr std::string_view kBrowserOff = "Browser connections are turned off in Quenvar → Settings → Browser.";
constexpr std::string_view kIntegrationOff = "This integration is turned off in Quenvar → Settings → Developer.";
constexpr std::string_view kWrongCode =
    "Wrong pairing code. Open Quenvar → Settings → Browser & Agents for the current code.";
constexpr std::string_view kCodePausedBefore = "Too many wrong pairing codes, so Quenvar made a new one. Try again in ";
constexpr std::string_view kCodePausedAfter = " with the code shown in Quenvar → Settings → Browser & Agents.";
constexpr std::string_view kTooManyRequests = "Too many pairing requests are waiting. Try again in a few minutes.";
constexpr std::string_view kDeclined = "The connection was declined in Quenvar.";
constexpr std::string_view kUnknownRequest = "Unknown or expired pairing request. Try again.";
constexpr std::string_view kNotPaired = "Not paired. Pair this client first.";
constexpr std::string_view kUsePost = "Use POST";
constexpr std::string_view kLocked = "The vault is locked. Unlock Quenvar and try again.";
constexpr std::string_view kUnlockToContinue = "Unlock Quenvar to continue.";
constexpr std::string_view kPairPollPrefix = "/v1/pair/";

// The host part of a Host header, lower-cased, without its port.
std::string hostPart(const std::string* header) {
    // A missing header becomes an empty host, which matches no loopback name and is therefore
    // refused.
    const std::string host = header ? text::lowercased(*header) : std::string();
    // An IPv6 literal holds colons of its own, so it is cut after the bracket: "[::1]:8080" gives
    // "[::1]". Without a closing bracket the text stays whole and matches nothing.
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        return close == std::string::npos ? host : host.substr(0, close + 1);
    }
    return host.substr(0, host.find(':'));
}

// Compares whole names. A web page whose own domain resolves to this machine still sends that
// domain in Host, so it fails here although the connection itself is local.
bool isLoopbackName(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// The scheme word is matched in any case, but the token is cut from the untouched header because
// its case matters; 7 is the length of "bearer " with its space. A header without that prefix is
// taken whole as the token. The alternative header counts only when this leaves nothing, as with
// "Bearer " and no more.
std::string bearerToken(const HTTPRequest& request) {
    std::string token;
    if (const std::string* auth = request.header("authorization")) {
        token = text::lowercased(*auth).starts_with("bearer ") ? auth->substr(7) : *auth;
    }
    if (token.empty()) {
        if (const std::string* alt = request.header("x-qvr-token")) token = *alt;
    }
    return token;
}

// Gives null both for an absent member and for one that is not a string, so callers treat a wrong
// type as not sent. The pointer leads into the object, which must outlive it.
const std::string* textMember(const Json& object, const char* key) {
    auto it = object.find(key);
    return (it != object.end() && it->is_string()) ? &it->get_ref<const std::string&>() : nullptr;
}

// 429 while wrong codes have paused pairing by code; says when to come back, in words and in
// Retry-After.
HTTPResponse codePaused(std::chrono::milliseconds left) {
    // Rounds up, so a client that waits as told does not return early: 1 ms left gives 1 second,
    // 1500 ms gives 2.
    const auto seconds = (left.count() + 999) / 1000;
    std::string when;
    // Minutes round up as well: 121 seconds reads "3 minutes", while 119 stays in seconds.
    // Starting at 120 means the minute count is at least 2, so no singular is needed. Retry-After
    // keeps the exact seconds.
    if (seconds >= 120) {
        when = std::to_string((seconds + 59) / 60) + " minutes";
    } else {
        when = std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    }
    HTTPResponse reply = HTTPResponse::error(std::string(kCodePausedBefore) + when + std::string(kCodePausedAfter), 429);
    reply.headers["Retry-After"] = std::to_string(seconds);
    return reply;
}

// Descriptive text for the whoami reply; changing a list here grants or removes nothing. Keep it
// in step with what the routes let that kind of client do.
Json permissions(APIClient::Kind kind) {
    switch (kind) {
        case APIClient::Kind::browserExtension:
            return {"list", "read", "create", "update", "fill"};
        case APIClient::Kind::agent:
            return {"list (agent-visible items only)", "read (agent-visible items only)", "create",
                    "update (agent-visible)", "trash (agent-visible)", "share (agent-visible)", "mcp"};
        case APIClient::Kind::cli:
            return {"list", "read", "create", "update", "trash", "share", "documents", "unlock-request", "mcp"};
    }
    return Json::array();
}

}  // namespace

Router::Router(ClientRegistry& registry, std::weak_ptr<VaultService> service, std::string version)
    : registry_(registry), service_(std::move(service)), version_(std::move(version)) {}

// Mounting a path a second time replaces the earlier endpoint.
void Router::mount(std::string path, std::shared_ptr<Endpoint> endpoint) {
    endpoints_[std::move(path)] = std::move(endpoint);
}

// Callers get an object whatever was sent, so they can look up members without checking the type
// first; a bad body then looks like one with no members.
json::Json Router::jsonBody(const HTTPRequest& request, const json::ParseLimits& limits) {
    if (request.body.empty()) return Json::object();
    auto value = json::tryParse(request.body, limits);
    if (!value || !value->is_object()) return Json::object();
    return std::move(*value);
}

// The nesting handler stands ahead of the general one, which would otherwise be free to turn that
// error into {} too.
json::Json Router::jsonBody(const HTTPRequest& request) {
    if (request.body.empty()) return Json::object();
    try {
        Json value = json::parse(request.body, kBodyLimits);
        return value.is_object() ? std::move(value) : Json::object();
    } catch (const json::NestingError&) {
        // Read as {}, it would create an item from defaults as if that were what was sent.
        throw APIError(400, "The request body is nested more than " + std::to_string(kBodyLimits.maxDepth) +
                                " levels deep.");
    } catch (const json::JsonError&) {
        return Json::object();
    }
}

json::Json Router::whoami(const APIClient& client) {
    auto svc = service_.lock();
    // The store pointer is borrowed from the service, and svc keeps the service alive while the
    // reply is built.
    VaultStore* store = svc ? svc->unlockedStore() : nullptr;
    return {
        {"id", client.id.upper()},
        {"name", client.name},
        {"kind", std::string(rawValue(client.kind))},
        {"pairedAt", formatISO8601(client.createdAt)},
        {"lastUsedAt", client.lastUsedAt ? Json(formatISO8601(*client.lastUsedAt)) : Json(nullptr)},
        {"permissions", permissions(client.kind)},
        {"locked", store == nullptr},
        {"vault", store ? Json(store->name()) : Json(nullptr)},
        {"server", "Quenvar " + version_},
    };
}

std::optional<HTTPResponse> Router::guard(const HTTPRequest& request) {
    if (!isLoopbackName(hostPart(request.header("host")))) return HTTPResponse::error(kForbiddenHost, 403);
    if (!http::allowedOrigin(request.header("origin"))) return HTTPResponse::error(kWebPage, 403);
    return std::nullopt;
}

namespace {

// What a failure of a vault or item route, or of a mounted endpoint's slow work, answers.
HTTPResponse failureReply(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        return HTTPResponse::error(e.what(), e.status());
    } catch (const std::exception& e) {
        return HTTPResponse::error(e.what(), 500);
    } catch (...) {
        return HTTPResponse::error("Internal error", 500);
    }
}

}  // namespace

// The function-level handlers cover what is thrown before a slow reply exists, such as the 400 for
// a deeply nested generate body. Work that fails later has left this frame, which is why the slow
// replies below carry recover() as well.
Eventually<HTTPResponse> Router::answer(const HTTPRequest& request) try {
    if (auto refused = guard(request)) return std::move(*refused);
    if (request.method == "OPTIONS") return HTTPResponse{204, {}, {}};

    // Held for the whole call, because the store pointers taken below belong to the service.
    const std::shared_ptr<VaultService> svc = service_.lock();
    const std::string& method = request.method;
    const std::string& path = request.path;

    if (method == "GET" && path == "/v1/status") {
        VaultStore* store = svc ? svc->unlockedStore() : nullptr;
        Json autofill = Json::object();
        if (svc) {
            if (auto settings = svc->autofillSettings()) {
                for (const auto& [key, on] : *settings) autofill[key] = on;
            }
        }
        return HTTPResponse::json({{"app", "Quenvar"},
                                   {"version", version_},
                                   {"locked", store == nullptr},
                                   {"vault", store ? Json(store->name()) : Json(nullptr)},
                                   {"autofill", autofill}});
    }

    if (method == "POST" && path == "/v1/pair") {
        // Read before anyone is authenticated: small and shallow only.
        const Json body = jsonBody(request, kUnauthenticatedBodyLimits);
        // An absent or unknown kind falls back to agent, so a misspelt kind still pairs, but as an
        // agent.
        APIClient::Kind kind = APIClient::Kind::agent;
        if (const std::string* raw = textMember(body, "kind")) kind = apiClientKindFromRaw(*raw).value_or(kind);
        // Checked before either way of pairing, so a kind that is switched off can neither use a
        // code nor queue a request.
        if (svc && !svc->isEnabled(kind)) {
            return HTTPResponse::error(kind == APIClient::Kind::browserExtension ? kBrowserOff : kIntegrationOff, 403);
        }
        const std::string* givenName = textMember(body, "name");
        const std::string name = givenName ? *givenName : std::string(rawValue(kind));
        const std::string* code = textMember(body, "code");
        // An empty code counts as none and leads to the approval path below.
        if (code && !code->empty()) {
            // Refused before the code is looked at, so a pause costs a guesser its guesses.
            if (auto left = registry_.codePauseRemaining()) return codePaused(*left);
            auto token = registry_.pair(*code, name, kind);
            if (!token) return HTTPResponse::error(kWrongCode, 401);
            record(name, "paired", std::string(rawValue(kind)));
            return HTTPResponse::json({{"token", *token}});
        }
        // No value means the registry took no further request. The service is told after the
        // registry has accepted, since the application later answers through that entry. The
        // client then polls with the returned id.
        auto pending = registry_.request(name, kind);
        if (!pending) return HTTPResponse::error(kTooManyRequests, 429);
        if (svc) svc->pairingRequested(*pending);
        return HTTPResponse::json({{"requestId", pending->id.upper()}, {"status", "pending"}}, 202);
    }

    if (method == "GET" && path.starts_with(kPairPollPrefix)) {
        // An id that does not parse is not answered here: it falls through to authentication, so
        // an unpaired caller sees 401 rather than 404.
        if (auto id = Uuid::parse(std::string_view(path).substr(kPairPollPrefix.size()))) {
            auto status = registry_.poll(*id);
            if (!status) return HTTPResponse::error(kUnknownRequest, 404);
            switch (status->kind) {
                case PairRequest::Status::Kind::approved:
                    return HTTPResponse::json({{"status", "approved"}, {"token", status->token}});
                case PairRequest::Status::Kind::pending:
                    return HTTPResponse::json({{"status", "pending"}}, 202);
                case PairRequest::Status::Kind::denied:
                    return HTTPResponse::error(kDeclined, 403);
            }
        }
    }

    // From here on a paired client is known; anything placed above this line is open to callers
    // without a token.
    const std::optional<APIClient> client = registry_.authenticate(bearerToken(request));
    if (!client) return HTTPResponse::error(kNotPaired, 401);

    if (auto endpoint = endpoints_.find(path); endpoint != endpoints_.end()) {
        if (method != "POST") return HTTPResponse::error(kUsePost, 405);
        // recover() turns a failure of the endpoint's deferred work into a reply; a throw from the
        // call itself reaches the handlers at the end of this function.
        return endpoint->second->answer(request, *client).recover(failureReply);
    }
    // Needs no store, so it works while locked. With another method the request falls through to
    // the vault stage: GET /v1/generate answers 423 while locked and 404 once unlocked.
    if (method == "POST" && path == "/v1/generate") {
        return HTTPResponse::json({{"password", generate(jsonBody(request))}});
    }
    if (method == "GET" && path == "/v1/whoami") return HTTPResponse::json(whoami(*client));
    if (method == "POST" && path == "/v1/unlock-request") {
        // Already open answers 200 without bothering the user; otherwise the reply is 202 at once,
        // and the client has to ask again to learn the outcome.
        if (svc && svc->unlockedStore()) return HTTPResponse::json({{"locked", false}});
        if (svc) {
            svc->requestUnlock(client->name);
            record(client->name, "asked to unlock", "");
        }
        return HTTPResponse::json({{"locked", true}, {"message", kUnlockToContinue}}, 202);
    }

    VaultStore* store = svc ? svc->unlockedStore() : nullptr;
    // Comes before the path is examined, so while locked even an unknown route answers 423 and
    // prompts for an unlock.
    if (store == nullptr) {
        if (svc) svc->requestUnlock(client->name);
        return HTTPResponse::error(kLocked, 423);
    }
    // Two nets for one call: the catch takes what routeVault throws while choosing and running a
    // route, recover() what its deferred part throws later.
    try {
        return routeVault(request, *store, *client).recover(failureReply);
    } catch (...) {
        return failureReply(std::current_exception());
    }
} catch (const APIError& e) {
    return HTTPResponse::error(e.what(), e.status());  // a body refused before the vault routes
} catch (const std::exception& e) {
    return HTTPResponse::error(e.what(), 500);
} catch (...) {
    return HTTPResponse::error("Internal error", 500);
}

}  // namespace quenvar
