// The tool and prompt catalogue: order, schema shapes and the prompt texts' argument rules.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mcp/MCPTools.h"

namespace quenvar {
namespace {

using json::Json;
using ::testing::ElementsAre;

// Pins the catalogue that MCPTools offers: tool names and their order, input schemas, shared
// property descriptions, and the prompts with the replies built from their arguments. The tool
// tests look entries up by name through definition() or walk the whole list; the prompt tests
// compare prompts() and the text that prompt() returns. An unknown name throws here, so a renamed
// tool fails its test at once. The returned reference points into the list from definitions(),
// which therefore has to outlive the call.
const Json& definition(const std::string& name) {
    for (const Json& tool : MCPTools::definitions()) {
        if (tool["name"] == name) return tool;
    }
    throw std::out_of_range(name);
}

std::vector<std::string> propertyNames(const std::string& tool) {
    std::vector<std::string> names;
    // items() walks the object in key order, so the names come back sorted whatever order the
    // catalogue declared them in.
    for (const auto& [name, schema] : definition(tool)["inputSchema"]["properties"].items()) names.push_back(name);
    return names;
}

TEST(MCPToolsTest, ThirteenToolsInCatalogueOrder) {
    std::vector<std::string> names;
    for (const Json& tool : MCPTools::definitions()) {
        names.push_back(tool["name"]);
        // A fourth key fails here. The three are name, inputSchema and the description read by a
        // later test.
        EXPECT_EQ(tool.size(), 3u) << tool["name"];
        EXPECT_EQ(tool["inputSchema"]["type"], "object") << tool["name"];
    }
    // ElementsAre checks count and order together, so a new tool must be added here at its exact
    // place.
    EXPECT_THAT(names, ElementsAre("search_items", "list_items", "get_item", "get_totp", "read_reference",
                                   "generate_password", "create_login", "update_item", "trash_item", "get_document",
                                   "share_item", "list_vaults", "vudududuza_summary"));
}

TEST(MCPToolsTest, SchemasDeclareTheirPropertiesAndRequiredKeys) {
    struct Case {
        std::string tool;
        std::vector<std::string> properties;  // sorted, as the map holds them
        std::optional<std::vector<std::string>> required;
    };
    // nullopt means the schema must have no "required" key. In {{"id"}} the outer braces make the
    // optional and the inner ones the list.
    const Case kCases[] = {
        {"search_items", {"query", "url"}, std::nullopt},
        {"list_items", {"category", "query", "tag", "vault"}, std::nullopt},
        {"get_item", {"id", "vault"}, {{"id"}}},
        {"get_totp", {"id"}, {{"id"}}},
        {"read_reference", {"reference"}, {{"reference"}}},
        {"generate_password", {"digits", "length", "symbols", "words"}, std::nullopt},
        {"create_login",
         {"category", "fields", "notes", "password", "tags", "title", "url", "username", "vault"},
         std::nullopt},
        {"update_item",
         {"fields", "id", "notes", "password", "removeFields", "tags", "title", "url", "username", "vault"},
         {{"id"}}},
        {"trash_item", {"id", "vault"}, {{"id"}}},
        {"get_document", {"field", "id"}, {{"id"}}},
        {"share_item", {"expires_days", "id", "passphrase"}, {{"id"}}},
        {"list_vaults", {}, std::nullopt},
        {"vudududuza_summary", {}, std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.tool);
        const Json& schema = definition(c.tool)["inputSchema"];
        // Also holds for list_vaults, which takes no arguments: its properties must be an empty
        // object, not null.
        EXPECT_TRUE(schema["properties"].is_object());
        EXPECT_EQ(propertyNames(c.tool), c.properties);
        if (c.required) {
            // Compared as a JSON array, so the order of the required keys counts as well.
            EXPECT_EQ(schema["required"], Json(*c.required));
        } else {
            // Tested with contains() because [] on a const Json needs the key to be present.
            EXPECT_FALSE(schema.contains("required"));  // absent, not an empty array
        }
        // "type" and "properties" make 2, and "required" makes 3: get_item has 3 keys, list_vaults
        // has 2. Another schema keyword would fail here.
        EXPECT_EQ(schema.size(), c.required ? 3u : 2u);
    }
}

TEST(MCPToolsTest, OnlyItemAndVaultPropertiesCarryADescription) {
    for (const Json& tool : MCPTools::definitions()) {
        for (const auto& [name, schema] : tool["inputSchema"]["properties"].items()) {
            SCOPED_TRACE(tool["name"].get<std::string>() + "." + name);
            if (name == "id") {
                // Comparing the whole schema makes every tool describe an item id in the same
                // words. A property named "id" or "vault" can't have its own wording.
                EXPECT_EQ(schema, MCPTools::idProp());
            } else if (name == "vault") {
                EXPECT_EQ(schema, MCPTools::vaultProp());
            } else {
                EXPECT_FALSE(schema.contains("description"));
            }
        }
    }
    // The loop compares the catalogue with these helpers, so their text is pinned separately;
    // otherwise a change to the helper would pass unnoticed.
    EXPECT_EQ(MCPTools::idProp(), Json({{"type", "string"}, {"description", "Item id, exact title, or a unique title prefix."}}));
    EXPECT_EQ(MCPTools::vaultProp(), Json({{"type", "string"}, {"description", "Vault id or name (optional)."}}));
}

TEST(MCPToolsTest, PropertyTypes) {
    const Json text = {{"type", "string"}};
    const Json list = {{"type", "array"}, {"items", text}};
    // A braced list whose entries are all pairs starting with a string becomes a JSON object, so
    // the nested braces build objects here, not arrays. The result is an array of objects with
    // label, value and kind, all strings.
    const Json fields = {{"type", "array"},
                         {"items", {{"type", "object"}, {"properties", {{"label", text}, {"value", text}, {"kind", text}}}}}};
    const Json& create = definition("create_login")["inputSchema"]["properties"];
    EXPECT_EQ(create["title"], text);
    EXPECT_EQ(create["tags"], list);
    EXPECT_EQ(create["fields"], fields);
    // The schema makes none of label, value and kind compulsory.
    EXPECT_FALSE(create["fields"]["items"].contains("required"));
    EXPECT_EQ(definition("update_item")["inputSchema"]["properties"]["removeFields"], list);
    const Json& generate = definition("generate_password")["inputSchema"]["properties"];
    EXPECT_EQ(generate["length"], Json({{"type", "integer"}}));
    EXPECT_EQ(generate["words"], Json({{"type", "integer"}}));
    EXPECT_EQ(generate["symbols"], Json({{"type", "boolean"}}));
    EXPECT_EQ(definition("share_item")["inputSchema"]["properties"]["expires_days"], Json({{"type", "integer"}}));
}

TEST(MCPToolsTest, DescriptionsKeepTheirTypography) {
    const std::string getItem = definition("get_item")["description"];
    // find() compares bytes, so straight ASCII quotes in the description would fail. The same goes
    // for the single ellipsis character below, which three dots don't match.
    EXPECT_NE(getItem.find("marked \u201CAllow AI agents\u201D."), std::string::npos);
    const std::string listItems = definition("list_items")["description"];
    EXPECT_NE(listItems.find("apiCredential, \u2026; comma-separated"), std::string::npos);
    const std::string reference = definition("read_reference")["description"];
    EXPECT_NE(reference.find("(op://\u2026 works too)"), std::string::npos);
    // get<std::string>() is needed because find() on the Json itself would look up a key, not
    // search the text.
    EXPECT_NE(definition("get_totp")["description"].get<std::string>().find("one-time"), std::string::npos);
}

TEST(MCPToolsTest, FourPromptsWithTheirArguments) {
    const Json& list = MCPTools::prompts();
    // Fatal on purpose: the indexing below needs all four entries.
    ASSERT_EQ(list.size(), 4u);
    // A prompt without arguments carries an empty array, unlike a tool schema, which leaves out an
    // empty "required".
    EXPECT_EQ(list[0], Json({{"name", "audit_passwords"},
                             {"description", "Audit my passwords: review Vudududuza findings for agent-visible items and propose fixes."},
                             {"arguments", Json::array()}}));
    EXPECT_EQ(list[1]["name"], "find_login");
    EXPECT_EQ(list[1]["arguments"], Json::parse(R"([{"name":"site","description":"Website URL or name","required":true}])"));
    EXPECT_EQ(list[2]["name"], "rotate_password");
    EXPECT_EQ(list[2]["arguments"], Json::parse(R"([{"name":"item","description":"Item title or id","required":true}])"));
    EXPECT_EQ(list[3]["name"], "save_credentials");
    // The one optional argument; its prompt reads properly without a site.
    EXPECT_EQ(list[3]["arguments"], Json::parse(R"([{"name":"site","description":"Website","required":false}])"));
}

// Follows the fixed path to the first message, so the reply must hold at least one. The Json
// string converts to std::string on return.
std::string promptText(const Json& reply) { return reply["messages"][0]["content"]["text"]; }

TEST(MCPToolsTest, PromptRepliesInsertTheirArgumentByPresence) {
    // The shared tail begins with the colon, so whatever stands for the site goes directly before
    // it.
    const std::string findEnd =
        ": call search_items with the url, pick the best match, and tell me the username and whether it has a "
        "one-time code. Only reveal the password if I ask.";
    const std::string rotateEnd =
        ": get_item to confirm it is the right one, generate_password (20+ characters), then update_item with the "
        "new password, and tell me where to paste it on the website. Do not print the old password.";
    // Begins with a space and no colon, since " for <site>" is optional in this sentence.
    const std::string saveEnd =
        " with create_login (title, url, username, password). If I did not give a password, generate one and tell me "
        "you did.";
    struct Case {
        std::string name;
        std::map<std::string, std::string> arguments;
        std::string description;
        std::string text;
    };
    // What counts is whether the key is present, not whether its value is empty. No site gives
    // "Find my login for the site: call ...", while an empty site is inserted as it is and gives
    // "Find my login for : call ...". A key the prompt doesn't know, such as "item" for
    // find_login, is ignored and the fallback is used. Arguments listed as required may still be
    // left out here; the reply is built all the same.
    const Case kCases[] = {
        {"find_login", {{"site", "Acme Mail"}}, "Find a login", "Find my login for Acme Mail" + findEnd},
        {"find_login", {}, "Find a login", "Find my login for the site" + findEnd},
        {"find_login", {{"site", ""}}, "Find a login", "Find my login for " + findEnd},
        {"find_login", {{"item", "x"}}, "Find a login", "Find my login for the site" + findEnd},
        {"rotate_password", {{"item", "Home Router"}}, "Rotate a password",
         "Rotate the password for Home Router" + rotateEnd},
        {"rotate_password", {}, "Rotate a password", "Rotate the password for the item" + rotateEnd},
        {"save_credentials", {}, "Save a new login", "Save the credentials I just created" + saveEnd},
        {"save_credentials", {{"site", "Acme Mail"}}, "Save a new login",
         "Save the credentials I just created for Acme Mail" + saveEnd},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name + " " + c.text);
        auto reply = MCPTools::prompt(c.name, c.arguments);
        // An unknown prompt gives an empty result, so this is checked before the reply is
        // dereferenced.
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->size(), 2u);
        EXPECT_EQ((*reply)["description"], c.description);
        ASSERT_EQ((*reply)["messages"].size(), 1u);
        EXPECT_EQ((*reply)["messages"][0]["role"], "user");
        EXPECT_EQ((*reply)["messages"][0]["content"]["type"], "text");
        EXPECT_EQ(promptText(*reply), c.text);
    }
}

TEST(MCPToolsTest, AuditPromptIgnoresItsArguments) {
    auto plain = MCPTools::prompt("audit_passwords", {});
    auto withArguments = MCPTools::prompt("audit_passwords", {{"site", "x"}, {"item", "y"}});
    ASSERT_TRUE(plain);
    // Compares the complete replies, description and messages, not just the text.
    EXPECT_EQ(plain, withArguments);
    EXPECT_EQ((*plain)["description"], "Audit agent-visible passwords");
    EXPECT_TRUE(promptText(*plain).starts_with("Audit my passwords. Call vudududuza_summary, then list_items,"));
}

TEST(MCPToolsTest, PromptNamesAreExact) {
    // Other letter case, a bare prefix, an empty name and a trailing space must all miss: names
    // are neither trimmed nor folded, though import sources ignore case.
    for (const char* name : {"Find_Login", "audit", "", "find_login ", "FIND_LOGIN"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(MCPTools::prompt(name, {}));
    }
}

}  // namespace
}  // namespace quenvar
