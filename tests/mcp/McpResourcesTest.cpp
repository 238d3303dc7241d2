// Resource reads: the URI forms, agent gating whatever the client's kind, and the reply envelope.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/ItemJson.h"
#include "mcp/McpFixture.h"

namespace quenvar {
namespace {

using json::Json;
using testing::McpTest;
using ::testing::ElementsAre;

// Reads vault and item resources from an endpoint whose state each test builds through the
// fixture's store and fake service. The helpers split the two outcomes: one hands back the JSON of
// a read that must succeed, the other the status and message of a read that must fail. Two tests
// also go through the JSON-RPC method to check the envelope around the same content. Reads leave
// traces in the service's activity and unlock lists, which pile up within a test, so steps that
// need an exact picture clear them first.
class McpResourcesTest : public McpTest {
protected:
    /// The content of a successful read, or a test failure.
    Json read(const std::string& uri, const APIClient* who = nullptr) {
        auto result = endpoint->readResource(uri, who ? *who : agent);
        // The result is a variant, so the error alternative is ruled out before the JSON is taken.
        // ADD_FAILURE is used because the fatal FAIL cannot return from a function with a value;
        // the null JSON then lets the caller's comparison fail too.
        if (auto* error = std::get_if<McpEndpoint::APIError>(&result)) {
            ADD_FAILURE() << uri << ": " << error->message();
            return nullptr;
        }
        return std::get<Json>(result);
    }
    /// The status and message of a failed read.
    std::pair<int, std::string> failure(const std::string& uri) {
        // Failed reads are made as the fixture's agent; there is no parameter for another client
        // kind.
        auto result = endpoint->readResource(uri, agent);
        if (auto* error = std::get_if<McpEndpoint::APIError>(&result)) return {error->status(), error->message()};
        ADD_FAILURE() << uri << " was served";
        // No test expects status 0, so this pair cannot pass for a real failure.
        return {0, ""};
    }
};

TEST_F(McpResourcesTest, VaultListCountsAgentVisibleItemsAndReadsUnderEveryTolerantSpelling) {
    for (int i = 0; i < 3; ++i) addItem("visible " + std::to_string(i));
    addItem("hidden 1", false);
    addItem("hidden 2", false);
    // SetUp empties the store, so the three visible items give 3, not 5 with the hidden ones. A
    // vault with no items is still listed, with 0.
    const Json want = Json::array({{{"id", personal.id.upper()}, {"name", personal.name}, {"items", 3}},
                                   {{"id", work.id.upper()}, {"name", "Work"}, {"items", 0}}});
    // Extra slashes, a missing or doubled scheme and a scheme placed after the word must all reach
    // the same list.
    for (const char* uri : {"qvr://vaults", "qvr://vaults/", "qvr:////vaults//", "vaults", "qvr://qvr://vaults",
                            "vaultsqvr://"}) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(read(uri), want);
    }
    // A command line client gets the same counts as an agent: the gate does not open for another
    // kind.
    const APIClient cli = client(APIClient::Kind::cli);
    EXPECT_EQ(read("qvr://vaults", &cli), want);
    // Fatal on purpose, because the next lines index the first entry.
    ASSERT_FALSE(service->activity.empty());
    EXPECT_EQ(service->activity[0].action, "read resource");
    EXPECT_EQ(service->activity[0].detail, "vaults");
}

TEST_F(McpResourcesTest, UnservedURIsAreQuotedAsReceived) {
    // The tolerance for slashes does not extend to letter case or extra path pieces, and "vault"
    // or "item" without a reference is unknown too. The loop variable is a std::string so that the
    // expected message can be built by concatenation; for the empty URI it ends in a space.
    for (const std::string uri : {"QVR://vaults", "qvr://Vaults", "qvr://vault", "qvr://vault/", "qvr://item",
                                  "qvr://vaults/extra", "", "https://example.com/vaults", "qvr://items/x"}) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(failure(uri), std::make_pair(404, "Unknown resource " + uri));
    }
    EXPECT_TRUE(service->activity.empty());
}

TEST_F(McpResourcesTest, LockedReadsFailAndAskForUnlockOncePerRead) {
    // A null store stands for the locked app. The unknown URI gets 423 as well, not 404, so the
    // lock is checked before the URI is judged.
    service->store = nullptr;
    for (const char* uri : {"qvr://vaults", "qvr://nothing"}) {
        SCOPED_TRACE(uri);
        // Cleared on each pass, so the matcher below proves exactly one request per read, carrying
        // the client's name.
        service->unlockRequests.clear();
        EXPECT_EQ(failure(uri), std::make_pair(423, std::string("Quenvar is locked. Ask the user to unlock the app.")));
        EXPECT_THAT(service->unlockRequests, ElementsAre("Claude"));
    }
    EXPECT_TRUE(service->activity.empty());
}

TEST_F(McpResourcesTest, ReadReplyAndError) {
    addItem("one");
    Json reply = rpc("resources/read", {{"uri", "qvr://vaults/"}});
    ASSERT_EQ(reply["result"]["contents"].size(), 1u);
    const Json& content = reply["result"]["contents"][0];
    EXPECT_EQ(content["uri"], "qvr://vaults/");  // as requested
    EXPECT_EQ(content["mimeType"], "application/json");
    EXPECT_EQ(content["text"], json::writePretty(read("qvr://vaults")));
    EXPECT_NE(content["text"].get<std::string>().find("\n  {"), std::string::npos);  // pretty

    // A missing URI and one that is not text both count as empty, hence the message that ends
    // after the space. The HTTP status is still 200, which rpc checks; the failure lives in the
    // envelope.
    reply = rpc("resources/read", Json::object());
    EXPECT_EQ(reply["error"], Json({{"code", -32002}, {"message", "Unknown resource "}}));
    reply = rpc("resources/read", {{"uri", 7}});
    EXPECT_EQ(reply["error"]["message"], "Unknown resource ");
    // The locked state shares its code with an unknown resource, so only the message tells them
    // apart.
    service->store = nullptr;
    reply = rpc("resources/read", {{"uri", "qvr://vaults"}});
    EXPECT_EQ(reply["error"], Json({{"code", -32002}, {"message", "Quenvar is locked. Ask the user to unlock the app."}}));
}

