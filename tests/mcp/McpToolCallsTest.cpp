// Tool execution: the common frame, each tool's result and activity, and agent gating.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/ItemJson.h"
#include "mcp/McpFixture.h"
#include "mcp/MCPTools.h"
#include "platform/Clock.h"
#include "share/Sharing.h"
#include "text/Base64.h"
#include "tools/TOTP.h"
#include "tools/Vudududuza.h"

namespace quenvar {
namespace {

using json::Json;
using testing::McpTest;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Runs MCP tools by name against the fixture's store and compares the returned text and error flag
// with the store's contents. The helpers build on one another: one makes the raw call, another
// demands success and parses the text, and two more prepare a fully equipped item and flatten the
// activity log. The fake service records activity and counts changes, which is how the tests tell
// a logged success from a refusal and a write from a read. Store, log and counter last for a whole
// test, so loops clear the log or remember the counter before each case.
class McpToolCallsTest : public McpTest {
protected:
    McpEndpoint::ToolResult call(const std::string& name, const Json& arguments = Json::object(),
                                 const APIClient* who = nullptr) {
        return endpoint->callTool(name, arguments, who ? *who : agent);
    }
    /// The text of a successful call, parsed.
    Json data(const std::string& name, const Json& arguments = Json::object(), const APIClient* who = nullptr) {
        // Suits only tools that answer in JSON; a generated password or a resolved reference is
        // plain text and goes through call instead. The flag is checked first so that a failed
        // call prints its message.
        auto result = call(name, arguments, who);
        EXPECT_FALSE(result.isError) << result.text;
        return json::parse(result.text);
    }
    /// An item with a password, a one-time secret and an attached file.
    Item addRichItem(std::string title, bool agentAccess, const std::string& password) {
        // This is a copy of the stored item. The edits below stay local until update writes them
        // back.
        Item item = addItem(std::move(title), agentAccess);
        item.setField("username", "ann@example.com", FieldKind::email);
        item.setField("password", password, FieldKind::concealed);
        item.setField("one-time password", "JBFHX9CSUMMI2IFV", FieldKind::totp);
        // The file's content is built from the password, so items with different passwords have
        // different files and a leaked one can be recognised.
        item.fields.push_back(Field::make("contract", text::base64Encode("PDF " + password), FieldKind::file, "c.pdf"));
        item.urls = {"https://bank.example.com/login"};
        item.tags = {"work"};
        store->update(item, false);
        // Read again from the store, so later comparisons start from what was really stored, not
        // from the local copy.
        return *store->item(item.id);
    }
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        // An entry without detail still keeps the separator: listing vaults gives "listed vaults:
        // " with a space at the end.
        for (const auto& entry : service->activity) out.push_back(entry.action + ": " + entry.detail);
        return out;
    }
};

// Taken from the live definitions, so a tool added to the catalogue is covered by the locked test
// without editing it.
std::vector<std::string> catalogueNames() {
    std::vector<std::string> names;
    for (const Json& tool : MCPTools::definitions()) names.push_back(tool["name"]);
    return names;
}

TEST_F(McpToolCallsTest, LockedVaultAnswersEveryNameAndAsksForUnlockOncePerCall) {
    service->store = nullptr;
    std::vector<std::string> names = catalogueNames();
    // create_item is also accepted as a tool name, as CreateLoginVaultChoice shows. The unknown
    // and the empty name get the locked answer too, so the lock is checked before the name.
    names.insert(names.end(), {"create_item", "no_such_tool", ""});
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Without this the second name would already see two requests, and the check for exactly
        // one would fail.
        service->unlockRequests.clear();
        auto result = call(name, {{"id", "x"}});
        EXPECT_EQ(result, (McpEndpoint::ToolResult{"Quenvar is locked. Ask the user to unlock the app, then try again.", true}));
        EXPECT_THAT(service->unlockRequests, ElementsAre("Claude"));
    }
    EXPECT_TRUE(service->activity.empty());
    EXPECT_EQ(service->changes, 0);

    // An empty weak pointer means no hosting service at all. Even generating a password, which
    // needs nothing from a vault, must then fail.
    makeServer({});
    EXPECT_TRUE(call("generate_password").isError);
}

TEST_F(McpToolCallsTest, NamesOutsideTheCatalogueAreUnknown) {
    // Names match exactly: other letter case, a trailing space or only the start of a name is not
    // enough. The message repeats the name untouched, so the empty one leaves just the prefix and
    // its space.
    for (const char* name : {"Search_Items", "search_items ", "create", "", "tools/call"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(name), (McpEndpoint::ToolResult{std::string("Unknown tool ") + name, true}));
    }
    EXPECT_TRUE(service->activity.empty());
}

