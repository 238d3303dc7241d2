// mcp: an MCP client speaking JSON-RPC on standard input and output, bridged line by line to the
// app's MCP endpoint. No MCP state here; every request gets an answer, a failed one a -32000 error.

#include <cerrno>
#include <cstdio>
#include <utility>

#include <unistd.h>

#include "ApiClient.h"
#include "Commands/Commands.h"
#include "Console.h"
#include "net/HttpClient.h"
#include "text/Unicode.h"

namespace quenvar::cli {
namespace {

// The endpoint refuses messages above 4,000,000 bytes itself (and the client then gets an error);
// a line far beyond that is dropped while it is read instead of being held in memory whole.
constexpr std::size_t kMaxLineBytes = 64 * 1024 * 1024;

// Reads standard input one line at a time with plain read(2), so that nothing is held back in a
// buffer while the client waits for the answer to the line it just sent.
class LineReader {
public:
    std::optional<std::string> next() {
        for (;;) {
            if (const std::size_t nl = buffer_.find('\n', scanned_); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                scanned_ = 0;
                if (std::exchange(overlong_, false)) continue;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line;
            }
            if (buffer_.size() > kMaxLineBytes) {
                overlong_ = true;
                buffer_.clear();
            }
            scanned_ = buffer_.size();
            if (ended_) {
                if (buffer_.empty() || overlong_) return std::nullopt;
                std::string line = std::move(buffer_);
                buffer_.clear();
                scanned_ = 0;
                return line;
            }
            char chunk[65536];
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ended_ = true;
                continue;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    std::string buffer_;
    std::size_t scanned_ = 0;
    bool ended_ = false;
    // The rest of a line that went past kMaxLineBytes is being read and dropped.
    bool overlong_ = false;
};

std::string errorLine(const json::Json& id, std::string message) {
    json::OrderedJson reply = json::OrderedJson::object();
    reply["jsonrpc"] = "2.0";
    reply["id"] = id;
    reply["error"] = json::OrderedJson{{"code", -32000}, {"message", std::move(message)}};
    return json::writeCompact(reply);
}

}  // namespace

void cmdMCP() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::string url = base() + "/mcp";
    LineReader input;
    while (std::optional<std::string> line = input.next()) {
        if (text::trimWhitespace(*line).empty()) continue;
        const std::optional<json::Json> message = json::tryParse(*line);
        if (!message || !message->is_object()) continue;

        // The token is read for every message: pairing while the bridge runs takes effect at once.
        const std::optional<std::string> token = savedToken();
        net::HttpExchange exchange;
        exchange.method = "POST";
        exchange.url = url;
        exchange.headers = {"Content-Type: application/json", "Authorization: Bearer " + token.value_or("")};
        exchange.body = *line;
        exchange.timeout = kRequestTimeout;
        long status = 0;
        std::string body;
        std::optional<std::string> refused;  // another user's server: nothing was sent
        try {
            net::HttpReply reply = httpClient().send(exchange);
            status = reply.status;
            body = std::move(reply.body);
        } catch (const net::ForeignPeerError& e) {
            refused = e.what();
        } catch (const net::HttpError&) {
            status = 0;
        }

        const auto id = message->find("id");
        if (id == message->end()) continue;
        if (status == 200 && !body.empty() && text::isValidUtf8(body)) {
            out(body + "\n");
            continue;
        }
        std::string text;
        if (refused) {
            text = *refused;
        } else if (status == 0) {
            text = "Quenvar app is not running. Ask the user to open it.";
        } else if (status == 401) {
            text = "The qvr CLI is not paired. Ask the user to run `qvr pair <code>`.";
        } else {
            text = "Quenvar error " + std::to_string(status) + ": " + errorText(body);
        }
        out(errorLine(*id, std::move(text)) + "\n");
    }
}

}  // namespace quenvar::cli
