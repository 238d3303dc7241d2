// Routing without sockets: the server is built but not started (the MCP endpoint mounted as the
// host mounts it), and route() is called directly.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crypto/VaultCrypto.h"
#include "mcp/McpEndpoint.h"
#include "platform/Clock.h"
#include "server/LocalServer.h"
#include "store/VaultStore.h"
#include "support/FakeVaultService.h"
#include "support/TempDir.h"

namespace quenvar {
namespace {

using json::Json;
using testing::FakeVaultService;
using testing::TempDir;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// The default host is one that passes the host guard, so a test built on this helper gets past
// that check and meets the rule it is about.
HTTPRequest request(std::string method, std::string path, std::map<std::string, std::string> headers = {},
                    std::string body = {}) {
    // emplace adds the host only if the caller gave none, so a test can still pass its own. Header
    // names are written in lower case here and throughout the tests.
    headers.emplace("host", "127.0.0.1:7878");
    return HTTPRequest{std::move(method), std::move(path), {}, std::move(headers), std::move(body)};
}

// GoogleTest builds a new fixture for each test, so paired clients, waiting requests and recorded
// activity never carry over from one test to the next.
class RouterTest : public ::testing::Test {
protected:
    void SetUp() override { makeServer(service); }

    // Can be called again within a test to swap in a server with another service, or with none.
    // The registry is then built over the same directory, but codes and tokens should be taken
    // from the new server. The version given here comes back in the status and whoami replies.
    void makeServer(std::shared_ptr<VaultService> svc) {
        server = LocalServer::create(main, 0, std::make_unique<ClientRegistry>(dir.path()), svc, "9.8.7");
        McpEndpoint::attach(server->router());
    }

    // Pairs straight through the registry with its current code and returns the token. It bypasses
    // the /v1/pair route, so the fake service records no activity and tests can go on to expect an
    // empty list. The result is dereferenced at once, so the code must be accepted: don't call
    // this while code pairing is paused.
    std::string pair(APIClient::Kind kind, const std::string& name = "client") {
        auto& registry = server->registry();
        return *registry.pair(registry.pairingCode(), name, kind);
    }

    HTTPRequest authed(std::string method, std::string path, const std::string& token, std::string body = {}) {
        return request(std::move(method), std::move(path), {{"authorization", "Bearer " + token}}, std::move(body));
    }

    // The method shares its name with the json namespace. Inside the body, json::parse still finds
    // the namespace, because a name before :: is looked up only among namespaces and types.
    Json json(const HTTPResponse& r) { return json::parse(r.body); }

    // The caller owns the store, while the service is handed only the raw pointer. Keep the
    // returned pointer in a local for as long as requests are routed. The slash in the vault name
    // is there to show how the status reply escapes it.
    std::unique_ptr<VaultStore> openStore() {
        return VaultStore::create(dir / "vault.qvr", "Family / Home", "correct horse", VaultCrypto::newSecretKey(), 1000);
    }

