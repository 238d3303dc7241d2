// qvr reaching a loopback server that another user of the machine runs (a squatter on the port):
// it sends nothing, not even the request line, and says whose server it found.

#include <gtest/gtest.h>

#include "cli/CliFixture.h"
#include "json/Json.h"
#include "support/OtherUserProcess.h"

namespace quenvar::testing {
namespace {

// Accepts connections and prints, for each, how many bytes it received before the peer hung up.
constexpr const char* kRecorder = R"(
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(16)
print(s.getsockname()[1], flush=True)
while True:
    c, _ = s.accept()
    c.settimeout(2)
    got = b""
    try:
        while chunk := c.recv(65536):
            got += chunk
    except OSError:
        pass
    print(len(got), flush=True)
    c.close()
)";

class ForeignServerTest : public CliTest {};

TEST_F(ForeignServerTest, NothingIsSentToAnotherUsersServerAndQvrSaysWhoseItIs) {
    if (auto why = OtherUserProcess::unavailable()) GTEST_SKIP() << *why;
    OtherUserProcess squatter(kRecorder);
    const std::optional<std::string> port = squatter.readLine();
    ASSERT_TRUE(port) << "the listener of nobody did not start";
    const std::string message = "The server at 127.0.0.1:" + *port + " belongs to another user (uid 65534); "
                                "Quenvar isn't running for you.";
    const StubApi unused;

    struct Case {
        std::string name;
        std::string base;
        Words words;
    };
    const Case kCases[] = {
        {"authenticated read", "http://127.0.0.1:" + *port, {"read", "qvr://Mail/password"}},
        {"status, no token", "http://127.0.0.1:" + *port, {"status"}},
        {"pairing code", "http://127.0.0.1:" + *port, {"pair", "123456"}},
        {"host named localhost", "http://localhost:" + *port, {"whoami"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const QvrResult r = run(unused, c.words, {{"QVR_URL", c.base}});
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, message + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(squatter.readLine(), "0");  // connected, and not one byte followed
    }

    const QvrResult bridge = run(unused, {"mcp"}, {{"QVR_URL", "http://127.0.0.1:" + *port}},
                                 "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}\n");
    EXPECT_EQ(bridge.status, 0);
    EXPECT_EQ(json::parse(bridge.out)["error"]["message"], message);
    EXPECT_EQ(squatter.readLine(), "0");
}

}  // namespace
}  // namespace quenvar::testing
