// The MCP endpoint: one JSON-RPC 2.0 message per POST /mcp.

#include "server/LocalServer.h"

namespace quenvar {

HTTPResponse LocalServer::handleMCP(const HTTPRequest& request, const APIClient&) {
    const auto message = json::tryParse(request.body, kBodyLimits);
    if (!message || !message->is_object()) return HTTPResponse::error("Bad JSON", 400);
    auto id = message->find("id");
    if (id == message->end()) return HTTPResponse{202, {}, {}};  // a notification: nothing to answer
    auto method = message->find("method");
    const std::string name = (method != message->end() && method->is_string()) ? method->get<std::string>() : "";
    return HTTPResponse::json({{"jsonrpc", "2.0"},
                               {"id", *id},
                               {"error", {{"code", -32601}, {"message", "Method not found: " + name}}}});
}

}  // namespace quenvar