TEST_F(McpToolCallsTest, ToolsCallWrapsTheOutcomeAsTextContent) {
    // No arguments member is sent, which is allowed. A tool that fails is still a JSON-RPC result
    // with isError set, not a JSON-RPC error.
    Json reply = rpc("tools/call", {{"name", "nope"}});
    EXPECT_EQ(reply["result"], Json::parse(R"({"content":[{"type":"text","text":"Unknown tool nope"}],"isError":true})"));
    reply = rpc("tools/call", {{"name", "generate_password"}, {"arguments", {{"length", 24}}}});
    EXPECT_EQ(reply["result"]["isError"], false);
    EXPECT_EQ(reply["result"]["content"][0]["text"].get<std::string>().size(), 24u);
    // Arguments that are not an object count as none.
    reply = rpc("tools/call", {{"name", "generate_password"}, {"arguments", Json::array({1})}});
    // 20 is the default length, which shows that the array was dropped and not read as a setting.
    EXPECT_EQ(reply["result"]["content"][0]["text"].get<std::string>().size(), 20u);
}

TEST_F(McpToolCallsTest, GeneratePassword) {
    // Five capitalised words joined by four hyphens, each with up to two digits after it, such as
    // Apple7-Bird-Cat12-Dog-Egg.
    const std::string fiveWords = "[A-Z][a-z]*[0-9]{0,2}(-[A-Z][a-z]*[0-9]{0,2}){4}";
    struct Case {
        std::string name;
        Json arguments;
        std::size_t length;  // 0: a passphrase
    };
    // A word count of zero or less does not switch to a passphrase, and a length given as text is
    // ignored rather than converted, so "32" still gives 20 characters.
    const Case kCases[] = {
        {"defaults", Json::object(), 20},
        {"words 0 stays random", {{"words", 0}}, 20},
        {"negative words stay random", {{"words", -3}}, 20},
        {"five words", {{"words", 5}}, 0},
        {"length as text is ignored", {{"length", "32"}}, 20},
        {"length", {{"length", 40}, {"symbols", false}, {"digits", false}}, 40},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto result = call("generate_password", c.arguments);
        EXPECT_FALSE(result.isError);
        if (c.length == 0) {
            EXPECT_THAT(result.text, MatchesRegex(fiveWords));
        } else {
            EXPECT_EQ(result.text.size(), c.length);
            // The size alone could fit a short passphrase by chance, so the word pattern is ruled
            // out as well.
            EXPECT_THAT(result.text, ::testing::Not(MatchesRegex(fiveWords)));
        }
    }
    // With symbols and digits switched off only letters may be left. This extra call is the reason
    // for the + 1 below: six cases and this one make seven log entries.
    EXPECT_THAT(call("generate_password", {{"length", 40}, {"symbols", false}, {"digits", false}}).text,
                MatchesRegex("[A-Za-z]{40}"));
    EXPECT_EQ(service->activity.size(), std::size(kCases) + 1);
    EXPECT_EQ(service->activity.at(0).action, "generated password");
    EXPECT_EQ(service->activity.at(0).detail, "");
    EXPECT_EQ(service->activity.at(0).client, "Claude");
}

TEST_F(McpToolCallsTest, ListVaultsCountsAgentVisibleActiveItemsOfVisibleVaults) {
    addItem("a");
    addItem("b");
    addItem("hidden", false);
    Item trashed = addItem("trashed");
    // Trashing happens after the item was added as visible, so this one is left out for its state
    // and not for its agent setting.
    store->trash(trashed.id);
    addItem("w", true, ItemCategory::login, &work);
    // The name differs from the fixture's default so that the log check below proves the calling
    // client is recorded.
    const APIClient cli = client(APIClient::Kind::cli, "qvr");
    EXPECT_EQ(data("list_vaults", Json::object(), &cli),
              Json::array({{{"id", personal.id.upper()}, {"name", personal.name}, {"items", 2}},
                           {{"id", work.id.upper()}, {"name", "Work"}, {"items", 1}}}));
    EXPECT_THAT(actions(), ElementsAre("listed vaults: "));
    EXPECT_EQ(service->activity[0].client, "qvr");

    // Set directly in the payload and effective on the next call. Personal stays listed, with the
    // same count as before.
    store->payload().settings.travelMode = true;  // Work is not travel-safe
    EXPECT_EQ(data("list_vaults"), Json::array({{{"id", personal.id.upper()}, {"name", personal.name}, {"items", 2}}}));
}

TEST_F(McpToolCallsTest, VudududuzaSummaryOfNoAgentVisibleItems) {
    Item hidden = addItem("weak but hidden", false);
    // A short password that would produce a finding if hidden items were examined.
    hidden.setField("password", "1234", FieldKind::concealed);
    store->update(hidden, false);
    Json summary = data("vudududuza_summary");
    // With nothing to report the counts are an empty object, not a list of kinds with zeros.
    EXPECT_EQ(summary["counts"], Json::object());
    EXPECT_EQ(summary["findings"], Json::array());
    // Compared with the report for an empty list instead of a fixed number, so a change to the
    // scoring does not break this test.
    EXPECT_EQ(summary["score"], Vudududuza::offlineReport(std::vector<Item>{}).score);
    EXPECT_THAT(actions(), ElementsAre("vudududuza summary: "));
}