TEST_F(McpResourcesTest, VaultByNameIdOrPrefixListsItsAgentVisibleSummaries) {
    const Item a = addItem("A");
    addItem("hidden", false);
    const Item b = addItem("B");
    addItem("elsewhere", true, ItemCategory::login, &work);
    Item trashed = addItem("trashed");
    store->trash(trashed.id);
    // Only A and B qualify, in the order they were added; the hidden, the trashed and the other
    // vault's item drop out.
    const Json want = {{"id", personal.id.upper()},
                       {"name", personal.name},
                       {"items", Json::array({api::summary(*store, a), api::summary(*store, b)})}};
    const APIClient cli = client(APIClient::Kind::cli);
    // A vault is found by exact name, by name in another case, by id in either case, by the first
    // six characters of the id, or by the start of its name.
    for (const std::string& reference : {personal.name, std::string("PERSONAL"), personal.id.lower(), personal.id.upper().substr(0, 6),
                                        std::string("pers")}) {
        SCOPED_TRACE(reference);
        EXPECT_EQ(read("qvr://vault/" + reference, &cli), want);
    }
    // The log holds the vault's real name, although the last reference was only "pers".
    EXPECT_EQ(service->activity.back().detail, "vault " + personal.name);
    EXPECT_EQ(read("qvr://vault/Work")["items"].size(), 1u);
}

TEST_F(McpResourcesTest, UnknownOrAmbiguousVaults) {
    // Two vaults with equal names make the reference ambiguous, which is answered just like a name
    // that matches nothing.
    Vault twin = Vault::make("Work", "briefcase", true);
    store->payload().vaults.push_back(twin);
    for (const char* uri : {"qvr://vault/Work", "qvr://vault/Nowhere", "qvr://vault/%20"}) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(failure(uri), std::make_pair(404, std::string("Unknown vault")));
    }
    store->payload().settings.travelMode = true;  // only the travel-safe twin stays visible
    // The reference that failed above now works, since one candidate is left.
    EXPECT_EQ(read("qvr://vault/Work")["id"], twin.id.upper());
}

TEST_F(McpResourcesTest, ItemByIdInAnyCaseOnlyWhenAgentVisibleAndActive) {
    const Item shown = addItem("Shown");
    const Item hidden = addItem("Hidden", false);
    Item trashed = addItem("Trashed");
    store->trash(trashed.id);
    Item archived = addItem("Archived");
    store->archive(archived.id);

    EXPECT_EQ(read("qvr://item/" + shown.id.lower()), api::summary(*store, shown));
    EXPECT_EQ(read("qvr://item/" + shown.id.upper()), api::summary(*store, shown));
    EXPECT_THAT(service->activity.back().detail, "Shown");
    service->activity.clear();
    // Unlike vaults, items are not found by title or by the start of their id. Every refusal uses
    // one message, so a caller cannot tell a hidden item from a missing one.
    for (const std::string& piece : {hidden.id.upper(), trashed.id.upper(), archived.id.lower(), std::string("Shown"),
                                    shown.id.upper().substr(0, 8)}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(failure("qvr://item/" + piece),
                  std::make_pair(404, std::string("Item not found or not shared with agents.")));
    }
    // A third path piece makes the whole URI unknown, even though the item itself is readable.
    const std::string threePieces = "qvr://item/" + shown.id.upper() + "/password";
    EXPECT_EQ(failure(threePieces), std::make_pair(404, "Unknown resource " + threePieces));
    EXPECT_TRUE(service->activity.empty());
}

TEST_F(McpResourcesTest, ResourcesNeverShowHiddenItemsOrSecrets) {
    Item hidden = addItem("Secret Bank", false);
    hidden.setField("password", "hunter2-hidden", FieldKind::concealed);
    // addItem returns a copy, so the fields set on it reach the store only through update.
    store->update(hidden, false);
    Item shown = addItem("Mail");
    shown.setField("password", "mail-pass", FieldKind::concealed);
    shown.notes = "mail-notes";
    store->update(shown, false);
    for (auto kind : {APIClient::Kind::agent, APIClient::Kind::cli, APIClient::Kind::browserExtension}) {
        const APIClient who = client(kind);
        for (const std::string& uri : {std::string("qvr://vaults"), "qvr://vault/" + personal.name,
                                      "qvr://item/" + shown.id.upper(), "qvr://item/" + hidden.id.upper()}) {
            SCOPED_TRACE(std::string(rawValue(kind)) + " " + uri);
            Json reply = rpc("resources/read", {{"uri", uri}}, &who);
            // The whole envelope is searched, so a leak through an error message would be caught
            // as well as one in the content.
            const std::string text = reply.dump();
            for (const std::string& secret : {std::string("Secret Bank"), hidden.id.upper(), std::string("hunter2-hidden"),
                                             std::string("mail-pass"), std::string("mail-notes")}) {
                if (uri.ends_with(hidden.id.upper()) && secret == hidden.id.upper()) continue;  // the URI itself
                EXPECT_EQ(text.find(secret), std::string::npos) << text;
            }
        }
        const Json vaults = read("qvr://vaults", &who);
        EXPECT_EQ(vaults[0]["items"], 1);
    }
}

}  // namespace
}  // namespace quenvar
