#pragma once
// The tool's client of the local API: base address, bearer token and token file, one blocking
// exchange, the authenticated call with its exit statuses, error texts and query strings.
//
// Exit statuses: 1 error, 2 not paired, 3 application not running, 4 locked.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/Json.h"

namespace quenvar::net {
class HttpClient;
}

namespace quenvar::cli {

inline constexpr std::string_view kDefaultBase = "http://127.0.0.1:7878";
/// The longest one exchange with the API may take.
inline constexpr std::chrono::seconds kRequestTimeout{60};

/// The API's address: QVR_URL when it is set (any value, trailing slashes dropped), else
/// kDefaultBase. Computed once; a value that is no http:// or https:// URL ends the process with
/// status 1.
const std::string& base();

/// Where the token is kept: $XDG_DATA_HOME/Quenvar/cli-token when that variable is an absolute
/// path, else ~/.local/share/Quenvar/cli-token. Empty when there is no home directory.
const std::filesystem::path& tokenFile();

/// QVR_TOKEN when set and not empty (exactly as given), else the token file's trimmed text; none
/// when neither gives a token.
std::optional<std::string> savedToken();

struct ApiReply {
    long status = 0;
    std::string body;
};

/// One exchange with the API: `path` (query included) appended to base() unchanged. Ends the
/// process with status 2 when `auth` is asked for and there is no token, with status 3 when no
/// reply arrives or the loopback server belongs to another user.
ApiReply request(std::string_view method, std::string_view path, const std::optional<json::OrderedJson>& body,
                 bool auth);

/// The tool's one HTTP client (no proxy, user agent "qvr", loopback servers of this user only),
/// created on first use.
net::HttpClient& httpClient();

/// Closes the connection to the API and the HTTP client's other descriptors (a later request opens
/// them again), so that a child process started afterwards inherits none of them.
void closeConnections();

/// An authenticated request whose reply must be 2xx: its JSON object or array, else an empty
/// object. Ends the process on failure: 2 on 401, 4 on 423, 1 on any other status.
json::Json call(std::string_view method, std::string_view path,
                const std::optional<json::OrderedJson>& body = std::nullopt);

/// The message of a failed reply: its JSON "error" text, else the body as UTF-8, else empty.
std::string errorText(std::string_view body);

using QueryPairs = std::vector<std::pair<std::string, std::optional<std::string>>>;

/// "" or "?name=value&…" over the pairs with a present, non-empty value, values percent-encoded.
std::string queryString(const QueryPairs& pairs);

/// Every character but Unicode letters, marks and digits and "-._~" as %XX escapes of its UTF-8
/// bytes (upper-case hex). Ill-formed UTF-8 is escaped byte by byte.
std::string percentEncoded(std::string_view text);

/// The reply body read as a JSON document, none when it is not one.
std::optional<json::Json> parseReply(std::string_view body);

}  // namespace quenvar::cli
