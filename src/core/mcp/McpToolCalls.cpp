// MCP tool execution. Every tool acts as an AI agent whatever kind of client asks, so it sees and
// changes only items marked for agent access; every outcome, failures included, is a text: data
// as pretty JSON, single values bare, failures as their message.

#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/AgentView.h"
#include "server/LocalServer.h"
#include "store/VaultStore.h"
#include "tools/Vudududuza.h"

namespace quenvar {
namespace {

using json::Json;
using ToolResult = LocalServer::ToolResult;

constexpr const char* kLocked = "Quenvar is locked. Ask the user to unlock the app, then try again.";
// The agent gets a picture of its health, not every finding of a large vault.
constexpr std::size_t kMaxSummaryFindings = 100;

// What one tool works with. The service is re-taken for every entry and notification, so a host
// that has gone by then is skipped rather than kept alive.
struct ToolCall {
    VaultStore& store;
    const APIClient& agent;
    const Json& arguments;
    std::function<void(const std::string& action, const std::string& detail)> record;
    std::function<void()> vaultDidChange;

    // Arguments count only with the wanted JSON type; keys match exactly.
    std::optional<std::string> text(const char* key) const {
        auto it = arguments.find(key);
        if (it == arguments.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    }
};

ToolResult jsonText(const Json& value) {
    try {
        return {json::writePretty(value), false};
    } catch (...) {
        return {"{}", false};
    }
}

ToolResult generatePassword(ToolCall& call) {
    call.record("generated password", "");
    return {LocalServer::generate(call.arguments), false};
}

ToolResult listVaults(ToolCall& call) {
    call.record("listed vaults", "");
    return jsonText(mcp::vaultEntries(call.store));
}

ToolResult vudududuzaSummary(ToolCall& call) {
    std::vector<Item> audited;
    for (Item& item : call.store.activeItems()) {
        if (item.agentAccess) audited.push_back(std::move(item));
    }
    const VudududuzaReport report = Vudududuza::offlineReport(audited);
    Json counts = Json::object();
    for (const auto& finding : report.findings) {
        Json& count = counts[std::string(rawValue(finding.kind))];
        count = count.is_null() ? 1 : count.get<std::int64_t>() + 1;
    }
    Json findings = Json::array();
    for (std::size_t i = 0; i < report.findings.size() && i < kMaxSummaryFindings; ++i) {
        const auto& finding = report.findings[i];
        auto item = call.store.item(finding.itemId);
        findings.push_back({{"kind", std::string(rawValue(finding.kind))},
                            {"itemId", finding.itemId.upper()},
                            {"title", item ? item->title : std::string()},
                            {"detail", finding.detail}});
    }
    call.record("vudududuza summary", "");
    return jsonText({{"score", report.score}, {"counts", std::move(counts)}, {"findings", std::move(findings)}});
}

using Tool = ToolResult (*)(ToolCall&);

// The catalogue's names, plus create_item for create_login.
const std::map<std::string, Tool, std::less<>>& tools() {
    static const std::map<std::string, Tool, std::less<>> table = {
        {"generate_password", generatePassword},
        {"list_vaults", listVaults},
        {"vudududuza_summary", vudududuzaSummary},
    };
    return table;
}

}  // namespace

LocalServer::ToolResult LocalServer::callTool(const std::string& name, const json::Json& arguments,
                                              const APIClient& client) {
    auto svc = service();
    VaultStore* store = svc ? svc->unlockedStore() : nullptr;
    if (store == nullptr) {
        if (svc) svc->requestUnlock(client.name);
        return {kLocked, true};
    }
    svc.reset();  // held weakly: each use below takes it again

    const APIClient agent = mcp::agentView(client);
    auto tool = tools().find(name);
    if (tool == tools().end()) return {"Unknown tool " + name, true};
    ToolCall call{*store, agent, arguments,
                  [this, &client](const std::string& action, const std::string& detail) {
                      record(client.name, action, detail);
                  },
                  [this] {
                      if (auto s = service()) s->vaultDidChange();
                  }};
    try {
        return tool->second(call);
    } catch (const APIError& e) {
        return {e.message(), true};
    } catch (const std::exception& e) {
        return {e.what(), true};
    } catch (...) {
        return {"Internal error", true};
    }
}

}  // namespace quenvar
