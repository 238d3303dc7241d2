// MCP tool execution. Every tool acts as an AI agent whatever kind of client asks, so it sees and
// changes only items marked for agent access; every outcome, failures included, is a text: data
// as pretty JSON, single values bare, failures as their message. Lookups, JSON shapes, the edit
// rules and the item operations are the REST routes' own (api/).

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/BodyMembers.h"
#include "api/GeneratorBody.h"
#include "api/ItemJson.h"
#include "api/ItemLookup.h"
#include "api/ItemOperations.h"
#include "mcp/AgentView.h"
#include "mcp/McpEndpoint.h"
#include "platform/Clock.h"
#include "refs/SecretReference.h"
#include "store/VaultStore.h"
#include "tools/TOTP.h"
#include "tools/Vudududuza.h"

namespace quenvar {
namespace {

using json::Json;
using ToolResult = McpEndpoint::ToolResult;

constexpr const char* kLocked = "Quenvar is locked. Ask the user to unlock the app, then try again.";
constexpr const char* kNoSearchResults =
    "No items found that allow AI agent access. The user can enable “Allow AI agents” on an item in Quenvar.";
constexpr const char* kNoListResults =
    "No agent-visible items match. The user can enable “Allow AI agents” on items in Quenvar.";
constexpr const char* kNoOneTimePassword = "This item has no one\u2011time password.";
constexpr const char* kInvalidReference =
    "Invalid reference. Use qvr://Item/field, qvr://Vault/Item/field or op://Vault/Item/field.";
constexpr const char* kNoVault = "No vault available.";
constexpr const char* kTrashNote = "The user can restore it from Trash in Quenvar within 30 days.";
constexpr const char* kHowToOpen =
    "Save contentBase64 (decoded) as the .qvrshare file. The recipient opens it in Quenvar or at the web share opener "
    "with the passphrase, sent over a separate channel.";

// Caps that keep a reply within what an agent's context can take; the filters narrow further.
constexpr std::size_t kMaxSearchResults = 50;
constexpr std::size_t kMaxListResults = 100;
constexpr std::size_t kMaxSummaryFindings = 100;

// What one tool works with. The service is re-taken for every entry and notification, so a host
// that has gone by then is skipped rather than kept alive.
struct ToolCall {
    VaultStore& store;
    const APIClient& agent;
    const Json& arguments;
    std::function<void(const std::string& action, const std::string& detail)> record;
    std::function<void()> vaultDidChange;

    /// An argument counts only as a JSON string; keys match exactly.
    std::optional<std::string> text(std::string_view key) const {
        const std::string* value = api::textMember(arguments, key);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    }

