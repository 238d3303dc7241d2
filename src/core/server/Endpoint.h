#pragma once
// A protocol of its own served at one path of the local API, such as MCP. The router authenticates
// the caller, answers other methods than POST with 405 and hands the request over; the endpoint
// builds the whole reply.

#include "server/APIClient.h"
#include "server/HttpRequest.h"
#include "server/HttpResponse.h"
#include "util/Eventually.h"

namespace quenvar {

class Endpoint {
public:
    virtual ~Endpoint() = default;
    /// The reply to one POST from the authenticated `client`; runs on the main queue; never throws.
    virtual HTTPResponse handle(const HTTPRequest& request, const APIClient& client) = 0;
    /// The same, or the slow work that makes it (see Router::answer); the router calls this one.
    virtual Eventually<HTTPResponse> answer(const HTTPRequest& request, const APIClient& client) {
        return handle(request, client);
    }
};

}  // namespace quenvar
