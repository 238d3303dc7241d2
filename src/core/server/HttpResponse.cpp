/*
 * Builds reply records and turns them into the bytes of an HTTP/1.1 message. A value goes through
 * json(), error() being a thin wrapper over it, and serializeReply() later adds the framing
 * headers and, for an accepted Origin, the cross-origin ones. No state is kept between calls.
 */
#include "server/HttpResponse.h"

#include <array>

#include "text/Unicode.h"

namespace quenvar {

HTTPResponse HTTPResponse::json(const json::Json& value, int status) {
    HTTPResponse response;
    response.status = status;
    try {
        response.body = json::writeSorted(value);
    } catch (...) {
        // The status set above survives this fallback, so an error that cannot be written still
        // goes out with its own code.
        response.body = "{}";
    }
    response.headers["Content-Type"] = "application/json";
    return response;
}

HTTPResponse HTTPResponse::error(std::string_view message, int status) {
    return json(json::Json{{"error", std::string(message)}}, status);
}

namespace http {

bool allowedOrigin(const std::string* origin) {
    if (origin == nullptr) return true;
    static constexpr std::array<std::string_view, 3> kExtensionSchemes = {
        "chrome-extension://", "moz-extension://", "safari-web-extension://"};
    // Only this copy is lower-cased; the caller's string keeps its letter case for the echo in
    // serializeReply().
    const std::string lower = text::lowercased(*origin);
    for (std::string_view scheme : kExtensionSchemes) {
        if (lower.starts_with(scheme)) return true;
    }
    return false;
}

namespace {

// A bare LF may sit inside a header value (lines end at CR LF only); echoing it would let the value
// write header lines of its own.
bool hasControlCharacter(std::string_view s) {
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

}  // namespace

std::string serializeReply(const HTTPResponse& response, const std::string* origin) {
    // Works on a copy so that the assignments below replace a route's values of the same name
    // without changing its reply. Content-Length counts bytes: a body of "{}" gives 2.
    std::map<std::string, std::string> headers = response.headers;
    headers["Content-Length"] = std::to_string(response.body.size());
    headers["Connection"] = "close";
    headers["Cache-Control"] = "no-store";
    // allowedOrigin() also accepts a missing Origin, so the null test must come first to protect
    // the dereferences.
    if (origin != nullptr && allowedOrigin(origin) && !hasControlCharacter(*origin)) {
        headers["Access-Control-Allow-Origin"] = *origin;
        headers["Access-Control-Allow-Headers"] = "Authorization, Content-Type";
        headers["Access-Control-Allow-Methods"] = "GET, POST, PUT, DELETE, OPTIONS";
        headers["Vary"] = "Origin";
    }
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + (response.status == 200 ? " OK" : " Status");
    out += "\r\n";
    for (const auto& [name, value] : headers) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    out += "\r\n";
    out += response.body;
    return out;
}

}  // namespace http
}  // namespace quenvar