    /// The item the arguments name: the first of id, item and title that is text (else the empty
    /// reference, which names nothing), within the vault `vault` names.
    Item item() const {
        std::string reference;
        for (const char* key : {"id", "item", "title"}) {
            if (auto value = text(key)) {
                reference = *value;
                break;
            }
        }
        const auto vault = text("vault");
        return api::locate(store, reference, vault ? std::optional<std::string_view>(*vault) : std::nullopt, agent);
    }
};

ToolResult jsonText(const Json& value) {
    try {
        return {json::writePretty(value), false};
    } catch (...) {
        return {"{}", false};
    }
}

Json summaries(const VaultStore& store, const std::vector<const Item*>& items, std::size_t limit) {
    Json list = Json::array();
    for (std::size_t i = 0; i < items.size() && i < limit; ++i) list.push_back(api::summary(store, *items[i]));
    return list;
}

ToolResult searchItems(ToolCall& call) {
    const auto query = call.text("query");
    const auto url = call.text("url");
    api::ItemFilter filter;
    if (url) {
        filter.url = url;  // a site search wins over free text, even for the empty text
    } else {
        filter.query = query.value_or("");
    }
    const auto found = api::listItems(call.store, call.agent, filter);
    call.record("searched", query ? *query : url.value_or(""));
    if (found.empty()) return {kNoSearchResults, false};
    return jsonText(summaries(call.store, found, kMaxSearchResults));
}

ToolResult listItems(ToolCall& call) {
    const auto tag = call.text("tag");
    api::ItemFilter filter{call.text("query"), call.text("url"), call.text("vault"), call.text("category"),
                           tag ? tag : call.text("tags")};
    const auto found = api::listItems(call.store, call.agent, filter);
    std::string detail;
    for (const auto& part : {filter.vault, filter.categories, tag}) {
        if (!part) continue;
        if (!detail.empty()) detail += ' ';
        detail += *part;
    }
    call.record("listed items", detail);
    if (found.empty()) return {kNoListResults, false};
    return jsonText(summaries(call.store, found, kMaxListResults));
}

ToolResult getItem(ToolCall& call) {
    const Item item = call.item();
    call.store.touch(item.id);
    call.record("read item", item.title);
    return jsonText(api::full(call.store, item));
}

ToolResult getTotp(ToolCall& call) {
    const Item item = call.item();
    const auto secret = item.totpSecret();
    const auto totp = secret ? TOTP::parse(*secret) : std::nullopt;
    if (!totp) return {kNoOneTimePassword, true};
    call.record("read one\u2011time code", item.title);
    const Timestamp t = now();
    return jsonText(api::totpReply(totp->code(t), totp->secondsRemaining(t)));
}

ToolResult readReference(ToolCall& call) {
    const auto text = call.text("reference") ? call.text("reference") : call.text("ref");
    const auto reference = SecretReference::parse(text.value_or(""));
    if (!reference) return {kInvalidReference, true};
    api::Resolved resolved = api::resolve(*reference, call.store, call.agent);
    call.store.touch(resolved.item.id);
    call.record("read reference", resolved.item.title + " / " + reference->field);
    return {std::move(resolved.value), false};
}

ToolResult generatePassword(ToolCall& call) {
    call.record("generated password", "");
    return {api::generate(call.arguments), false};
}

ToolResult createLogin(ToolCall& call) {
    api::CreateOptions options;
    options.generateLoginPassword = true;
    options.noVaultMessage = kNoVault;
    const Item item = api::createItem(call.store, call.arguments, call.agent, options);
    call.record("saved item", item.title);
    call.vaultDidChange();
    return jsonText(api::full(call.store, item));
}

ToolResult updateItem(ToolCall& call) {
    const Item stored = api::updateItem(call.store, call.item(), call.arguments);
    call.record("updated item", stored.title);
    call.vaultDidChange();
    return jsonText(api::full(call.store, stored));
}

ToolResult trashItem(ToolCall& call) {
    const Item item = call.item();
    call.store.trash(item.id);
    call.record("moved to trash", item.title);
    call.vaultDidChange();
    Json reply = api::trashReply(item);
    reply["note"] = kTrashNote;
    return jsonText(reply);
}

ToolResult getDocument(ToolCall& call) {
    const Item item = call.item();
    const auto label = call.text("field") ? call.text("field") : call.text("file");
    const Field& file = api::document(item, label ? std::optional<std::string_view>(*label) : std::nullopt);
    call.record("downloaded document", item.title + " / " + api::shownFileName(file));
    return jsonText(api::documentJSON(item.id, file));
}

// The sealing runs beside the main queue; the activity and the reply follow on it.
Eventually<ToolResult> shareItem(ToolCall& call) {
    const Item item = call.item();
    const auto passphrase = call.text("passphrase");
    auto days = api::integerMember(call.arguments, "expires_days");
    if (!days) days = api::integerMember(call.arguments, "expiresDays");
    return api::sealShare(item, passphrase ? &*passphrase : nullptr, days)
        .then([record = call.record, title = item.title](const api::SealedShare& share) {
            record("shared item", title);
            // Named after the title as it is: an agent hands the name on, it does not tidy it.
            std::string fileName = title;
            std::replace(fileName.begin(), fileName.end(), '/', '-');
            Json reply = api::shareReply(fileName + ".qvrshare", share.fileBytes, share.passphrase, share.expiresAt);
            reply["howToOpen"] = kHowToOpen;
            return jsonText(reply);
        });
}

ToolResult listVaults(ToolCall& call) {
    call.record("listed vaults", "");
    return jsonText(mcp::vaultEntries(call.store, call.agent));
}

ToolResult vudududuzaSummary(ToolCall& call) {
    std::vector<Item> audited;
    for (const Item* item : api::candidates(call.store, call.agent)) audited.push_back(*item);
    const VudududuzaReport report = Vudududuza::offlineReport(audited);
    std::map<std::string, std::int64_t> counts;
    for (const auto& finding : report.findings) ++counts[std::string(rawValue(finding.kind))];
    Json findings = Json::array();
    for (std::size_t i = 0; i < report.findings.size() && i < kMaxSummaryFindings; ++i) {
        findings.push_back(api::findingJSON(call.store, report.findings[i]));
    }
    call.record("vudududuza summary", "");
    return jsonText({{"score", report.score}, {"counts", counts}, {"findings", std::move(findings)}});
}

ToolResult toolFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        return {e.message(), true};
    } catch (const std::exception& e) {
        return {e.what(), true};
    } catch (...) {
        return {"Internal error", true};
    }
}

using Tool = std::function<Eventually<ToolResult>(ToolCall&)>;

// The catalogue's names, plus create_item for create_login.
const std::map<std::string, Tool, std::less<>>& tools() {
    static const std::map<std::string, Tool, std::less<>> table = {
        {"search_items", searchItems},
        {"list_items", listItems},
        {"get_item", getItem},
        {"get_totp", getTotp},
        {"read_reference", readReference},
        {"generate_password", generatePassword},
        {"create_login", createLogin},
        {"create_item", createLogin},
        {"update_item", updateItem},
        {"trash_item", trashItem},
        {"get_document", getDocument},
        {"share_item", shareItem},
        {"list_vaults", listVaults},
        {"vudududuza_summary", vudududuzaSummary},
    };
    return table;
}

}  // namespace

Eventually<McpEndpoint::ToolResult> McpEndpoint::startTool(const std::string& name, const json::Json& arguments,
                                                           const APIClient& client) {
    auto svc = service();
    VaultStore* store = svc ? svc->unlockedStore() : nullptr;
    if (store == nullptr) {
        if (svc) svc->requestUnlock(client.name);
        return ToolResult{kLocked, true};
    }
    svc.reset();  // held weakly: each use below takes it again

    const APIClient agent = mcp::agentView(client);
    auto tool = tools().find(name);
    if (tool == tools().end()) return ToolResult{"Unknown tool " + name, true};
    const Json noArguments = Json::object();
    ToolCall call{*store, agent, arguments.is_object() ? arguments : noArguments,
                  // By value: a share records its activity after this frame is gone.
                  [this, clientName = client.name](const std::string& action, const std::string& detail) {
                      record(clientName, action, detail);
                  },
                  [this] {
                      if (auto s = service()) s->vaultDidChange();
                  }};
    // A failure ends the tool where it happens: what was done stays, nothing after it happens.
    try {
        return tool->second(call).recover(toolFailure);
    } catch (...) {
        return toolFailure(std::current_exception());
    }
}

}  // namespace quenvar