TEST_F(McpToolCallsTest, VudududuzaSummaryCountsEveryFindingAndListsTheFirst100) {
    // Each visible item gets a hidden twin with the same password. Were the twins examined, the
    // counts would hold more than the 150 weak ones.
    for (int i = 0; i < 150; ++i) {
        Item item(personal.id, ItemCategory::login, "Weak " + std::to_string(i));
        item.agentAccess = true;
        item.setField("password", "pw" + std::to_string(i), FieldKind::concealed);
        // Pushed straight into the payload without saving; the endpoint reads the store in memory,
        // so that is enough here.
        store->payload().items.push_back(item);
        Item hidden(personal.id, ItemCategory::login, "Hidden " + std::to_string(i));
        hidden.setField("password", "pw" + std::to_string(i), FieldKind::concealed);  // would be reused
        store->payload().items.push_back(hidden);
    }
    Json summary = data("vudududuza_summary");
    EXPECT_EQ(summary["counts"], Json({{"weak", 150}}));
    // The list stops at 100 while the counts above cover all 150, so a client must take totals
    // from the counts.
    ASSERT_EQ(summary["findings"].size(), 100u);
    const Json& first = summary["findings"][0];
    EXPECT_EQ(first["kind"], "weak");
    EXPECT_EQ(first["itemId"], store->payload().items[0].id.upper());
    EXPECT_EQ(first["title"], "Weak 0");
    EXPECT_TRUE(first["detail"].is_string());
    // Exactly kind, itemId, title and detail; a further member, such as the password, would fail
    // here.
    EXPECT_EQ(first.size(), 4u);
    EXPECT_LT(summary["score"].get<int>(), 100);
}

// An item not marked for agent access is never listed, counted, read, changed, trashed, shared or
// returned by any tool, whatever kind of client calls.
TEST_F(McpToolCallsTest, HiddenItemsStayHiddenFromEveryToolForEveryClientKind) {
    const Item hidden = addRichItem("Secret Bank", false, "hunter2-hidden");
    // Has the same URL and tag as the hidden item, so the searches below must return something. An
    // empty answer would otherwise pass the leak checks without proving anything.
    const Item visible = addRichItem("Visible Mail", true, "visible-pass");
    const std::string hiddenId = hidden.id.upper();
    // Both items share one one-time secret, so their codes are equal. A case that reads the
    // visible item's code would trip the leak check below.
    const std::string hiddenCode = TOTP::parse("JBFHX9CSUMMI2IFV")->code(now());
    struct Case {
        std::string tool;
        Json arguments;
    };
    // The cases run in this order for each client kind on one store that is not reset.
    // create_login therefore adds one more item per kind, before list_vaults counts them.
    const Case kCases[] = {
        {"search_items", {{"query", "bank.example"}}},
        {"search_items", {{"url", "https://bank.example.com"}}},
        {"list_items", {{"tag", "work"}}},
        {"get_item", {{"id", hiddenId}}},
        {"get_totp", {{"item", "Secret Bank"}}},
        {"read_reference", {{"reference", "qvr://Secret Bank/password"}}},
        {"read_reference", {{"reference", "qvr://" + hiddenId + "/password"}}},
        {"generate_password", Json::object()},
        {"create_login", {{"title", "Another"}, {"vault", personal.name}}},
        {"update_item", {{"id", hiddenId}, {"password", "changed"}}},
        {"update_item", {{"title", "Secret Bank"}, {"notes", "changed"}}},
        {"trash_item", {{"id", "Secret"}}},
        {"get_document", {{"id", hiddenId}}},
        {"share_item", {{"id", hiddenId}, {"passphrase", "x y z"}}},
        {"list_vaults", Json::object()},
        {"vudududuza_summary", Json::object()},
    };
    for (auto kind : {APIClient::Kind::agent, APIClient::Kind::cli, APIClient::Kind::browserExtension}) {
        const APIClient who = client(kind, std::string(rawValue(kind)));
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(rawValue(kind)) + " " + c.tool + " " + c.arguments.dump());
            auto result = call(c.tool, c.arguments, &who);
            // The title is not among these strings, because the refusal for a hidden item's id
            // names it on purpose; see AnAgentNamingAHiddenItemByIdIsToldWhy.
            for (const std::string& secret : {hiddenId, hidden.id.lower(), std::string("hunter2-hidden"), hiddenCode,
                                              text::base64Encode("PDF hunter2-hidden")}) {
                EXPECT_EQ(result.text.find(secret), std::string::npos) << result.text;
            }
            if (c.tool == "list_vaults") {
                // Counted from the store because the number grows with each client kind: 2, then
                // 3, then 4. A fixed value would fit only the first round.
                std::size_t shared = 0;  // the visible item and the ones create_login added
                for (const Item& item : store->activeItems()) shared += item.agentAccess ? 1 : 0;
                EXPECT_EQ(json::parse(result.text)[0]["items"], shared);
            }
            if (c.tool == "search_items" || c.tool == "list_items") {
                EXPECT_NE(result.text.find("Visible Mail"), std::string::npos);
            }
            // Checked after every call, so the trace names the first tool and arguments that
            // altered the item.
            EXPECT_EQ(store->item(hidden.id), hidden);  // not touched, changed or trashed
        }
    }
    // Items created by any client over MCP are marked for agent access; none is the hidden one.
    for (const Item& item : store->payload().items) {
        // The hidden item is told apart by id, so a created item that merely had its title would
        // still be checked.
        if (item.id != hidden.id) {
            EXPECT_TRUE(item.agentAccess) << item.title;
        }
    }
    EXPECT_TRUE(store->item(visible.id)->agentAccess);
}

