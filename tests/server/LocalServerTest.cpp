// The server through real sockets on a free loopback port: framing, limits, guards, CORS, pairing
// and tokens end to end.

#include "server/LocalServer.h"

#include <sys/stat.h>

#include <fstream>
#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crypto/VaultCrypto.h"
#include "platform/Clock.h"
#include "store/VaultStore.h"
#include "support/RawHttpClient.h"
#include "support/ServerHarness.h"

namespace quenvar {
namespace {

using namespace std::chrono_literals;
using testing::exchange;
using testing::RawConnection;
using testing::requestText;
using testing::ServerHarness;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

json::Json bodyOf(const testing::RawReply& reply) { return json::parse(reply.body); }

// Polls `done` until it holds or `timeout` passes.
template <class Fn>
bool waitFor(Fn done, std::chrono::milliseconds timeout = 5000ms) {
    // The condition is tested before the clock, so `done` runs at least once and a condition that
    // already holds returns without sleeping.
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Short limits that let a test see a timeout quickly. The idle timeout lies well below the request
// deadline, so a test can tell which of the two closed a connection. Limits not set here keep
// their defaults.
LocalServer::Limits quickLimits() {
    LocalServer::Limits limits;
    limits.idleReadTimeout = 300ms;
    limits.requestDeadline = 1500ms;
    limits.lingerTimeout = 300ms;
    return limits;
}

// The cuts fall inside tokens: the first piece ends at "POST /v", the second inside the word
// "Host", and the body is split after `{"nam`. The server must therefore join the bytes before it
// parses them.
TEST(LocalServerTest, RequestArrivingInPiecesIsAssembled) {
    ServerHarness h;
    const std::string body = R"({"name":"split"})";
    const std::string head = "POST /v1/pair HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n";
    auto reply = exchange(h.port(), {head.substr(0, 7), head.substr(7, 20), head.substr(27), body.substr(0, 5),
                                     body.substr(5)},
                          30ms);
    // A pairing request without a code waits for the user's approval, hence 202 and "pending"
    // instead of a token.
    ASSERT_EQ(reply.status, 202) << reply.raw;
    EXPECT_EQ(bodyOf(reply)["status"], "pending");
    EXPECT_EQ(h.onMain([&] { return h.service->pairingRequests.at(0).name; }), "split");
}

TEST(LocalServerTest, StatusReplyHasTheFixedFraming) {
    ServerHarness h;
    auto reply = exchange(h.port(), {requestText("GET", "/v1/status")});
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.headers.at("Connection"), "close");
    EXPECT_EQ(reply.headers.at("Cache-Control"), "no-store");
    EXPECT_EQ(reply.headers.at("Content-Type"), "application/json");
    EXPECT_EQ(reply.headers.at("Content-Length"), std::to_string(reply.body.size()));
    // Compared as one string, so the order of the keys and the absence of spaces count as well as
    // the values.
    EXPECT_EQ(reply.body, R"({"app":"Quenvar","autofill":{},"locked":true,"vault":null,"version":"1.2.3"})");
}

TEST(LocalServerTest, UnreadableRequestsCloseWithoutReply) {
    ServerHarness h(quickLimits());
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The first three are complete in bytes but malformed. The last two are merely unfinished: 3
    // of 10 declared body bytes, and a head without its blank line. They become hopeless once the
    // sending side is shut down.
    const Case kCases[] = {
        {"LF-only head", "GET /v1/status HTTP/1.1\nHost: 127.0.0.1\n\n"},
        {"head not UTF-8", "GET /\xff HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
        {"one-word request line", "GET\r\nHost: 127.0.0.1\r\n\r\n"},
        {"body shorter than declared", requestText("POST", "/v1/pair", {"Content-Length: 10"}) + "abc"},
        {"no blank line yet", "GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RawConnection conn(h.port());
        conn.write(c.bytes);
        conn.finishSending();  // the peer is done: no reply ever comes
        auto reply = conn.reply(3000ms);
        EXPECT_TRUE(reply.closedWithoutReply) << reply.raw;
    }
}

// A negative length is a readable number that cannot be met, so the connection is dropped, unlike
// the unreadable "abc" in the next test, which counts as no body.
TEST(LocalServerTest, NegativeContentLengthClosesAtOnce) {
    ServerHarness h;
    RawConnection conn(h.port());
    conn.write(requestText("POST", "/v1/pair", {"Content-Length: -5"}) + R"({"name":"x"})");
    EXPECT_TRUE(conn.closedWithin(2000ms));  // without waiting for a timeout
    EXPECT_TRUE(h.onMain([&] { return h.server->registry().requests().empty(); }));
}

TEST(LocalServerTest, UnreadableContentLengthMeansEmptyBody) {
    ServerHarness h;
    auto reply = exchange(h.port(), {requestText("POST", "/v1/pair", {"Content-Length: abc"}) + R"({"name":"x"})"});
    ASSERT_EQ(reply.status, 202);
    // The name "x" was in the bytes sent, so the fallback name shows that they were not taken as a
    // body.
    EXPECT_EQ(h.onMain([&] { return h.service->pairingRequests.at(0).name; }), "agent");  // body not read
}

TEST(LocalServerTest, ChunkedBodyIsRefusedWith400) {
    ServerHarness h;
    // The body is a well-formed chunk, with hex c announcing the 12 bytes of the JSON text, so the
    // refusal is due to the transfer coding and not to broken framing.
    auto reply = exchange(h.port(), {requestText("POST", "/v1/pair",
                                                 {"Transfer-Encoding: chunked", "Origin: chrome-extension://abc"}) +
                                     "c\r\n{\"name\":\"x\"}\r\n0\r\n\r\n"});
    EXPECT_EQ(reply.status, 400);
    EXPECT_THAT(bodyOf(reply)["error"].get<std::string>(), HasSubstr("Content-Length"));
    EXPECT_EQ(reply.headers.at("Access-Control-Allow-Origin"), "chrome-extension://abc");
    EXPECT_TRUE(h.onMain([&] { return h.server->registry().requests().empty(); }));  // nothing happened

    // The host and origin guards still come first.
    const std::string chunked = "c\r\n{\"name\":\"x\"}\r\n0\r\n\r\n";
    reply = exchange(h.port(), {"POST /v1/pair HTTP/1.1\r\nHost: evil.example\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                chunked});
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(bodyOf(reply)["error"], "Forbidden host");
    reply = exchange(h.port(), {requestText("POST", "/v1/pair", {"Transfer-Encoding: chunked", "Origin: https://evil.example"}) +
                                chunked});
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(bodyOf(reply)["error"], "Web pages may not talk to Quenvar.");
    // A refused web page gets no allow header, so its browser keeps the reply from the page's
    // script; the extension above did get one.
    EXPECT_FALSE(reply.headers.contains("Access-Control-Allow-Origin"));
}

TEST(LocalServerTest, RequestOfExactlyTheCapIsServedOneByteMoreIsNot) {
    ServerHarness h;
    auto requestOf = [](std::size_t total) {
        const std::string head = "POST /v1/generate HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: ";
        // Takes off 7 digits for the length and 4 bytes for the closing CRLF pair. This fits only
        // while the body length has seven digits, and the size assertion below catches a cap where
        // it does not.
        const std::size_t bodyBytes = total - head.size() - 7 - 4;
        return head + std::to_string(bodyBytes) + "\r\n\r\n" + std::string(bodyBytes, ' ');
    };
    const std::string atCap = requestOf(http::kMaxRequestBytes);
    ASSERT_EQ(atCap.size(), http::kMaxRequestBytes);
    auto reply = exchange(h.port(), {atCap});
    EXPECT_EQ(reply.status, 401);  // parsed and routed: no token

    // The extra byte is in the body and the declared length matches it, so the total size is the
    // one thing wrong with this request.
    EXPECT_TRUE(exchange(h.port(), {requestOf(http::kMaxRequestBytes + 1)}).closedWithoutReply);

    // A head that never ends is cut off once the buffer passes the cap.
    RawConnection conn(h.port());
    conn.write("GET / HTTP/1.1\r\nX: " + std::string(http::kMaxRequestBytes, 'a'));
    EXPECT_TRUE(conn.reply(5000ms).closedWithoutReply);
}

// Closing a TCP socket with unread input makes the kernel send a reset, which can destroy a reply
// the client has not read yet. The 100,000 stray bytes provoke that case, and the reply must still
// arrive whole.
TEST(LocalServerTest, ExtraBytesAfterTheBodyDoNotSpoilTheReply) {
    ServerHarness h;
    auto reply = exchange(h.port(), {requestText("GET", "/v1/status") + std::string(100'000, 'x')});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(bodyOf(reply)["app"], "Quenvar");
}

TEST(LocalServerTest, IdleConnectionIsClosedAfterTheReadTimeout) {
    ServerHarness h(quickLimits());
    RawConnection conn(h.port());
    conn.write("GET /v1/status HTTP/1.1\r\n");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(conn.closedWithin(3000ms));
    // The bound is a little under the 300 ms limit because the server may have started its timer
    // before `start` was taken.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
}

TEST(LocalServerTest, TricklingRequestIsClosedAtTheDeadline) {
    ServerHarness h(quickLimits());
    RawConnection conn(h.port());
    const auto start = std::chrono::steady_clock::now();
    // Each byte restarts the idle wait, so a limit on the total time has to end this connection.
    // The 5 s bound on the loop stops the test if the server never closes it.
    bool open = true;
    while (open && std::chrono::steady_clock::now() - start < 5s) {
        open = conn.write("X") && !conn.closedWithin(100ms);  // well inside the idle timeout
    }
    EXPECT_FALSE(open);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(LocalServerTest, AtTheCapTheLongestWaitingConnectionMakesRoom) {
    LocalServer::Limits limits = quickLimits();
    // These limits are raised far beyond the length of the test, so a closed connection can be
    // explained only by the cap of 2.
    limits.idleReadTimeout = 5s;
    limits.headDeadline = 5s;
    limits.requestDeadline = 10s;
    limits.maxOpenConnections = 2;
    ServerHarness h(limits);
    RawConnection oldest(h.port());
    oldest.write("GET /v1/status HTTP/1.1\r\n");
    // Waiting for the count before opening the next connection fixes which of the two the server
    // saw first.
    ASSERT_TRUE(waitFor([&] { return h.server->openConnections() == 1; }));
    RawConnection younger(h.port());
    younger.write("GET /v1/status HTTP/1.1\r\n");
    ASSERT_TRUE(waitFor([&] { return h.server->openConnections() == 2; }));

    // This third connection exceeds the cap. It is served, the oldest one pays for it, and the
    // younger one stays usable: it completes its head below and gets a normal reply.
    EXPECT_EQ(exchange(h.port(), {requestText("GET", "/v1/status")}).status, 200);
    EXPECT_TRUE(oldest.closedWithin(2000ms));
    EXPECT_FALSE(younger.closedWithin(100ms));
    younger.write("Host: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(younger.reply(3000ms).status, 200);
}

TEST(LocalServerTest, WhileEveryOpenConnectionIsBeingAnsweredNewcomersWait) {
    LocalServer::Limits limits = quickLimits();
    limits.maxOpenConnections = 2;
    ServerHarness h(limits);
    std::promise<void> release;
    // A shared future can be copied into the posted task, while a plain one can only be moved.
    // Until the promise is set, the test reads just the server's own counters, since work sent
    // through the main queue would wait behind this task.
    std::shared_future<void> released = release.get_future().share();
    h.main.post([released] { released.wait(); });  // the main queue is busy, say with a vault save

    std::vector<std::future<int>> answered;
    for (int i = 0; i < 2; ++i) {
        // Each exchange blocks until its reply comes, so it needs a thread of its own;
        // launch::async guarantees one.
        answered.push_back(std::async(std::launch::async, [&] {
            return exchange(h.port(), {requestText("GET", "/v1/status")}).status;
        }));
    }
    // Both requests complete and waiting for the main queue: an incomplete one would rightly be
    // closed to make room for the newcomer.
    ASSERT_TRUE(waitFor([&] { return h.server->requestsInFlight() == 2; }));
    RawConnection waiting(h.port());  // the kernel accepts it into the backlog
    waiting.write(requestText("GET", "/v1/status"));
    // 400 ms is longer than the 300 ms idle timeout of quickLimits(), so this also shows that
    // connections waiting for their answer are not closed as idle.
    EXPECT_TRUE(waiting.readAll(400ms).empty());
    EXPECT_EQ(h.server->openConnections(), 2u);  // nobody was closed to make room

    release.set_value();
    EXPECT_EQ(waiting.reply(3000ms).status, 200);
    for (auto& a : answered) EXPECT_EQ(a.get(), 200);
}

TEST(LocalServerTest, NormalRequestIsAnsweredWithinASecondWhileHundredsOfSlowConnectionsAreOpen) {
    ServerHarness h;  // the product's limits
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<RawConnection>(h.port()));
        slow.back()->write("GET /v1/status HTTP/1.1\r\nX-Slow: ");
    }
    // More connections are opened than the cap allows, so the count settles at the cap and the
    // surplus ones have been pushed out. Writes to those may fail below, which is why their result
    // is ignored.
    ASSERT_TRUE(waitFor([&] { return h.server->openConnections() == h.server->limits().maxOpenConnections; }));
    for (auto& c : slow) c->write("a");  // a byte now and then keeps them from looking idle

    // All places are taken by unfinished requests, so a new request depends on the server making
    // room for it promptly.
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto reply = exchange(h.port(), {requestText("GET", "/v1/status")});
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(reply.status, 200);
        EXPECT_LT(took, 1s);
    }
}

TEST(LocalServerTest, HeadMustArriveWithinItsDeadlineButTheBodyMayTakeLonger) {
    LocalServer::Limits limits = quickLimits();
    // Only the head deadline is short here, so a close after about 600 ms cannot come from the
    // idle timeout or the request deadline.
    limits.headDeadline = 600ms;
    limits.idleReadTimeout = 5s;
    limits.requestDeadline = 10s;
    ServerHarness h(limits);

    RawConnection trickler(h.port());
    const auto start = std::chrono::steady_clock::now();
    const std::string head = requestText("GET", "/v1/status");
    bool open = true;
    // Stops one byte short of the full head, so the request can never become complete. At up to 50
    // ms a byte, 600 ms have passed after about 12 bytes, while the request line is still being
    // sent.
    for (std::size_t i = 0; open && i < head.size() - 1; ++i) {
        open = trickler.write(head.substr(i, 1)) && !trickler.closedWithin(50ms);
    }
    EXPECT_FALSE(open);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 550ms);
    EXPECT_LT(took, 3s);

    // The second half sends the head at once and only the body slowly. Taking 1.2 s, twice the
    // head deadline, it must still be answered, which shows that this deadline stops counting when
    // the head is complete.
    const std::string body = R"({"name":"slow body"})";
    RawConnection slowBody(h.port());
    slowBody.write("POST /v1/pair HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n\r\n");
    for (char c : body) {
        std::this_thread::sleep_for(60ms);  // 1.2 s in all: past the head deadline
        ASSERT_TRUE(slowBody.write(std::string(1, c)));
    }
    EXPECT_EQ(slowBody.reply(3000ms).status, 202);
}

TEST(LocalServerTest, HugeHeadsAreCutOffAtTheCapWithoutSlowingAnyoneDown) {
    ServerHarness h;
    // The size of head that once kept the server busy: 340,000 header lines, 3.4 MB.
    std::string huge = "POST /v1/pair HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 340'000; ++i) huge += "X-Pad: 12\r\n";
    RawConnection attacker(h.port());
    const auto start = std::chrono::steady_clock::now();
    attacker.write(huge);  // fails part way: the server closes after the cap
    EXPECT_TRUE(attacker.reply(5000ms).closedWithoutReply);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

    // Heads just inside the caps with bodies a byte at a time, on 32 connections at once.
    std::string head = "POST /v1/pair HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n";
    // A line takes 391 to 393 bytes with its line end, so 150 of them come to about 59 kB. The
    // assertion below keeps the head under its cap, as a longer one would be cut off and test
    // nothing.
    for (int i = 0; i < 150; ++i) head += "X-Pad-" + std::to_string(i) + ": " + std::string(380, 'p') + "\r\n";
    head += "\r\n";
    ASSERT_LT(head.size(), http::kMaxHeadBytes);
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 32; ++i) {
        slow.push_back(std::make_unique<RawConnection>(h.port()));
        slow.back()->write(head);
    }
    std::atomic<bool> stop{false};
    // Sends one byte to each connection in turn without a pause, so the server is woken constantly
    // for bodies that are far from complete. Until the join, this thread alone uses `slow`.
    std::thread trickle([&] {
        while (!stop) {
            for (auto& c : slow) c->write("b");
        }
    });
    std::chrono::steady_clock::duration slowest{};
    for (int i = 0; i < 20; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        // EXPECT and not ASSERT: an early return would destroy the running thread object before
        // the join, and that ends the whole program.
        EXPECT_EQ(exchange(h.port(), {requestText("GET", "/v1/status")}).status, 200);
        slowest = std::max(slowest, std::chrono::steady_clock::now() - t0);
    }
    stop = true;
    trickle.join();
    // The slowest of the 20 replies is judged and not the average, so a single stall fails the
    // test. The factor widens the bound for slower builds.
    EXPECT_LT(slowest, 500ms * testing::kLatencyScale);
}

TEST(LocalServerTest, ReplyLargerThanTheSendBufferArrivesWhole) {
    ServerHarness h;
    const std::string token = h.pairDirectly(APIClient::Kind::cli, "cli");
    auto store = VaultStore::create(h.dir / "vault.qvr", "Home", "pw", "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT", 2);
    std::string notes;
    // Numbered lines make the text differ throughout, so a piece that is lost, repeated or out of
    // order shows up in the comparison.
    for (int i = 0; notes.size() < 6'000'000; ++i) notes += "line " + std::to_string(i) + "\n";
    // The service is used on the main queue, so the store is filled and attached there. The
    // service receives a plain pointer, and `store` in this test remains the owner.
    h.onMain([&] {
        Item item(store->payload().vaults.front().id, ItemCategory::secureNote, "Big");
        item.notes = notes;
        store->add(item);
        h.service->store = store.get();
    });

    // The main queue writes what the socket takes at once and leaves the rest to the server queue.
    const auto reply = exchange(h.port(), {requestText("GET", "/v1/items/Big", {"Authorization: Bearer " + token})});
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers.at("Content-Length"), std::to_string(reply.body.size()));
    EXPECT_EQ(bodyOf(reply)["notes"], notes);
    // `store` was declared after the harness and is destroyed before it, so the service has to let
    // go of the pointer first.
    h.onMain([&] { h.service->store = nullptr; });
}

// This process's resident memory in bytes.
std::size_t residentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The line reads like "VmRSS:   1234 kB". Dropping the 6 characters of the label leaves a
        // number that stoull reads past the spaces and up to the unit: 1234 x 1024 = 1,263,616
        // bytes. Without such a line the result is 0.
        if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

TEST(LocalServerTest, MemoryFollowsWhatConnectionsSentAndGoesBackDownAfterwards) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory for its own checks";
#endif
    LocalServer::Limits limits = quickLimits();
    // Long timeouts keep the server from dropping connections while 128 of them are still being
    // filled.
    limits.idleReadTimeout = 30s;
    limits.headDeadline = 30s;
    limits.requestDeadline = 60s;
    ServerHarness h(limits);
    constexpr std::size_t kMB = 1024 * 1024;
    constexpr int kConnections = 128;
    const std::string hugeHead = "GET / HTTP/1.1\r\nX: " + std::string(4 * kMB, 'a');
    // The 200 bytes leave room for the head, so the request stays under the cap. Declaring one
    // byte more than is sent keeps it unfinished, and the server has to hold on to what it
    // received.
    const std::size_t bodyBytes = http::kMaxRequestBytes - 200;
    const std::string bigBody =
        "POST /v1/generate HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(bodyBytes + 1) +
        "\r\n\r\n" + std::string(bodyBytes, ' ');
    // Measured after the large strings above are built, so the test's own copies are part of the
    // baseline and not charged to the server.
    const std::size_t baseline = residentBytes();

    // 4 MB heads without their end: each is cut off at the head cap, so together they hold little.
    std::vector<std::unique_ptr<RawConnection>> conns;
    for (int i = 0; i < kConnections; ++i) {
        conns.push_back(std::make_unique<RawConnection>(h.port()));
        conns.back()->write(hugeHead);
    }
    for (auto& c : conns) EXPECT_TRUE(c->closedWithin(5000ms));
    // 128 heads of 4 MB would be 512 MB if they were kept whole; 32 MB is the allowance for all of
    // them together.
    EXPECT_LT(residentBytes(), baseline + 32 * kMB);
    conns.clear();

    // Bodies one byte short of their declared length: all held at once, then given back.
    for (int i = 0; i < kConnections; ++i) {
        conns.push_back(std::make_unique<RawConnection>(h.port()));
        ASSERT_TRUE(conns.back()->write(bigBody));
    }
    const std::size_t held = kConnections * bodyBytes;
    // The lower bound of nine tenths proves that the bodies really are in memory. Without it, the
    // later check that memory goes down could pass with nothing ever held.
    EXPECT_TRUE(waitFor([&] { return residentBytes() > baseline + held * 9 / 10; }, 20000ms))
        << (residentBytes() - baseline) / kMB << " MB held";
    EXPECT_LT(residentBytes(), baseline + held * 2);  // no more than the bytes sent, give or take growth
    conns.clear();
    // The connections must be gone on the server's side before their memory can be expected back,
    // so the two waits come in this order.
    ASSERT_TRUE(waitFor([&] { return h.server->openConnections() == 0; }));
    EXPECT_TRUE(waitFor([&] { return residentBytes() < baseline + 32 * kMB; }, 10000ms))
        << (residentBytes() - baseline) / kMB << " MB still held";
}

TEST(LocalServerTest, GuardsComeInOrderHostOriginTokenLock) {
    ServerHarness h;
    const std::string token = h.pairDirectly(APIClient::Kind::cli);
    // Sends the header lines exactly as given, including Host, so that each request below can get
    // one guard further than the one before it.
    auto send = [&](std::vector<std::string> headers) {
        std::string req = "GET /v1/items HTTP/1.1\r\n";
        for (auto& line : headers) req += line + "\r\n";
        return exchange(h.port(), {req + "\r\n"});
    };
    // Both the host and the origin are wrong here, and the host message in the reply shows which
    // is checked first.
    auto r = send({"Host: evil.example", "Origin: https://evil.example"});
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(bodyOf(r)["error"], "Forbidden host");
    r = send({"Host: 127.0.0.1:7878", "Origin: https://evil.example"});
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(bodyOf(r)["error"], "Web pages may not talk to Quenvar.");
    r = send({"Host: 127.0.0.1:7878"});
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(bodyOf(r)["error"], "Not paired. Pair this client first.");
    r = send({"Host: 127.0.0.1:7878", "Authorization: Bearer " + token});
    EXPECT_EQ(r.status, 423);
    EXPECT_EQ(bodyOf(r)["error"], "The vault is locked. Unlock Quenvar and try again.");
    // Exactly one entry: the three requests refused earlier did not ask the user to unlock, and
    // the one with a valid token did so under its client's name.
    EXPECT_EQ(h.onMain([&] { return h.service->unlockRequests; }), std::vector<std::string>{"test client"});
}

TEST(LocalServerTest, PreflightAndExtensionOriginsGetCrossOriginHeaders) {
    ServerHarness h;
    // The path does not exist, yet the preflight succeeds, so it is answered before routing. The
    // scheme is recognised in any letter case, while the origin is sent back exactly as it came.
    auto r = exchange(h.port(), {requestText("OPTIONS", "/no/such/path", {"Origin: Chrome-Extension://abc"})});
    EXPECT_EQ(r.statusLine, "HTTP/1.1 204 Status");
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.headers.at("Content-Length"), "0");
    EXPECT_EQ(r.headers.at("Access-Control-Allow-Origin"), "Chrome-Extension://abc");
    EXPECT_EQ(r.headers.at("Access-Control-Allow-Methods"), "GET, POST, PUT, DELETE, OPTIONS");
    EXPECT_EQ(r.headers.at("Access-Control-Allow-Headers"), "Authorization, Content-Type");
    EXPECT_EQ(r.headers.at("Vary"), "Origin");
    EXPECT_FALSE(r.headers.contains("Content-Type"));

    r = exchange(h.port(), {requestText("GET", "/v1/status")});
    EXPECT_FALSE(r.headers.contains("Access-Control-Allow-Origin"));
    EXPECT_FALSE(r.headers.contains("Vary"));
    // Error replies to extensions carry them too, so the extension can read the message.
    r = exchange(h.port(), {requestText("GET", "/v1/whoami", {"Origin: moz-extension://x"})});
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.headers.at("Access-Control-Allow-Origin"), "moz-extension://x");
}

constexpr std::string_view kPausedOneSecond =
    "Too many wrong pairing codes, so Quenvar made a new one. Try again in 1 second with the code shown in "
    "Quenvar → Settings → Browser & Agents.";

TEST(LocalServerTest, PairingByCodeAndFiveWrongCodesRotateIt) {
    // The clock and its override come before the harness, so they are destroyed after the server
    // that reads the time. The time stands still unless the test moves it, which keeps the pause
    // from running out by itself.
    FixedClock clock(*parseISO8601("2026-03-05T14:07:00Z"));  // moved on the main queue only
    ScopedClockOverride useClock(clock);
    ServerHarness h;
    auto pair = [&](const std::string& code) {
        json::Json body = {{"code", code}, {"name", "my cli"}, {"kind", "cli"}};
        return exchange(h.port(), {requestText("POST", "/v1/pair", {}, json::writeSorted(body))});
    };
    const std::string code = h.onMain([&] { return h.server->registry().pairingCode(); });
    // The code is random, so the wrong guess is chosen to differ from it even when the code is
    // 000000.
    const std::string wrong = code == "000000" ? "000001" : "000000";
    // All five attempts get the same 401, the fifth included; the new code and the pause show up
    // only afterwards.
    for (int i = 0; i < 5; ++i) {
        auto r = pair(wrong);
        EXPECT_EQ(r.status, 401);
        EXPECT_EQ(bodyOf(r)["error"],
                  "Wrong pairing code. Open Quenvar → Settings → Browser & Agents for the current code.");
    }
    const std::string rotated = h.onMain([&] { return h.server->registry().pairingCode(); });
    EXPECT_NE(rotated, code);
    // Code pairing pauses: even the new code waits.
    auto paused = pair(rotated);
    EXPECT_EQ(paused.status, 429);
    EXPECT_EQ(paused.headers.at("Retry-After"), "1");
    EXPECT_EQ(bodyOf(paused)["error"], kPausedOneSecond);
    h.onMain([&] { clock.advance(1s); });
    // The clock has moved past the pause, so this attempt is judged again. One wrong code does not
    // trigger another change, so `rotated` still works next.
    EXPECT_EQ(pair(code).status, 401);  // the old code is dead

    auto r = pair(rotated);
    ASSERT_EQ(r.status, 200);
    const std::string token = bodyOf(r)["token"];
    EXPECT_THAT(token, MatchesRegex("[A-Za-z0-9_-]{43}"));
    auto activity = h.onMain([&] { return h.service->activity; });
    ASSERT_EQ(activity.size(), 1u);
    EXPECT_EQ(activity[0].client, "my cli");
    EXPECT_EQ(activity[0].action, "paired");
    EXPECT_EQ(activity[0].detail, "cli");

    // clients.json holds the digest, never the token; owner-only.
    const auto file = h.dir / "clients.json";
    const std::string bytes = testing::readBytes(file);
    EXPECT_THAT(bytes, HasSubstr(VaultCrypto::sha256Hex(token)));
    EXPECT_EQ(bytes.find(token), std::string::npos);
    // MatchesRegex covers the whole text, so the file holds exactly one client with these five
    // fields in sorted order. There is no lastUsedAt yet, because the token has not been used.
    EXPECT_THAT(bytes, MatchesRegex(R"(\[\{"createdAt":"[0-9T:Z-]{20}","id":"[0-9A-F-]{36}","kind":"cli",)"
                                    R"("name":"my cli","tokenHash":"[0-9a-f]{64}"\}\])"));
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto who = exchange(h.port(), {requestText("GET", "/v1/whoami", {"Authorization: Bearer " + token})});
    ASSERT_EQ(who.status, 200);
    EXPECT_EQ(bodyOf(who)["name"], "my cli");
    EXPECT_THAT(testing::readBytes(file), HasSubstr(R"("lastUsedAt":")"));  // rewritten on use
}

TEST(LocalServerTest, GuessingLoopIsPausedAfterTheFifthWrongCodeAndTheCodeChangesOnce) {
    FixedClock clock(*parseISO8601("2026-03-05T14:07:00Z"));
    ScopedClockOverride useClock(clock);
    std::vector<std::string> codes;  // outlives the server that writes it
    ServerHarness h;
    const std::string code = h.onMain([&] {
        // The callback fills `codes` on the server's side, so the test later reads the list
        // through the main queue as well.
        h.server->registry().onCodeChange([&](const std::string& c) { codes.push_back(c); });
        return h.server->registry().pairingCode();
    });
    auto pair = [&](const std::string& guess) {
        return exchange(h.port(), {requestText("POST", "/v1/pair", {}, R"({"kind":"cli","code":")" + guess + R"("})")});
    };
    std::map<int, int> statuses;
    for (int i = 0, sent = 0; sent < 300; ++i) {
        char guess[12];
        std::snprintf(guess, sizeof guess, "%06d", i);
        // The right code is left out and not counted, so exactly 300 wrong guesses are sent
        // whatever the code is.
        if (guess == code) continue;
        ++statuses[pair(guess).status];
        ++sent;
    }
    // The clock stands still, so the pause lasts for the rest of the loop: 5 guesses are judged
    // and 295 turned away. Those turned away do not count as wrong, or the code would change again
    // every fifth guess, 300 / 5 = 60 times.
    EXPECT_EQ(statuses, (std::map<int, int>{{401, 5}, {429, 295}}));
    const std::string current = h.onMain([&] { return h.server->registry().pairingCode(); });
    EXPECT_EQ(h.onMain([&] { return codes; }), std::vector<std::string>{current});  // replaced once, not 60 times

    // The user's right code waits out the pause like everyone else, then pairs.
    EXPECT_EQ(pair(current).status, 429);
    // Tests the edge of the pause: still closed at 999 ms, open at exactly 1000 ms. The attempts
    // made in between do not lengthen it.
    h.onMain([&] { clock.advance(999ms); });
    EXPECT_EQ(pair(current).status, 429);
    h.onMain([&] { clock.advance(1ms); });
    EXPECT_EQ(pair(current).status, 200);
}

TEST(LocalServerTest, TokenHeaders) {
    ServerHarness h;
    const std::string token = h.pairDirectly(APIClient::Kind::agent, "agent one");
    struct Case {
        std::vector<std::string> headers;
        int status;
    };
    // The word "Bearer" is matched in any letter case and followed by one space; what comes after
    // it must equal the token exactly. The other header counts only when Authorization is absent.
    const Case kCases[] = {
        {{"Authorization: Bearer " + token}, 200},
        {{"Authorization: bearer " + token}, 200},
        {{"Authorization: BEARER " + token}, 200},
        {{"Authorization: bEaReR " + token}, 200},
        {{"authorization: " + token}, 200},                  // no bearer word: used whole
        {{"X-Qvr-Token: " + token}, 200},
        {{"Authorization: Bearer " + token, "x-qvr-token: wrong"}, 200},
        {{"Authorization: Bearer wrong", "x-qvr-token: " + token}, 401},  // Authorization wins
        {{"Authorization: Bearer", "x-qvr-token: " + token}, 401},        // "Bearer" alone is a (wrong) token
        {{"Authorization: Bearer  " + token}, 401},          // not trimmed
        {{"Authorization: Basic " + token}, 401},
        {{}, 401},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.headers.empty() ? "(none)" : c.headers[0]);
        auto r = exchange(h.port(), {requestText("GET", "/v1/whoami", c.headers)});
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(LocalServerTest, PairingByApproval) {
    ServerHarness h;
    // Returns the id of the new request. A lambda with a result cannot use ASSERT, which returns
    // without a value, so the status is checked with EXPECT.
    auto ask = [&](const std::string& name) {
        auto r = exchange(h.port(), {requestText("POST", "/v1/pair", {}, R"({"name":")" + name + R"(","kind":"cli"})")});
        EXPECT_EQ(r.status, 202);
        EXPECT_EQ(bodyOf(r)["status"], "pending");
        return bodyOf(r)["requestId"].get<std::string>();
    };
    auto poll = [&](const std::string& id) { return exchange(h.port(), {requestText("GET", "/v1/pair/" + id)}); };

    const std::string id = ask("approved one");
    EXPECT_THAT(id, MatchesRegex("[0-9A-F-]{36}"));
    auto seen = h.onMain([&] { return h.service->pairingRequests; });
    ASSERT_EQ(seen.size(), 1u);
    // Ids go out in upper case, so the stored id is compared in that form.
    EXPECT_EQ(seen[0].id.upper(), id);
    EXPECT_EQ(seen[0].kind, APIClient::Kind::cli);

    auto r = poll(id);
    EXPECT_EQ(r.status, 202);
    EXPECT_EQ(r.body, R"({"status":"pending"})");
    h.onMain([&] { h.server->registry().approve(*Uuid::parse(id)); });
    r = poll(Uuid::parse(id)->lower());  // either letter case
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(bodyOf(r)["status"], "approved");
    const std::string token = bodyOf(r)["token"];
    // The token is handed out once: the poll that delivered it used up the request, and the same
    // id is unknown from then on.
    r = poll(id);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(bodyOf(r)["error"], "Unknown or expired pairing request. Try again.");
    EXPECT_EQ(exchange(h.port(), {requestText("GET", "/v1/whoami", {"x-qvr-token: " + token})}).status, 200);

    const std::string denied = ask("denied one");
    h.onMain([&] { h.server->registry().deny(*Uuid::parse(denied)); });
    r = poll(denied);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(bodyOf(r)["error"], "The connection was declined in Quenvar.");
}

TEST(LocalServerTest, StoppedServerRefusesConnectionsAndAPortInUseThrows) {
    ServerHarness h;
    EXPECT_TRUE(h.server->isRunning());
    // Shares the main queue of the harness but has its own registry object, so the port is the one
    // thing the two servers compete for.
    auto other = LocalServer::create(h.main, h.port(), std::make_unique<ClientRegistry>(h.dir.path()), {}, "x");
    EXPECT_THROW(other->start(), std::system_error);
    EXPECT_FALSE(other->isRunning());

    const std::uint16_t port = h.port();
    h.server->stop();
    EXPECT_FALSE(h.server->isRunning());
    EXPECT_THROW(RawConnection{port}, std::runtime_error);

    // The harness asked for a free port, so a restart may land on a different one. The requests
    // below therefore ask the server for its port and do not reuse `port`.
    h.server->start();  // and again, on a new free port
    EXPECT_TRUE(h.server->isRunning());
    EXPECT_EQ(exchange(h.server->boundPort(), {requestText("GET", "/v1/status")}).status, 200);
    h.server->start();  // a second start changes nothing
    EXPECT_EQ(exchange(h.server->boundPort(), {requestText("GET", "/v1/status")}).status, 200);
}

TEST(LocalServerTest, AFixedPortCanBeListenedOnAgainRightAfterStop) {
    ServerHarness h;
    const std::uint16_t port = h.port();
    h.server->stop();
    auto again = LocalServer::create(h.main, port, std::make_unique<ClientRegistry>(h.dir.path()), {}, "x");
    // stop() must have released the port by the time it returns, since nothing here waits or
    // retries.
    ASSERT_NO_THROW(again->start());
    EXPECT_EQ(exchange(port, {requestText("GET", "/v1/status")}).status, 200);
}

TEST(LocalServerTest, ManyClientsAtOnceAreAllServed) {
    ServerHarness h;
    std::atomic<int> ok{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 16; ++t) {
        clients.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                // The threads only count successes in an atomic, and the test thread compares the
                // sum after joining them: 16 x 20 = 320 replies.
                if (exchange(h.port(), {requestText("GET", "/v1/status")}).status == 200) ++ok;
            }
        });
    }
    for (auto& c : clients) c.join();
    EXPECT_EQ(ok.load(), 16 * 20);
    // A client has its reply slightly before the server has finished closing the connection, so
    // the count gets a moment to reach 0.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(h.server->openConnections(), 0u);
}

TEST(LocalServerTest, ReleasedServerClosesItsListener) {
    auto h = std::make_unique<ServerHarness>();
    // Read before the harness is destroyed, as the port cannot be asked for afterwards. No stop()
    // is called, so destruction alone has to close the listener.
    const std::uint16_t port = h->port();
    h.reset();
    EXPECT_THROW(RawConnection{port}, std::runtime_error);
}

}  // namespace
}  // namespace quenvar