    // Members are destroyed in reverse order, so the server goes before the service, the queue and
    // the directory it was built with. Keep this order when adding members.
    TempDir dir;
    MainQueue main;
    // The server holds this same object, so a change a test makes to its fields is seen by the
    // next routed request without rebuilding anything.
    std::shared_ptr<FakeVaultService> service = std::make_shared<FakeVaultService>();
    std::shared_ptr<LocalServer> server;
};

TEST_F(RouterTest, HostGuard) {
    struct Case {
        // No value means the header is left out altogether, which is a different case from a
        // header that is present but empty.
        std::optional<std::string> host;
        bool passes;
    };
    const Case kCases[] = {
        {"127.0.0.1:7878", true}, {"127.0.0.1", true},        {"LOCALHOST", true},
        {"localhost:1", true},    {"[::1]:7878", true},       {"[::1]", true},
        {"localhost.evil.com", false}, {"127.0.0.10", false}, {std::nullopt, false},
        {"", false},              {"evil.com:127.0.0.1", false}, {"[::1", false},
        {"[::2]:7878", false},    {"127.0.0.1.nip.io", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.host.value_or("(none)"));
        // Built by hand because request() would fill in a host and hide the case where there is
        // none.
        HTTPRequest r{"GET", "/v1/status", {}, {}, {}};
        if (c.host) r.headers["host"] = *c.host;
        auto reply = server->route(r);
        EXPECT_EQ(reply.status, c.passes ? 200 : 403);
        if (!c.passes) {
            EXPECT_EQ(reply.body, R"({"error":"Forbidden host"})");
        }
    }
}

// The origin is checked before the method or path is acted on. Otherwise OPTIONS would get its 204
// and GET its status reply, both of which need no token. An extension's origin passes, and so does
// a request with no origin.
TEST_F(RouterTest, WebPagesAreRefusedEvenOnStatusAndOptions) {
    for (const char* method : {"GET", "OPTIONS"}) {
        SCOPED_TRACE(method);
        auto reply = server->route(request(method, "/v1/status", {{"origin", "https://example.com"}}));
        EXPECT_EQ(reply.status, 403);
        EXPECT_EQ(json(reply)["error"], "Web pages may not talk to Quenvar.");
    }
    EXPECT_EQ(server->route(request("GET", "/v1/status", {{"origin", "chrome-extension://id"}})).status, 200);
    EXPECT_EQ(server->route(request("GET", "/v1/status")).status, 200);
}

TEST_F(RouterTest, OptionsAnswers204OnAnyPathWithoutToken) {
    auto reply = server->route(request("OPTIONS", "/nowhere"));
    // The whole response is compared, so this also fixes that no headers are sent along with the
    // 204.
    EXPECT_EQ(reply, (HTTPResponse{204, {}, {}}));
    EXPECT_EQ(server->route(request("options", "/nowhere")).status, 401);  // methods are exact
}

TEST_F(RouterTest, StatusLockedAndUnlocked) {
    auto reply = server->route(request("GET", "/v1/status"));
    // Compared as text rather than parsed, which also pins the key order and the escaping. A
    // service with no store counts as locked.
    EXPECT_EQ(reply.body, R"({"app":"Quenvar","autofill":{},"locked":true,"vault":null,"version":"9.8.7"})");

    auto store = openStore();
    // Giving the service a store is all it takes to unlock the vault in these tests.
    service->store = store.get();
    service->autofill = std::map<std::string, bool>{{"fillOnLoad", true}, {"saveLogins", false}};
    reply = server->route(request("GET", "/v1/status"));
    EXPECT_EQ(reply.body, R"({"app":"Quenvar","autofill":{"fillOnLoad":true,"saveLogins":false},"locked":false,)"
                          R"("vault":"Family \/ Home","version":"9.8.7"})");
    EXPECT_EQ(server->route(request("POST", "/v1/status")).status, 401);  // only GET is the status route
}

TEST_F(RouterTest, PairWithoutCodeCreatesAPendingRequest) {
    struct Case {
        std::string body;
        std::string name;
        APIClient::Kind kind;
    };
    // A body that isn't a JSON object is read as an empty one. An unknown kind becomes agent, and
    // a missing or non-text name falls back to the kind: {"kind":"cli","name":5} gives a cli
    // client named "cli". A code that is empty or not text counts as no code, so the request waits
    // for approval instead of failing with 401.
    const Case kCases[] = {
        {"", "agent", APIClient::Kind::agent},
        {"not json", "agent", APIClient::Kind::agent},
        {R"([1,2])", "agent", APIClient::Kind::agent},
        {R"({"kind":"extension"})", "extension", APIClient::Kind::browserExtension},
        {R"({"kind":"robot","name":"R2"})", "R2", APIClient::Kind::agent},
        {R"({"kind":"cli","name":5})", "cli", APIClient::Kind::cli},
        {R"({"code":123456,"name":"numeric code"})", "numeric code", APIClient::Kind::agent},
        {R"({"code":"","name":"empty code"})", "empty code", APIClient::Kind::agent},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.body);
        // This empties only the fake's list. The server is the same for all the cases, so their
        // requests go on waiting and count towards ClientRegistry::kMaxRequests; with too many
        // cases the reply would become 429.
        service->pairingRequests.clear();
        auto reply = server->route(request("POST", "/v1/pair", {}, c.body));
        ASSERT_EQ(reply.status, 202);
        EXPECT_EQ(json(reply)["status"], "pending");
        ASSERT_EQ(service->pairingRequests.size(), 1u);
        const PairRequest& seen = service->pairingRequests[0];
        // Ids are written in upper case in replies.
        EXPECT_EQ(json(reply)["requestId"], seen.id.upper());
        EXPECT_EQ(seen.name, c.name);
        EXPECT_EQ(seen.kind, c.kind);
        EXPECT_EQ(seen.status, PairRequest::Status::pending());
    }
    EXPECT_TRUE(service->activity.empty());
}

TEST_F(RouterTest, PairingBodyBeyondTheLimitsCountsAsEmpty) {
    // Both bodies are valid JSON, so falling back to the name "agent" shows that the limits
    // rejected them and not the syntax. The first nests 100 arrays. The second has a name of
    // maxBytes characters, and the 11 characters around it push the body over the limit.
    std::string deep = R"({"name":"deep","x":)" + std::string(100, '[') + std::string(100, ']') + "}";
    std::string large = R"({"name":")" + std::string(Router::kUnauthenticatedBodyLimits.maxBytes, 'a') + R"("})";
    for (const std::string& body : {deep, large}) {
        service->pairingRequests.clear();
        ASSERT_EQ(server->route(request("POST", "/v1/pair", {}, body)).status, 202);
        EXPECT_EQ(service->pairingRequests.at(0).name, "agent");
    }
}

TEST_F(RouterTest, TooManyWaitingRequestsAreRefused) {
    for (std::size_t i = 0; i < ClientRegistry::kMaxRequests; ++i) {
        ASSERT_EQ(server->route(request("POST", "/v1/pair")).status, 202);
    }
    auto reply = server->route(request("POST", "/v1/pair"));
    EXPECT_EQ(reply.status, 429);
    EXPECT_EQ(json(reply)["error"], "Too many pairing requests are waiting. Try again in a few minutes.");
    // The refused request never reached the service, so the user isn't asked about it.
    EXPECT_EQ(service->pairingRequests.size(), ClientRegistry::kMaxRequests);
}

TEST_F(RouterTest, PausedCodePairingSaysWhenToComeBack) {
    // With time standing still, the remaining pause is exact to the millisecond and can be
    // compared for equality.
    FixedClock clock(*parseISO8601("2026-03-05T14:07:00Z"));
    ScopedClockOverride useClock(clock);
    // The code is pasted into the JSON without escaping, so pass only codes that need none.
    auto pairWith = [&](const std::string& code) {
        return server->route(request("POST", "/v1/pair", {}, R"({"kind":"cli","code":")" + code + R"("})"));
    };
    // Eleven bursts of wrong codes bring the pause to its ceiling.
    for (int burst = 0; burst < 11; ++burst) {
        // Waits out any pause left by the burst before, since a paused server answers 429 and the
        // 401 checks below would fail. All five wrong codes of a burst get 401; the pause begins
        // only after the fifth.
        if (auto left = server->registry().codePauseRemaining()) clock.advance(*left);
        for (int i = 0; i < 5; ++i) ASSERT_EQ(pairWith("wrong").status, 401);
    }
    // The clock hasn't moved since the last wrong code, so the full pause is still left.
    ASSERT_EQ(server->registry().codePauseRemaining(), ClientRegistry::kMaxCodePause);

    using std::chrono::milliseconds;
    struct Case {
        milliseconds left;
        const char* when;
        const char* retryAfter;
    };
    // The time left is first rounded up to whole seconds, and then the unit is chosen: from 120
    // seconds on it is given in minutes, below that in seconds. So 119'001 ms becomes 120 seconds
    // and reads "2 minutes", while 119'000 ms stays "119 seconds". Retry-After carries the rounded
    // seconds in either case.
    const Case kCases[] = {
        {milliseconds(900'000), "15 minutes", "900"}, {milliseconds(899'500), "15 minutes", "900"},
        {milliseconds(120'000), "2 minutes", "120"},  {milliseconds(119'001), "2 minutes", "120"},
        {milliseconds(119'000), "119 seconds", "119"}, {milliseconds(1'500), "2 seconds", "2"},
        {milliseconds(1'000), "1 second", "1"},        {milliseconds(1), "1 second", "1"},
    };
    const Timestamp pauseEnds = now() + ClientRegistry::kMaxCodePause;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.when);
        // Set from the fixed end of the pause, so no case depends on the one before it.
        clock.set(pauseEnds - c.left);
        const std::string code = server->registry().pairingCode();
        auto reply = pairWith(code);  // the right code waits too
        EXPECT_EQ(reply.status, 429);
        EXPECT_EQ(json(reply)["error"], "Too many wrong pairing codes, so Quenvar made a new one. Try again in " +
                                            std::string(c.when) +
                                            " with the code shown in Quenvar → Settings → Browser & Agents.");
        EXPECT_EQ(reply.headers.at("Retry-After"), c.retryAfter);
        // A refused attempt doesn't use up the code, so the one on screen still works once the
        // pause is over.
        EXPECT_EQ(server->registry().pairingCode(), code);
    }
    // The pause is over at its very end, not a moment after: with nothing left, the right code
    // pairs.
    clock.set(pauseEnds);
    EXPECT_EQ(pairWith(server->registry().pairingCode()).status, 200);
    EXPECT_EQ(service->activity.size(), 1u);  // one pairing; the refusals recorded nothing
}

TEST_F(RouterTest, SwitchedOffKindsCannotPair) {
    service->disabledKinds = {APIClient::Kind::browserExtension, APIClient::Kind::agent, APIClient::Kind::cli};
    const std::string code = server->registry().pairingCode();
    struct Case {
        std::string kind;
        std::string message;
    };
    // "other" is no known kind and is handled as agent, so it gets the same refusal and can't slip
    // past the switch. Only the extension has a message of its own.
    const Case kCases[] = {
        {"extension", "Browser connections are turned off in Quenvar → Settings → Browser."},
        {"agent", "This integration is turned off in Quenvar → Settings → Developer."},
        {"cli", "This integration is turned off in Quenvar → Settings → Developer."},
        {"other", "This integration is turned off in Quenvar → Settings → Developer."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        auto reply = server->route(request("POST", "/v1/pair", {}, R"({"code":")" + code + R"(","kind":")" + c.kind + "\"}"));
        EXPECT_EQ(reply.status, 403);
        EXPECT_EQ(json(reply)["error"], c.message);
    }
    EXPECT_TRUE(server->registry().clients().empty());
    EXPECT_EQ(server->registry().pairingCode(), code);  // refused before the code is tried
}

TEST_F(RouterTest, WithoutServiceEverythingCountsAsLockedAndNothingIsRecorded) {
    // With a null service there is nobody to ask whether the vault is open, to pass an unlock
    // request to or to record activity with. The routes below must still answer as they do for a
    // locked vault.
    makeServer(nullptr);
    EXPECT_EQ(json(server->route(request("GET", "/v1/status")))["locked"], true);
    // Read after the server was replaced, because the code has to come from the registry that will
    // check it.
    const std::string code = server->registry().pairingCode();
    auto reply = server->route(request("POST", "/v1/pair", {}, R"({"code":")" + code + R"(","kind":"extension"})"));
    ASSERT_EQ(reply.status, 200);
    const std::string token = json(reply)["token"];
    EXPECT_EQ(server->route(authed("GET", "/v1/items", token)).status, 423);
    reply = server->route(authed("POST", "/v1/unlock-request", token));
    EXPECT_EQ(reply.status, 202);
    auto who = json(server->route(authed("GET", "/v1/whoami", token)));
    EXPECT_EQ(who["locked"], true);
    EXPECT_EQ(who["vault"], nullptr);
}

TEST_F(RouterTest, PairPollWithNoUuidFallsThroughToAuthentication) {
    // Only a path that ends in a well-formed UUID is a poll, which is answered without a token.
    // The last path has a valid UUID, but the extra "/x" spoils it.
    for (std::string path : {"/v1/pair/", "/v1/pair/not-a-uuid", "/v1/pair/E621E1F8-C36C-495A-93FC-0C247A3E6E5F/x"}) {
        SCOPED_TRACE(path);
        auto reply = server->route(request("GET", path));
        EXPECT_EQ(reply.status, 401);
    }
    // A well-formed id that no request has gets 404 rather than 401, as the poll route has taken
    // it.
    EXPECT_EQ(server->route(request("GET", "/v1/pair/E621E1F8-C36C-495A-93FC-0C247A3E6E5F")).status, 404);
}

TEST_F(RouterTest, WhoamiDescribesTheClient) {
    const std::string token = pair(APIClient::Kind::cli, "laptop");
    auto who = json(server->route(authed("GET", "/v1/whoami", token)));
    const APIClient& client = server->registry().clients()[0];
    EXPECT_EQ(who["id"], client.id.upper());
    EXPECT_EQ(who["name"], "laptop");
    EXPECT_EQ(who["kind"], "cli");
    EXPECT_EQ(who["pairedAt"], formatISO8601(client.createdAt));
    EXPECT_EQ(who["lastUsedAt"], formatISO8601(*client.lastUsedAt));  // this very request
    // The list depends on the client's kind, and its order is compared too. An agent's entries are
    // narrowed to agent-visible items, while an extension gets "fill" but neither "trash" nor
    // "mcp".
    EXPECT_EQ(who["permissions"],
              Json({"list", "read", "create", "update", "trash", "share", "documents", "unlock-request", "mcp"}));
    EXPECT_EQ(who["locked"], true);
    EXPECT_EQ(who["vault"], nullptr);
    EXPECT_EQ(who["server"], "Quenvar 9.8.7");

    auto agent = json(server->route(authed("GET", "/v1/whoami", pair(APIClient::Kind::agent))));
    EXPECT_EQ(agent["permissions"],
              Json({"list (agent-visible items only)", "read (agent-visible items only)", "create",
                    "update (agent-visible)", "trash (agent-visible)", "share (agent-visible)", "mcp"}));
    auto ext = json(server->route(authed("GET", "/v1/whoami", pair(APIClient::Kind::browserExtension))));
    EXPECT_EQ(ext["kind"], "extension");
    EXPECT_EQ(ext["permissions"], Json({"list", "read", "create", "update", "fill"}));

    auto store = openStore();
    service->store = store.get();
    // The same token now reports the open vault, since the lock state is read anew for each
    // request.
    who = json(server->route(authed("GET", "/v1/whoami", token)));
    EXPECT_EQ(who["locked"], false);
    EXPECT_EQ(who["vault"], "Family / Home");
}

TEST_F(RouterTest, LockedVaultAnswers423AndAsksToUnlock) {
    const std::string token = pair(APIClient::Kind::cli, "laptop");
    // The lock is checked before the route is looked up, so even a path that doesn't exist answers
    // 423 and asks to unlock.
    for (auto [method, path] : {std::pair{"GET", "/v1/items"}, {"DELETE", "/no/such/route"}, {"GET", "/v1/vaults"}}) {
        SCOPED_TRACE(path);
        auto reply = server->route(authed(method, path, token));
        EXPECT_EQ(reply.status, 423);
        EXPECT_EQ(json(reply)["error"], "The vault is locked. Unlock Quenvar and try again.");
    }
    EXPECT_THAT(service->unlockRequests, ElementsAre("laptop", "laptop", "laptop"));
    EXPECT_TRUE(service->activity.empty());  // asked, not recorded

    // These two routes need no open vault. They work while it is locked and don't ask the user to
    // unlock, so the count stays at three.
    EXPECT_EQ(server->route(authed("GET", "/v1/whoami", token)).status, 200);
    EXPECT_EQ(server->route(authed("POST", "/v1/generate", token)).status, 200);
    EXPECT_EQ(service->unlockRequests.size(), 3u);
}

TEST_F(RouterTest, UnlockRequest) {
    const std::string token = pair(APIClient::Kind::cli, "laptop");
    auto reply = server->route(authed("POST", "/v1/unlock-request", token));
    EXPECT_EQ(reply.status, 202);
    EXPECT_EQ(reply.body, R"({"locked":true,"message":"Unlock Quenvar to continue."})");
    EXPECT_THAT(service->unlockRequests, ElementsAre("laptop"));
    // An explicit request to unlock is recorded as activity, unlike the asking that comes with a
    // 423.
    ASSERT_EQ(service->activity.size(), 1u);
    EXPECT_EQ(service->activity[0].client, "laptop");
    EXPECT_EQ(service->activity[0].action, "asked to unlock");
    EXPECT_EQ(service->activity[0].detail, "");

    auto store = openStore();
    service->store = store.get();
    reply = server->route(authed("POST", "/v1/unlock-request", token));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"locked":false})");
    // The vault was already open, so the second call didn't ask the user again.
    EXPECT_EQ(service->unlockRequests.size(), 1u);
}

