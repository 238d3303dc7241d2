#pragma once
// The reply side of the wire: the reply record, JSON replies and the bytes written for a reply.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json/Json.h"

namespace quenvar {

/// A reply as a route builds it; the framing headers are added when it is written.
struct HTTPResponse {
    int status = 200;
    std::string body;
    std::map<std::string, std::string> headers;

    /// The value written compactly with sorted keys ("{}" when it cannot be written), with the single
    /// header Content-Type: application/json; never throws.
    static HTTPResponse json(const json::Json& value, int status = 200);

    /// {"error": message} with the given status.
    static HTTPResponse error(std::string_view message, int status);

    friend bool operator==(const HTTPResponse&, const HTTPResponse&) = default;
};

namespace http {

/// True when there is no Origin, or when it is a browser extension's (chrome-extension://,
/// moz-extension://, safari-web-extension://, any letter case). Web pages are refused.
bool allowedOrigin(const std::string* origin);

/// The whole reply message: status line ("OK" for 200, "Status" otherwise), the reply's headers
/// with Content-Length, Connection: close and Cache-Control: no-store set over them, the four
/// cross-origin headers for an allowed, present Origin, a blank line and the body.
std::string serializeReply(const HTTPResponse& response, const std::string* origin);

}  // namespace http
}  // namespace quenvar
