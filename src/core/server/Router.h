#pragma once
// Routing of the local API on the main queue: the host and origin guards, the unauthenticated
// status and pairing routes, authentication, the service routes, the endpoints mounted at their
// paths (MCP), and the vault and item routes (VaultRoutes.cpp) once the vault is unlocked.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "api/APIError.h"
#include "api/GeneratorBody.h"
#include "json/Json.h"
#include "server/APIClient.h"
#include "server/ClientRegistry.h"
#include "server/Endpoint.h"
#include "server/HttpParser.h"
#include "server/HttpRequest.h"
#include "server/HttpResponse.h"
#include "server/VaultService.h"
#include "util/Eventually.h"

namespace quenvar {

class VaultStore;

class Router {
public:
    /// Thrown by the vault routes and lookups; the router answers {"error": message} with `status`.
    using APIError = quenvar::APIError;

    /// Limits of JSON bodies read before the caller is authenticated (pairing): small and shallow.
    static constexpr json::ParseLimits kUnauthenticatedBodyLimits{64 * 1024, 16};
    /// Limits of every other JSON body: the request cap, and the depth within which walking a tree
    /// recursively (copying, writing) stays far from the end of the stack.
    static constexpr json::ParseLimits kBodyLimits{http::kMaxRequestBytes, 512};

    /// Routes with `registry` (which must outlive the router) and the weakly held service.
    Router(ClientRegistry& registry, std::weak_ptr<VaultService> service, std::string version);

    /// The body as a JSON object; {} when empty, not JSON, past `limits` or not an object.
    static json::Json jsonBody(const HTTPRequest& request, const json::ParseLimits& limits);
    /// An authenticated caller's body as jsonBody reads it within kBodyLimits, except that a body
    /// nested too deeply is refused rather than read as {}: throws APIError 400 naming the depth.
    static json::Json jsonBody(const HTTPRequest& request);
    /// A password for the generator options in `options` (words, length, symbols, digits).
    static std::string generate(const json::Json& options) { return api::generate(options); }

    /// The host and origin guards that every request passes first: their 403 reply, or none. Pure.
    static std::optional<HTTPResponse> guard(const HTTPRequest& request);
    /// The reply to one request; runs on the main queue; never throws. Slow work is done in line.
    HTTPResponse route(const HTTPRequest& request) { return answer(request).get(); }
    /// The reply to one request, or the slow work (sealing a share) that makes it, for the caller
    /// to run beside the main queue. Runs on the main queue; neither it nor the reply's finish throws.
    Eventually<HTTPResponse> answer(const HTTPRequest& request);
    /// The whoami object of a client.
    json::Json whoami(const APIClient& client);
    /// The vault and item routes, with the vault unlocked; may throw APIError, now or from the finish.
    Eventually<HTTPResponse> routeVault(const HTTPRequest& request, VaultStore& store, const APIClient& client);

    /// Serves `path` (exact) with `endpoint` for authenticated callers, ahead of the service and
    /// vault routes. Before the server starts, or on the main queue.
    void mount(std::string path, std::shared_ptr<Endpoint> endpoint);

    const ServiceLink& service() const { return service_; }
    const std::string& version() const { return version_; }

private:
    void record(const std::string& client, const std::string& action, const std::string& detail) {
        service_.record(client, action, detail);
    }

    ClientRegistry& registry_;
    ServiceLink service_;
    const std::string version_;
    std::map<std::string, std::shared_ptr<Endpoint>, std::less<>> endpoints_;
};

}  // namespace quenvar