TEST_F(RouterTest, UnlockedVaultRoutesAreNotHereYet) {
    const std::string token = pair(APIClient::Kind::cli);
    auto store = openStore();
    service->store = store.get();
    // The store has to be open here; with a locked vault the same path would answer 423 and never
    // reach the 404.
    auto reply = server->route(authed("GET", "/v1/nothing", token));
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(json(reply)["error"], "No such route");
}

TEST_F(RouterTest, McpNeedsPostAndWorksWhileLocked) {
    const std::string token = pair(APIClient::Kind::agent);
    auto reply = server->route(authed("GET", "/mcp", token));
    EXPECT_EQ(reply.status, 405);
    EXPECT_EQ(json(reply)["error"], "Use POST");
    // The token is checked before the request gets to the endpoint.
    EXPECT_EQ(server->route(request("POST", "/mcp")).status, 401);

    reply = server->route(authed("POST", "/mcp", token, R"({"jsonrpc":"2.0","id":1,"method":"nothing/here"})"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(json(reply)["id"], 1);
    // This is JSON-RPC's "method not found". The HTTP status stays 200 because the error is
    // carried inside the reply, under the id of the request.
    EXPECT_EQ(json(reply)["error"]["code"], -32601);
    EXPECT_TRUE(service->unlockRequests.empty());
    // Without an id the message is a JSON-RPC notification, which expects no result, hence 202.
    EXPECT_EQ(server->route(authed("POST", "/mcp", token, R"({"jsonrpc":"2.0","method":"x"})")).status, 202);
    EXPECT_EQ(server->route(authed("POST", "/mcp", token, "[]")).status, 400);
}

TEST_F(RouterTest, GenerateFollowsTheBody) {
    const std::string token = pair(APIClient::Kind::cli);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
    // lambda that returns a string.
    auto generated = [&](const std::string& body) {
        auto reply = server->route(authed("POST", "/v1/generate", token, body));
        EXPECT_EQ(reply.status, 200);
        return json(reply)["password"].get<std::string>();
    };
    EXPECT_EQ(generated("").size(), 20u);
    EXPECT_EQ(generated("{}").size(), 20u);
    EXPECT_EQ(generated("[1]").size(), 20u);
    // Zero words means an ordinary password, so the length applies. Lengths above 128 are cut to
    // 128, as the next line shows.
    EXPECT_EQ(generated(R"({"words":0,"length":12})").size(), 12u);
    EXPECT_EQ(generated(R"({"length":500})").size(), 128u);
    EXPECT_EQ(generated(R"({"length":"12"})").size(), 20u);  // wrong type: ignored
    EXPECT_EQ(generated(R"({"length":12.5})").size(), 20u);
    // Five words are one followed by four more, each after a hyphen. The digits are optional in
    // the pattern because not every word has to carry them. MatchesRegex tests the whole string,
    // so anything extra would fail.
    EXPECT_THAT(generated(R"({"words":5})"), MatchesRegex("[A-Z][a-z]+[0-9]?[0-9]?(-[A-Z][a-z]+[0-9]?[0-9]?){4}"));
    EXPECT_THAT(generated(R"({"words":3,"digits":false})"), MatchesRegex("[A-Z][a-z]+(-[A-Z][a-z]+){2}"));
    EXPECT_THAT(generated(R"({"length":30,"symbols":false,"digits":false})"), MatchesRegex("[A-Za-z]{30}"));
}

TEST_F(RouterTest, JsonBodyIsAnObjectOrEmpty) {
    struct Case {
        std::string body;
        Json want;
    };
    // An array or a bare string is valid JSON but gives an empty object as well, so routes can
    // look up keys without first checking what kind of value they got.
    const Case kCases[] = {
        {"", Json::object()}, {"[1,2]", Json::object()}, {"not json", Json::object()}, {"\"text\"", Json::object()},
        {R"({"title":"A"})", Json{{"title", "A"}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.body);
        HTTPRequest r;
        r.body = c.body;
        EXPECT_EQ(Router::jsonBody(r), c.want);
    }
}

}  // namespace
}  // namespace quenvar
