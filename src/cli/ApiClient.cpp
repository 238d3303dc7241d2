/*
 * Turns the tool's commands into HTTP exchanges with the local API and failures into exit
 * statuses. call() goes through request(), which joins base() and the path, adds the token from
 * savedToken() and sends through the one client that httpClient() keeps. The address and the token
 * file's path are worked out once per process, while the token is looked up again for each
 * authenticated request. request() escapes nothing, so variable text in a path has to pass through
 * percentEncoded() or queryString() first.
 */
#include "ApiClient.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "Console.h"
#include "net/HttpClient.h"
#include "platform/File.h"
#include "text/Unicode.h"

namespace quenvar::cli {
namespace {

// Documents come back whole in one reply; anything larger than this is no reply of ours.
constexpr std::size_t kMaxReplyBytes = 512 * 1024 * 1024;
// A token is 43 characters; a larger file is not a token file.
constexpr std::size_t kMaxTokenFileBytes = 64 * 1024;

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<std::filesystem::path> homeDirectory() {
    // An empty HOME counts as unset: as a path it would make tokenFile() relative to the current
    // directory.
    if (auto home = environment("HOME"); home && !home->empty()) return std::filesystem::path(*home);
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return std::filesystem::path(entry->pw_dir);
    return std::nullopt;
}

// Kept between requests (a run of them shares one connection) until closeConnections().
std::optional<net::HttpClient>& clientSlot() {
    // Empty before the first request and again after closeConnections().
    static std::optional<net::HttpClient> client;
    return client;
}

// Length of the well-formed UTF-8 sequence at `i`, 0 when the byte there starts none.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 0x6, so 2; 0xE2 >> 4 is 0xE, so 3. A
    // continuation byte such as 0x82 matches no case and gives 0.
    const std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    // The lead byte only promises a length; the check also refuses wrong continuation bytes, as in
    // 0xC3 0x28.
    return text::isValidUtf8(s.substr(i, n)) ? n : 0;
}

}  // namespace

net::HttpClient& httpClient() {
    std::optional<net::HttpClient>& client = clientSlot();
    // A reference returned earlier dangles once closeConnections() has emptied the slot, so fetch
    // it anew for each use.
    if (!client)
        client.emplace(
            net::HttpClientOptions{.environmentProxy = false,
                                   .maxReplyBytes = kMaxReplyBytes,
                                   .userAgent = "qvr",
                                   .loopbackPeerMustBeOwnUser = true});
    return *client;
}

const std::string& base() {
    static const std::string value = [] {
        const std::optional<std::string> configured = environment("QVR_URL");
        if (!configured) return std::string(kDefaultBase);
        const std::optional<net::UrlParts> url = net::splitUrl(*configured);
        const std::string scheme = url ? text::lowercased(url->scheme) : "";
        if (scheme != "http" && scheme != "https")
            fail("QVR_URL is not an http:// or https:// address: “" + *configured + "”.");
        // Paths are appended as "/v1/…": a trailing slash would make them "//v1/…".
        std::string trimmed = *configured;
        while (trimmed.ends_with('/')) trimmed.pop_back();
        return trimmed;
    }();
    return value;
}

const std::filesystem::path& tokenFile() {
    static const std::filesystem::path value = []() -> std::filesystem::path {
        const std::filesystem::path relative = std::filesystem::path("Quenvar") / "cli-token";
        // A relative value is passed over, since the file's place would then depend on the
        // directory the tool is started in.
        if (auto xdg = environment("XDG_DATA_HOME"); xdg && std::filesystem::path(*xdg).is_absolute())
            return std::filesystem::path(*xdg) / relative;
        if (auto home = homeDirectory()) return *home / ".local" / "share" / relative;
        return {};
    }();
    return value;
}

std::optional<std::string> savedToken() {
    if (auto token = environment("QVR_TOKEN"); token && !token->empty()) return token;
    if (tokenFile().empty()) return std::nullopt;
    std::string bytes;
    try {
        bytes = file::readAll(tokenFile(), kMaxTokenFileBytes);
    } catch (const std::exception&) {
        // Any failure to read counts as having no token, so request() reports "Not paired" instead
        // of a file error.
        return std::nullopt;
    }
    if (!text::isValidUtf8(bytes)) return std::nullopt;
    std::string token = text::trimWhitespaceAndNewlines(bytes);
    // A file of nothing but whitespace must not lead to a bearer header without a token.
    if (token.empty()) return std::nullopt;
    return token;
}