TEST_F(McpToolCallsTest, SearchItems) {
    const Item bank = addRichItem("Bank", true, "p1");
    addRichItem("Bank hidden", false, "p2");
    // The word is in the middle of the title and in lower case; the plain query below must find it
    // all the same.
    Item forum = addItem("Forum bank club");
    forum.urls = {"https://forum.example.org"};
    store->update(forum, false);

    // url wins over query; the query is still the detail.
    Json found = data("search_items", {{"url", "https://www.bank.example.com/"}, {"query", "Forum"}});
    // The item's URL has no www and a different path, yet it matches. The query alone would have
    // found the forum item, so this single hit shows which argument was used.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], api::summary(*store, *store->item(bank.id)));
    EXPECT_EQ(found[0].size(), 14u);  // the summary: no password, notes or fields
    EXPECT_THAT(actions(), ElementsAre("searched: Forum"));

    found = data("search_items", {{"query", "bank"}});
    // Bank and the forum item; the hidden one also has the word in its title but is left out.
    EXPECT_EQ(found.size(), 2u);

    for (int i = 0; i < 60; ++i) {
        Item item(personal.id, ItemCategory::password, "Many " + std::to_string(i));
        item.agentAccess = true;
        store->payload().items.push_back(item);
    }
    // No arguments means every visible item, 62 by now, and the result is cut to 50.
    found = data("search_items");
    ASSERT_EQ(found.size(), 50u);
    EXPECT_EQ(found[0]["title"], "Bank");
}

TEST_F(McpToolCallsTest, SearchWithNothingAgentVisibleSaysSoWithoutFailing) {
    // This item would match both the query and the URL below, so the empty results come from the
    // gate alone.
    addRichItem("Hidden", false, "p");
    for (const Json& arguments : {Json::object(), Json{{"query", "Hidden"}}, Json{{"url", "bank.example.com"}}, Json{{"url", ""}}}) {
        SCOPED_TRACE(arguments.dump());
        service->activity.clear();
        EXPECT_EQ(call("search_items", arguments),
                  (McpEndpoint::ToolResult{"No items found that allow AI agent access. The user can enable "
                                           "\u201CAllow AI agents\u201D on an item in Quenvar.",
                                           false}));
        // A search that finds nothing counts as a success and is logged, unlike a refused call.
        EXPECT_EQ(service->activity.size(), 1u);
    }
    // Left by the last case, which has a URL but no query: the detail comes from the query only.
    EXPECT_THAT(actions(), ElementsAre("searched: "));
}

