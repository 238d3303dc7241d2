// Another user of the machine reaching the server over loopback: the connection is closed as it is
// accepted, whatever it sends, and the user's own pairing is none the worse for it.

#include <gtest/gtest.h>

#include "support/OtherUserProcess.h"
#include "support/RawHttpClient.h"
#include "support/ServerHarness.h"

namespace quenvar {
namespace {

using namespace std::chrono_literals;
using testing::OtherUserProcess;
using testing::ServerHarness;

// Sends each request given on its own connection and prints how many bytes came back.
constexpr const char* kAsker = R"(
import socket, sys
port, code = int(sys.argv[1]), sys.argv[2]
def ask(request):
    got = b""
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        s.sendall(request.encode())
        while chunk := s.recv(65536):
            got += chunk
    except OSError:
        pass
    print(len(got), flush=True)
def post(path, body):
    return f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: {len(body)}\r\n\r\n{body}"
ask(post("/v1/pair", '{"code":"%s","name":"thief","kind":"cli"}' % code))
ask(post("/v1/pair", '{"name":"thief","kind":"agent"}'))
ask("GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
ask("GET /v1/status HTTP/1.1\r\nHost: evil.example\r\n\r\n")
)";

TEST(ForeignPeerTest, AnotherUsersConnectionsGetNoReplyAndLeaveThePairingCodeToTheUser) {
    if (auto why = OtherUserProcess::unavailable()) GTEST_SKIP() << *why;
    ServerHarness h;
    const std::string code = h.onMain([&] { return h.server->registry().pairingCode(); });

    OtherUserProcess other(kAsker, {std::to_string(h.port()), code});
    for (const char* request : {"right code", "approval request", "status", "foreign host"}) {
        SCOPED_TRACE(request);
        EXPECT_EQ(other.readLine(), "0");  // closed without a byte, not even a 403
    }

    h.onMain([&] {
        EXPECT_TRUE(h.service->pairingRequests.empty());
        EXPECT_TRUE(h.service->activity.empty());
        EXPECT_TRUE(h.server->registry().clients().empty());
        EXPECT_TRUE(h.server->registry().requests().empty());
        EXPECT_EQ(h.server->registry().pairingCode(), code);
        // Four refused connections, one reason: told once.
        ASSERT_EQ(h.refusals.size(), 1u);
        EXPECT_EQ(h.refusals[0].outcome, sockets::SocketOwner::Outcome::owner);
        EXPECT_EQ(h.refusals[0].uid, OtherUserProcess::kUid);
    });

    const testing::RawReply paired = testing::exchange(
        h.port(), {testing::requestText("POST", "/v1/pair", {}, R"({"code":")" + code + R"(","name":"me","kind":"cli"})")});
    ASSERT_EQ(paired.status, 200) << paired.raw;
    EXPECT_EQ(h.onMain([&] { return h.server->registry().clients().at(0).name; }), "me");
}

}  // namespace
}  // namespace quenvar
