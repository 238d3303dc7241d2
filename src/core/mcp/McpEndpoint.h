#pragma once
// The MCP endpoint of the local API: one JSON-RPC 2.0 message per POST /mcp, mounted into the
// server's router. It answers the handshake and the catalogue and resource listings itself and
// runs the tool calls (McpToolCalls.cpp) and resource reads (McpResources.cpp). Main queue only.

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "api/APIError.h"
#include "json/Json.h"
#include "server/APIClient.h"
#include "server/Endpoint.h"
#include "server/HttpRequest.h"
#include "server/HttpResponse.h"
#include "server/VaultService.h"
#include "util/Eventually.h"

namespace quenvar {

class Router;

class McpEndpoint : public Endpoint {
public:
    using APIError = quenvar::APIError;

    /// The MCP protocol version the endpoint speaks, whatever the client asks for.
    static constexpr std::string_view mcpProtocolVersion = "2025-03-26";
    /// The outcome of one MCP tool call: the text for the agent, and whether it reports a failure.
    struct ToolResult {
        std::string text;
        bool isError = false;
        friend bool operator==(const ToolResult&, const ToolResult&) = default;
    };

    /// An endpoint over the service, reporting `version` as the server's.
    McpEndpoint(ServiceLink service, std::string version);
    /// A new endpoint with the router's service and version, mounted at /mcp.
    static std::shared_ptr<McpEndpoint> attach(Router& router);

    HTTPResponse handle(const HTTPRequest& request, const APIClient& client) override {
        return handleMCP(request, client);
    }
    /// The reply to one POST /mcp, or the slow work (sealing a share) that makes it.
    Eventually<HTTPResponse> answer(const HTTPRequest& request, const APIClient& client) override;
    /// The reply to one POST /mcp (one JSON-RPC message); never throws. Slow work is done in line.
    HTTPResponse handleMCP(const HTTPRequest& request, const APIClient& client) {
        return answer(request, client).get();
    }
    /// Runs one MCP tool as an AI agent, whatever kind `client` paired as; never throws. Slow work
    /// is done in line.
    ToolResult callTool(const std::string& name, const json::Json& arguments, const APIClient& client) {
        return startTool(name, arguments, client).get();
    }
    /// The same, with slow work left to the caller; neither it nor the result's finish throws.
    Eventually<ToolResult> startTool(const std::string& name, const json::Json& arguments, const APIClient& client);
    /// The content of one MCP resource (agent-visible items only, summaries only), or why not.
    std::variant<json::Json, APIError> readResource(const std::string& uri, const APIClient& client);

private:
    std::shared_ptr<VaultService> service() const { return service_.lock(); }
    void record(const std::string& client, const std::string& action, const std::string& detail) const {
        service_.record(client, action, detail);
    }

    ServiceLink service_;
    const std::string version_;
};

}  // namespace quenvar