TEST_F(McpToolCallsTest, ListItems) {
    Item a = addItem("Alpha");
    a.tags = {"work"};
    // The tags were set on a copy, so the filters would see none without this update.
    store->update(a, false);
    Item b = addItem("Beta", true, ItemCategory::secureNote, &work);
    b.tags = {"home"};
    store->update(b, false);

    struct Case {
        std::string name;
        Json arguments;
        std::vector<std::string> titles;
        std::string detail;
    };
    // The detail is taken from the vault, category and tag arguments that were given, joined by
    // spaces. The fallback member tags and the query filter the list but do not show up in it, as
    // the last case shows.
    const Case kCases[] = {
        {"all", Json::object(), {"Alpha", "Beta"}, ""},
        {"tags when tag is absent", {{"tags", "work"}}, {"Alpha"}, ""},
        {"tags when tag is no text", {{"tag", 5}, {"tags", "home"}}, {"Beta"}, ""},
        {"tag wins over tags", {{"tag", "work"}, {"tags", "home"}}, {"Alpha"}, "work"},
        {"category list", {{"category", "note, wifi"}}, {"Beta"}, "note, wifi"},
        {"vault by name", {{"vault", "work"}, {"category", "secureNote"}, {"tag", "home"}, {"query", "Be"}},
         {"Beta"}, "work secureNote home"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        service->activity.clear();
        Json found = data("list_items", c.arguments);
        std::vector<std::string> titles;
        for (const Json& s : found) titles.push_back(s["title"]);
        // Compares the order as well as the set of titles.
        EXPECT_EQ(titles, c.titles);
        EXPECT_THAT(actions(), ElementsAre("listed items: " + c.detail));
    }

    service->activity.clear();
    // An unknown category is a filter that matches nothing, so the call succeeds and is logged. An
    // unknown vault, further down, is an error and leaves no entry.
    EXPECT_EQ(call("list_items", {{"category", "nothing"}}),
              (McpEndpoint::ToolResult{"No agent-visible items match. The user can enable \u201CAllow AI agents\u201D "
                                       "on items in Quenvar.",
                                       false}));
    EXPECT_THAT(actions(), ElementsAre("listed items: nothing"));
    service->activity.clear();
    EXPECT_EQ(call("list_items", {{"vault", "Nowhere"}}), (McpEndpoint::ToolResult{"No vault matches \u201CNowhere\u201D.", true}));
    EXPECT_TRUE(service->activity.empty());

    for (int i = 0; i < 150; ++i) {
        Item item(personal.id, ItemCategory::password, "Many " + std::to_string(i));
        item.agentAccess = true;
        item.tags = {"bulk"};
        store->payload().items.push_back(item);
    }
    // 150 items carry the tag, and the list is cut at 100.
    EXPECT_EQ(data("list_items", {{"tag", "bulk"}}).size(), 100u);
}

TEST_F(McpToolCallsTest, GetItemReturnsTheFullItemAndMarksItUsed) {
    const Item bank = addRichItem("Bank", true, "s3cret");
    // The reference may be just the start of the title in another case, and it may come under the
    // member item as well as id or title.
    Json full = data("get_item", {{"item", "ban"}, {"vault", personal.name}});
    // The expected value is built from the copy made before the call, so marking the item as used
    // must not show in the answer.
    EXPECT_EQ(full, api::full(*store, bank));
    EXPECT_EQ(full["password"], "s3cret");
    EXPECT_TRUE(full.contains("totp"));
    EXPECT_TRUE(store->item(bank.id)->lastUsedAt.has_value());
    EXPECT_THAT(actions(), ElementsAre("read item: Bank"));
    // Marking an item as used is written to the store but is not reported as a change.
    EXPECT_EQ(service->changes, 0);

    service->activity.clear();
    struct Case {
        Json arguments;
        std::string message;
    };
    // A missing reference and one that is not text both count as empty, hence the empty quotes.
    // The vault narrows the search: Bank exists, but not in Work.
    const Case kCases[] = {
        {Json::object(), "No item matches \u201C\u201D."},
        {{{"id", 42}}, "No item matches \u201C\u201D."},
        {{{"id", "Bank"}, {"vault", "Work"}}, "No item matches \u201CBank\u201D."},
        {{{"title", "zzz"}}, "No item matches \u201Czzz\u201D."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.arguments.dump());
        EXPECT_EQ(call("get_item", c.arguments), (McpEndpoint::ToolResult{c.message, true}));
    }
    addItem("Bank two");
    // One more letter makes the reference unique. "Ban" fits both titles and fails with a list of
    // the candidates instead of picking one.
    EXPECT_THAT(call("get_item", {{"id", "Bank t"}}).text, ::testing::HasSubstr("Bank two"));
    auto ambiguous = call("get_item", {{"id", "Ban"}});
    EXPECT_TRUE(ambiguous.isError);
    EXPECT_THAT(ambiguous.text, ::testing::StartsWith("Several items match \u201CBan\u201D: "));
    EXPECT_EQ(service->activity.size(), 1u);  // only the one that succeeded
}

TEST_F(McpToolCallsTest, GetTotp) {
    // Codes change every 30 seconds, at :00 and :30, so a clock stopped at :10 leaves 20 seconds.
    // Without the fixed clock both the code and the remainder would depend on when the test runs.
    FixedClock clock(*parseISO8601("2026-03-01T12:00:10Z"));
    ScopedClockOverride fixed(clock);
    const Item bank = addRichItem("Bank", true, "p");
    Item bad = addItem("Bad secret");
    // The digits 0, 1, 8 and 9 are not in the Base32 alphabet, so no code can be made from this.
    // The answer below is the same as for an item with no such field.
    bad.setField("one-time password", "0189", FieldKind::totp);
    store->update(bad, false);
    addItem("No secret");
    Item elsewhere = addRichItem("Bank", true, "p");
    // Moves the second Bank to the other vault. Two items now share the title, and only the vault
    // argument in the call below tells them apart.
    elsewhere.vaultId = work.id;
    store->update(elsewhere, false);

    Json code = data("get_totp", {{"id", "Bank"}, {"vault", "Personal"}});
    const TOTP totp = *TOTP::parse("JBFHX9CSUMMI2IFV");
    EXPECT_EQ(code, Json({{"code", totp.code(clock.now())}, {"secondsRemaining", 20}}));
    EXPECT_FALSE(store->item(bank.id)->lastUsedAt.has_value());  // reading a code is not a use
    // The hyphen is the non-breaking U+2011, here and in the error text; a plain one would not
    // compare equal.
    EXPECT_THAT(actions(), ElementsAre("read one\u2011time code: Bank"));

    for (const char* title : {"Bad secret", "No secret"}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(call("get_totp", {{"id", title}}),
                  (McpEndpoint::ToolResult{"This item has no one\u2011time password.", true}));
    }
    EXPECT_EQ(service->activity.size(), 1u);
}

TEST_F(McpToolCallsTest, ReadReference) {
    const Item bank = addRichItem("Bank", true, "s3cret");
    // The value comes back as bare text, not as JSON.
    EXPECT_EQ(call("read_reference", {{"reference", "qvr://Bank/password"}}), (McpEndpoint::ToolResult{"s3cret", false}));
    EXPECT_TRUE(store->item(bank.id)->lastUsedAt.has_value());
    // The second accepted member name, the other scheme and the longer form that starts with the
    // vault, all in one call.
    EXPECT_EQ(call("read_reference", {{"ref", "op://" + personal.name + "/Bank/username"}}),
              (McpEndpoint::ToolResult{"ann@example.com", false}));
    // Both forms log the item's title and the field, without the vault.
    EXPECT_THAT(actions(), ElementsAre("read reference: Bank / password", "read reference: Bank / username"));

    service->activity.clear();
    const std::string invalid =
        "Invalid reference. Use qvr://Item/field, qvr://Vault/Item/field or op://Vault/Item/field.";
    // A reference without a scheme, a missing one and one that is not text all get the same
    // message.
    for (const Json& arguments : {Json::object(), Json{{"reference", "Bank/password"}}, Json{{"reference", 5}},
                                  Json{{"reference", 5}, {"ref", "nope"}}}) {
        SCOPED_TRACE(arguments.dump());
        EXPECT_EQ(call("read_reference", arguments), (McpEndpoint::ToolResult{invalid, true}));
    }
    // Well formed and the item exists, so the message is about the field and no longer about the
    // syntax.
    EXPECT_EQ(call("read_reference", {{"reference", "qvr://Bank/pin"}}),
              (McpEndpoint::ToolResult{"No field \u201Cpin\u201D on \u201CBank\u201D.", true}));
    EXPECT_TRUE(service->activity.empty());
}

TEST_F(McpToolCallsTest, CreateLogin) {
    struct Case {
        std::string name;
        Json arguments;
        std::string title;
        ItemCategory category;
        bool generatedPassword;
    };
    // The title falls back to the URL's host and then to a name for the category, and an unknown
    // category becomes a login. A password is generated only for a login that was given none;
    // notes and cards stay without.
    const Case kCases[] = {
        {"no arguments", Json::object(), "New login", ItemCategory::login, true},
        {"a note", {{"category", "note"}}, "New secure note", ItemCategory::secureNote, false},
        {"an unknown category", {{"category", "spaceship"}}, "New login", ItemCategory::login, true},
        {"a url", {{"url", "https://accounts.example.com/signin"}}, "accounts.example.com", ItemCategory::login, true},
        {"a password", {{"title", "Mine"}, {"password", "given"}}, "Mine", ItemCategory::login, false},
        {"a card", {{"category", "card"}, {"title", "Visa"}}, "Visa", ItemCategory::creditCard, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        service->activity.clear();
        // The counter is not reset between cases, so each one is measured against its own starting
        // value.
        const int changes = service->changes;
        Json created = data("create_login", c.arguments);
        auto stored = store->item(*Uuid::parse(created["id"].get<std::string>()));
        // Fatal, because the lines below dereference the optional.
        ASSERT_TRUE(stored);
        EXPECT_EQ(created, api::full(*store, *stored));
        EXPECT_EQ(stored->title, c.title);
        EXPECT_EQ(stored->category, c.category);
        // No case names a vault, so each item must land in the first one.
        EXPECT_EQ(stored->vaultId, personal.id);
        EXPECT_TRUE(stored->agentAccess);
        if (c.generatedPassword) {
            // A missing password turns into an empty string here, so it fails as a wrong size and
            // the remaining checks still run.
            EXPECT_EQ(stored->password().value_or("").size(), 20u);
        } else if (c.arguments.contains("password")) {
            EXPECT_EQ(stored->password(), "given");
        } else {
            EXPECT_FALSE(stored->password());
        }
        EXPECT_THAT(actions(), ElementsAre("saved item: " + c.title));
        EXPECT_EQ(service->changes, changes + 1);
    }
}

TEST_F(McpToolCallsTest, CreateLoginVaultChoice) {
    // The other tool name does the same work, and the vault name matches regardless of case.
    Json created = data("create_item", {{"vault", "WORK"}, {"title", "Git"}, {"username", "dev"}});
    EXPECT_EQ(created["vaultId"], work.id.upper());
    EXPECT_EQ(created["username"], "dev");
    EXPECT_THAT(actions(), ElementsAre("saved item: Git"));

    service->activity.clear();
    const std::size_t before = store->payload().items.size();
    // An empty vault name is not treated as missing: it fails to match instead of falling back to
    // the first vault.
    EXPECT_EQ(call("create_login", {{"vault", ""}}), (McpEndpoint::ToolResult{"No vault matches \u201C\u201D.", true}));
    EXPECT_EQ(call("create_login", {{"vault", "Nowhere"}}),
              (McpEndpoint::ToolResult{"No vault matches \u201CNowhere\u201D.", true}));
    store->payload().settings.travelMode = true;
    // Work was made without the travel flag in SetUp, so clearing it on the first vault leaves
    // none visible, which gives a message different from an unknown name.
    store->payload().vaults[0].travelSafe = false;
    EXPECT_EQ(call("create_login"), (McpEndpoint::ToolResult{"No vault available.", true}));
    EXPECT_EQ(store->payload().items.size(), before);
    EXPECT_TRUE(service->activity.empty());
    // The single change is the Git login; the three refused calls add none, just as they leave the
    // item count alone.
    EXPECT_EQ(service->changes, 1);
}

TEST_F(McpToolCallsTest, CreateLoginAppliesTheEditRules) {
    Json created = data("create_login", {{"title", "Shop"},
                                         {"url", "https://shop.example"},
                                         {"tags", "a, b,,c"},
                                         {"notes", "n"},
                                         {"favorite", true},
                                         {"fields", {{{"label", "PIN"}, {"value", "1234"}, {"kind", "concealed"}}}}});
    // The text "a, b,,c" is split at commas, trimmed, and its empty piece dropped, which leaves
    // three tags.
    EXPECT_EQ(created["tags"], Json({"a", "b", "c"}));
    EXPECT_EQ(created["urls"], Json({"https://shop.example"}));
    EXPECT_EQ(created["favorite"], true);
    EXPECT_EQ(created["notes"], "n");
    bool pin = false;
    // The login may hold other fields too, so the list is searched for one entry equal in label,
    // value and kind.
    for (const Json& field : created["fields"]) pin |= field == Json({{"label", "PIN"}, {"value", "1234"}, {"kind", "concealed"}});
    EXPECT_TRUE(pin);
}

TEST_F(McpToolCallsTest, UpdateItem) {
    const Item bank = addRichItem("Bank", true, "old-pass");
    // Only the title: it names the item and sets the same title.
    Json updated = data("update_item", {{"title", "Bank"}, {"password", "new-pass"}, {"removeFields", {"contract"}}});
    auto stored = store->item(bank.id);
    EXPECT_EQ(updated, api::full(*store, *stored));
    EXPECT_EQ(stored->password(), "new-pass");
    EXPECT_EQ(stored->title, "Bank");
    EXPECT_FALSE(stored->field("contract"));
    // The password change must leave an entry in the item's history.
    ASSERT_FALSE(stored->history.empty());  // kept
    EXPECT_THAT(actions(), ElementsAre("updated item: Bank"));
    EXPECT_EQ(service->changes, 1);

    service->activity.clear();
    // With an id present the title is no longer the reference but the new value, and the log shows
    // the title after the change.
    data("update_item", {{"id", bank.id.lower()}, {"title", "Bank Two"}});
    EXPECT_THAT(actions(), ElementsAre("updated item: Bank Two"));
    // The vault argument limits the lookup here too, and a lookup that fails changes nothing, so
    // the counter stays at two.
    EXPECT_EQ(call("update_item", {{"id", "Bank"}, {"vault", "Work"}}),
              (McpEndpoint::ToolResult{"No item matches \u201CBank\u201D.", true}));
    EXPECT_EQ(service->changes, 2);
}

TEST_F(McpToolCallsTest, TrashItemTwice) {
    const Item bank = addRichItem("Bank", true, "p");
    Json reply = data("trash_item", {{"id", "Bank"}});
    EXPECT_EQ(reply, Json({{"id", bank.id.upper()},
                           {"title", "Bank"},
                           {"trashed", true},
                           {"note", "The user can restore it from Trash in Quenvar within 30 days."}}));
    // Trashing only marks the item; it can still be fetched from the store by its id.
    EXPECT_TRUE(store->item(bank.id)->isTrashed());
    EXPECT_THAT(actions(), ElementsAre("moved to trash: Bank"));
    EXPECT_EQ(service->changes, 1);

    // Trashed items are no longer visible to the lookup; for an agent naming the id, the same.
    EXPECT_EQ(call("trash_item", {{"id", "Bank"}}), (McpEndpoint::ToolResult{"No item matches \u201CBank\u201D.", true}));
    // Naming the exact id does not help either: a trashed item gives the plain "no match" text,
    // not the explanation a hidden item gets.
    EXPECT_EQ(call("trash_item", {{"id", bank.id.upper()}}),
              (McpEndpoint::ToolResult{"No item matches \u201C" + bank.id.upper() + "\u201D.", true}));
    EXPECT_EQ(service->activity.size(), 1u);
    EXPECT_EQ(service->changes, 1);
}

TEST_F(McpToolCallsTest, AnAgentNamingAHiddenItemByIdIsToldWhy) {
    const Item hidden = addRichItem("Secret Bank", false, "p");
    const APIClient cli = client(APIClient::Kind::cli);
    // The exact id of a hidden item gets an explanation that includes its title, so the user can
    // be asked to allow access. A command line client is answered the same way.
    EXPECT_EQ(call("get_item", {{"id", hidden.id.upper()}}, &cli),
              (McpEndpoint::ToolResult{"AI agent access is off for \u201CSecret Bank\u201D. Ask the user to turn on "
                                       "\u201CAllow AI agents\u201D for it in Quenvar.",
                                       true}));
}

TEST_F(McpToolCallsTest, GetDocument) {
    Item item = addItem("Papers");
    item.fields.push_back(Field::make("first", text::base64Encode("one"), FieldKind::file, "one.txt"));
    // No file name is given, so the log falls back to the label for this one.
    item.fields.push_back(Field::make("second", text::base64Encode("two!"), FieldKind::file));
    store->update(item, false);
    item = *store->item(item.id);

    Json document = data("get_document", {{"id", "Papers"}});
    // The two files were appended last, so the second entry from the end is "first" whatever
    // fields the item began with. A call that names no file returns that one.
    EXPECT_EQ(document, api::documentJSON(item.id, item.fields[item.fields.size() - 2]));
    EXPECT_EQ(document["fileName"], "one.txt");
    document = data("get_document", {{"id", "Papers"}, {"file", "SECOND"}});
    EXPECT_EQ(document["label"], "second");
    // The size is that of the decoded content: 4 bytes for "two!", not the 8 characters of its
    // Base64 form.
    EXPECT_EQ(document["size"], 4);
    // field wins over file when both are given, and a file is found by its file name as well as by
    // its label.
    document = data("get_document", {{"id", "Papers"}, {"field", "one.txt"}, {"file", "second"}});
    EXPECT_EQ(document["label"], "first");
    EXPECT_THAT(actions(), ElementsAre("downloaded document: Papers / one.txt", "downloaded document: Papers / second",
                                       "downloaded document: Papers / one.txt"));
    EXPECT_FALSE(store->item(item.id)->lastUsedAt.has_value());

    service->activity.clear();
    EXPECT_EQ(call("get_document", {{"id", "Papers"}, {"field", "third"}}),
              (McpEndpoint::ToolResult{"No file \u201Cthird\u201D on \u201CPapers\u201D.", true}));
    addItem("Empty");
    // An item without files is an error as well, and neither refusal is logged.
    EXPECT_TRUE(call("get_document", {{"id", "Empty"}}).isError);
    EXPECT_TRUE(service->activity.empty());
}

TEST_F(McpToolCallsTest, ShareItem) {
    // Stops the time so that the expiry dates can be compared exactly.
    FixedClock clock(*parseISO8601("2026-03-01T12:00:00Z"));
    ScopedClockOverride fixed(clock);
    const Item item = addRichItem("Home / Router", true, "p");
    struct Case {
        std::string name;
        Json arguments;
        Json expiresAt;
    };
    // expires_days wins over expiresDays, and a number given as text is ignored, which means no
    // expiry. Zero days is a real value and expires at the current moment: 12:00:00 on the same
    // day.
    const Case kCases[] = {
        {"no expiry", Json::object(), nullptr},
        {"expires_days", {{"expires_days", 7}}, "2026-03-08T12:00:00Z"},
        {"expiresDays", {{"expiresDays", 7}}, "2026-03-08T12:00:00Z"},
        {"expires_days first", {{"expires_days", 1}, {"expiresDays", 7}}, "2026-03-02T12:00:00Z"},
        {"days as text", {{"expires_days", "7"}}, nullptr},
        {"zero days", {{"expires_days", 0}}, "2026-03-01T12:00:00Z"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Json arguments = c.arguments;
        arguments["id"] = "Home";
        Json reply = data("share_item", arguments);
        // The slash in the title cannot stay in a file name and becomes a hyphen.
        EXPECT_EQ(reply["fileName"], "Home - Router.qvrshare");
        // Without an expiry the member is still there, holding null, so the count of five below
        // fits every case.
        EXPECT_EQ(reply["expiresAt"], c.expiresAt);
        EXPECT_EQ(reply["howToOpen"],
                  "Save contentBase64 (decoded) as the .qvrshare file. The recipient opens it in Quenvar or at the web "
                  "share opener with the passphrase, sent over a separate channel.");
        EXPECT_EQ(reply.size(), 5u);
        const std::string passphrase = reply["passphrase"];
        EXPECT_THAT(passphrase, MatchesRegex("[a-z]+-[a-z]+-[a-z]+-[a-z]+"));
        auto bytes = text::base64Decode(reply["contentBase64"].get<std::string>());
        ASSERT_TRUE(bytes);
        // Opens the share with the returned passphrase, which proves that the two belong together.
        // This also runs for zero days, so a share still opens at the very moment it expires.
        EXPECT_EQ(Sharing::open(std::string(bytes->begin(), bytes->end()), passphrase).title, "Home / Router");
    }
    Json reply = data("share_item", {{"id", "Home"}, {"passphrase", "given words"}});
    EXPECT_EQ(reply["passphrase"], "given words");
    // An empty passphrase counts as none and four words are generated, whereas given words are
    // used unchanged.
    reply = data("share_item", {{"id", "Home"}, {"passphrase", ""}});
    EXPECT_THAT(reply["passphrase"].get<std::string>(), MatchesRegex("[a-z]+-[a-z]+-[a-z]+-[a-z]+"));
    EXPECT_EQ(service->activity.back().action, "shared item");
    EXPECT_EQ(service->activity.back().detail, "Home / Router");
    EXPECT_EQ(store->item(item.id), item);  // neither changed nor marked used
    EXPECT_EQ(service->changes, 0);

    Item untitled = addItem("");
    // Found by id because there is no title to name it by; the file name is then just the
    // extension.
    EXPECT_EQ(data("share_item", {{"id", untitled.id.upper()}})["fileName"], ".qvrshare");
}

}  // namespace
}  // namespace quenvar
