#pragma once
// The request side of the wire: a pure function over the bytes received so far on a connection.
// No socket calls, no state between calls: the connection calls it again after every chunk.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "server/HttpRequest.h"

namespace quenvar::http {

/// A request (head and body) may use at most this many bytes; a connection holding more is closed
/// without a reply. Bounds the memory one local process can make the server hold per connection.
inline constexpr std::size_t kMaxRequestBytes = 4'000'000;

/// What the bytes received so far amount to.
struct ParseResult {
    enum class Kind {
        incomplete,  ///< keep reading (also a head that can never be read: not UTF-8, no request line)
        request,     ///< `request` holds the complete request
        drop,        ///< close the connection without a reply (negative Content-Length, or a body that
                     ///< can never fit within kMaxRequestBytes)
        refuse,      ///< answer 400 with `message` (a transfer coding such as chunked)
    };
    Kind kind = Kind::incomplete;
    HTTPRequest request;
    std::string message;
};

/// Classifies the bytes received so far; never throws on any input.
ParseResult parseRequest(std::string_view bytes);

/// The complete request, or none while it is incomplete or unreadable (the drop and refuse cases
/// included).
std::optional<HTTPRequest> parse(std::string_view bytes);

}  // namespace quenvar::http