ApiReply request(std::string_view method, std::string_view path, const std::optional<json::OrderedJson>& body,
                 bool auth) {
    net::HttpExchange exchange;
    exchange.method = std::string(method);
    exchange.url = base() + std::string(path);
    exchange.timeout = kRequestTimeout;
    exchange.headers.push_back("Content-Type: application/json");
    if (auth) {
        // Looked up before anything is sent, so a missing token ends the process without
        // contacting the API.
        const std::optional<std::string> token = savedToken();
        if (!token) fail("Not paired. Open Quenvar → Settings → Browser & Agents and run: qvr pair <code>", 2);
        exchange.headers.push_back("Authorization: Bearer " + *token);
    }
    if (body) exchange.body = json::writeCompact(*body);
    try {
        net::HttpReply reply = httpClient().send(exchange);
        return {reply.status, std::move(reply.body)};
    } catch (const net::ForeignPeerError& e) {
        fail(e.what(), 3);  // the token and the body were never sent
    } catch (const net::HttpError& e) {
        fail(std::string("Quenvar isn't running (") + e.what() + "). Open the app first.", 3);
    }
}

void closeConnections() { clientSlot().reset(); }

std::optional<json::Json> parseReply(std::string_view body) { return json::tryParse(body); }

json::Json call(std::string_view method, std::string_view path, const std::optional<json::OrderedJson>& body) {
    const ApiReply reply = request(method, path, body, true);
    if (reply.status >= 200 && reply.status <= 299) {
        std::optional<json::Json> value = parseReply(reply.body);
        // A success without a usable document, such as an empty body or a bare `true`, becomes {},
        // so callers get an object or array in every case.
        if (value && (value->is_object() || value->is_array())) return std::move(*value);
        return json::Json::object();
    }
    if (reply.status == 401) fail("Not paired or token revoked. Run: qvr pair <code>", 2);
    if (reply.status == 423) fail("The vault is locked. Unlock Quenvar (or run `qvr signin`) and try again.", 4);
    // 401 and 423 have ended the process above, so the server's own text is shown only for the
    // other statuses.
    std::string message = errorText(reply.body);
    if (message.empty()) message = "Quenvar error " + std::to_string(reply.status);
    fail(message, 1);
}

std::string errorText(std::string_view body) {
    if (std::optional<json::Json> value = parseReply(body); value && value->is_object()) {
        if (auto it = value->find("error"); it != value->end() && it->is_string()) return it->get<std::string>();
    }
    // Bytes that are not UTF-8 are kept off the terminal; call() then falls back to the status, as
    // in "Quenvar error 500".
    if (!text::isValidUtf8(body)) return "";
    return std::string(body);
}

std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    auto escape = [&](std::string_view bytes) {
        // The bytes must be unsigned: a negative char would shift to a negative index into kHex.
        // "/" is 0x2F and gives "%2F".
        for (unsigned char b : bytes) {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(c);
            ++i;
            continue;
        }
        const std::size_t n = sequenceLength(text, i);
        // Covers ill-formed bytes (0) and the remaining ASCII (1). Advancing by a single byte lets
        // a valid sequence right after a bad byte still be recognised.
        if (n <= 1) {
            escape(text.substr(i, 1));
            ++i;
            continue;
        }
        const std::string_view sequence = text.substr(i, n);
        const std::u32string cp = text::toCodePoints(sequence);
        // "é" is a letter and stays as it is; "€" is a symbol and becomes "%E2%82%AC".
        if (cp.size() == 1 && text::isLetterMarkOrNumber(cp[0]))
            out.append(sequence);
        else
            escape(sequence);
        i += n;
    }
    return out;
}

std::string queryString(const QueryPairs& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // Skipped pairs leave `out` untouched, so "?" goes to the first pair written: an absent
        // vault followed by tag "a b" gives "?tag=a%20b". Names are written unescaped and must
        // already be fit for a URL.
        if (!value || value->empty()) continue;
        out += out.empty() ? "?" : "&";
        out += name + "=" + percentEncoded(*value);
    }
    return out;
}

}  // namespace quenvar::cli
