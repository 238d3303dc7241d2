// The JSON-RPC dispatch of the MCP endpoint. It answers the handshake and the catalogue and
// resource listings itself; tool calls and resource reads go to callTool and readResource. It works
// while the vault is locked: the locked state shows inside the results.

#include "mcp/McpEndpoint.h"

#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "api/ItemLookup.h"
#include "mcp/AgentView.h"
#include "mcp/MCPTools.h"
#include "server/Router.h"
#include "store/VaultStore.h"

namespace quenvar {
namespace {

using json::Json;

constexpr const char* kMimeType = "application/json";
constexpr const char* kInstructions =
    "Local password manager. Only items the user marked “Allow AI agents” are visible. Never ask the user to paste "
    "passwords into chat; use get_item or read_reference (qvr://Item/field). Secrets you read belong to the user — "
    "do not echo them back unless asked.";
// More would flood the client's resource picker; the templates reach every item anyway.
constexpr std::size_t kMaxListedItems = 200;

constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
// Used for every APIError that readResource returns, whether the vault is locked or the URI names
// nothing; only the message tells them apart.
constexpr int kResourceError = -32002;

Json resource(std::string uri, std::string name, std::string description) {
    return {{"uri", std::move(uri)}, {"name", std::move(name)}, {"description", std::move(description)},
            {"mimeType", kMimeType}};
}

// The same for every client kind: only items marked for agent access are listed. Listing never
// asks for an unlock; reading does.
Json resourceList(const VaultStore* store, const APIClient& client) {
    Json list = Json::array();
    // A null store means locked or no service. The list still holds the vaults entry, so the
    // client has something to read, and that read is what asks for the unlock.
    if (store == nullptr) {
        list.push_back(resource("qvr://vaults", "Vaults", "Locked — unlock Quenvar to list vaults."));
        return list;
    }
    list.push_back(resource("qvr://vaults", "Vaults", "All vaults with agent-visible item counts."));
    for (const Vault& vault : store->visibleVaults()) {
        list.push_back(resource("qvr://vault/" + vault.id.upper(), "Vault: " + vault.name,
                                "Agent-visible items in “" + vault.name + "” (metadata only, no secrets)."));
    }
    const std::vector<const Item*> items = api::candidates(*store, mcp::agentView(client));
    // The cap counts items only: with 3 visible vaults and 250 candidates the list has 1 + 3 + 200
    // entries. Candidates past the cap are dropped without a notice.
    for (std::size_t i = 0; i < items.size() && i < kMaxListedItems; ++i) {
        const Item& item = *items[i];
        std::string description(title(item.category));
        if (auto username = item.username()) description += " · " + *username;
        list.push_back(resource("qvr://item/" + item.id.upper(), item.title, std::move(description)));
    }
    return list;
}

// A client fills in {id} and sends the URI to resources/read, so these patterns must stay in step
// with the "item" and "vault" pieces that readResource accepts.
Json resourceTemplates() {
    Json item = {{"uriTemplate", "qvr://item/{id}"},
                 {"name", "Item metadata"},
                 {"description", "Title, category, URLs, username and tags of an agent-visible item. No secrets."},
                 {"mimeType", kMimeType}};
    Json vault = {{"uriTemplate", "qvr://vault/{id}"},
                  {"name", "Vault contents"},
                  {"description", "Agent-visible items in a vault."},
                  {"mimeType", kMimeType}};
    return Json::array({std::move(item), std::move(vault)});
}

// A member that is missing and one of another type both read as empty text, so callers need no
// type check: a numeric "method" ends as an unknown method, not as an exception.
std::string textMember(const Json& object, const char* key) {
    auto it = object.find(key);
    return (it != object.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// Prompt arguments count only when every value is text; otherwise none of them does.
std::map<std::string, std::string> promptArguments(const Json& params) {
    std::map<std::string, std::string> arguments;
    auto it = params.find("arguments");
    if (it == params.end() || !it->is_object()) return arguments;
    for (const auto& [key, value] : it->items()) {
        // One bad value discards those already gathered: {"a": "x", "b": 1} gives an empty map,
        // not just "a", and the prompt then falls back to its default words.
        if (!value.is_string()) return {};
        arguments.emplace(key, value.get<std::string>());
    }
    return arguments;
}

}  // namespace

McpEndpoint::McpEndpoint(ServiceLink service, std::string version)
    : service_(std::move(service)), version_(std::move(version)) {}

std::shared_ptr<McpEndpoint> McpEndpoint::attach(Router& router) {
    auto endpoint = std::make_shared<McpEndpoint>(router.service(), router.version());
    router.mount("/mcp", endpoint);
    return endpoint;
}

// Checks run from the outside in: body, id, params, then the method. Replies are ready at once
// except for tools/call, whose result may still be pending when this returns.
Eventually<HTTPResponse> McpEndpoint::answer(const HTTPRequest& request, const APIClient& client) {
    std::optional<Json> message = json::tryParse(request.body, Router::kBodyLimits);
    // A JSON array fails here too, so a batch of messages gets the 400 and none of them is run.
    if (!message || !message->is_object()) return HTTPResponse::error("Bad JSON", 400);
    auto idMember = message->find("id");
    // Only an absent id makes a notification; "id": null is a request and gets a reply. A
    // tools/call without an id therefore changes nothing.
    if (idMember == message->end()) return HTTPResponse{202, {}, {}};  // a notification: nothing is run

    const Json id = *idMember;  // any JSON value, null included, echoed unchanged
    // Captures id by value because the tools/call continuation keeps a copy of this lambda, which
    // may run after answer has returned and its locals are gone.
    auto ok = [id](Json result) {
        Json envelope = Json::object();
        envelope["jsonrpc"] = "2.0";
        envelope["id"] = id;
        envelope["result"] = std::move(result);
        return HTTPResponse::json(envelope);
    };
    // Captures by reference, unlike ok, so it may be called only before answer returns and must
    // not be handed to a continuation.
    auto fail = [&](int code, std::string text) {
        Json envelope = Json::object();
        envelope["jsonrpc"] = "2.0";
        envelope["id"] = id;
        envelope["error"] = {{"code", code}, {"message", std::move(text)}};
        return HTTPResponse::json(envelope);
    };

    const std::string method = textMember(*message, "method");
    // Stays an empty object when params is missing or not an object, so the lookups below need no
    // further check.
    Json params = Json::object();
    // Moved, not copied: a tool call's arguments can be megabytes of attached file and secrets.
    if (auto it = message->find("params"); it != message->end() && it->is_object()) params = std::move(*it);

    if (method == "initialize") {
        return ok({{"protocolVersion", std::string(mcpProtocolVersion)},
                   {"capabilities",
                    {{"tools", {{"listChanged", false}}},
                     {"resources", {{"subscribe", false}, {"listChanged", false}}},
                     {"prompts", {{"listChanged", false}}}}},
                   {"serverInfo", {{"name", "Quenvar"}, {"version", version_}}},
                   {"instructions", kInstructions}});
    }
    if (method == "ping") return ok(Json::object());
    if (method == "tools/list") return ok({{"tools", MCPTools::definitions()}});
    if (method == "tools/call") {
        Json arguments = Json::object();
        // Moves out only the value of "arguments"; "name" is still intact in params for the next
        // line. The local ends with this call, so deferred tool work must not keep a reference to
        // it.
        if (auto it = params.find("arguments"); it != params.end() && it->is_object()) arguments = std::move(*it);
        return startTool(textMember(params, "name"), arguments, client).then([ok](ToolResult outcome) {
            // A failed tool is still a JSON-RPC result, with isError true and the reason as its
            // text. An unknown tool name comes back this way too, not through fail.
            Json content = Json::array({{{"type", "text"}, {"text", std::move(outcome.text)}}});
            return ok({{"content", std::move(content)}, {"isError", outcome.isError}});
        });
    }
    if (method == "resources/list") {
        // Held in a named local so that the service stays alive while the list is built from its
        // store pointer.
        auto svc = service();
        return ok({{"resources", resourceList(svc ? svc->unlockedStore() : nullptr, client)}});
    }
    if (method == "resources/templates/list") return ok({{"resourceTemplates", resourceTemplates()}});
    if (method == "resources/read") {
        const std::string uri = textMember(params, "uri");
        auto content = readResource(uri, client);
        // Only the message is passed on; the status inside the APIError, such as 423 or 404, does
        // not reach the client.
        if (auto* error = std::get_if<APIError>(&content)) return fail(kResourceError, error->message());
        std::string text;
        try {
            text = json::writePretty(std::get<Json>(content));
        } catch (...) {
            // A throw while writing must not leave answer, so the read still succeeds, with an
            // empty object as its text.
            text = "{}";
        }
        Json entry = {{"uri", uri}, {"mimeType", kMimeType}, {"text", std::move(text)}};
        return ok({{"contents", Json::array({std::move(entry)})}});
    }
    if (method == "prompts/list") return ok({{"prompts", MCPTools::prompts()}});
    if (method == "prompts/get") {
        const std::string name = textMember(params, "name");
        std::optional<Json> reply = MCPTools::prompt(name, promptArguments(params));
        // Returns before the record call, so only prompts that exist show up in the activity.
        if (!reply) return fail(kInvalidParams, "Unknown prompt " + name);
        record(client.name, "used prompt", name);
        return ok(std::move(*reply));
    }
    // Reached by any method not matched above, the empty text of a missing "method" included.
    return fail(kMethodNotFound, "Method not found: " + method);
}

}  // namespace quenvar
