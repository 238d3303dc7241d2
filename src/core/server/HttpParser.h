#pragma once
// The request side of the wire: a state machine fed the bytes of one connection as they arrive.
// No socket calls. It remembers how far the head was searched and parses the head once, so a
// request costs work in proportion to its bytes however finely it is split.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "server/HttpRequest.h"

namespace quenvar::http {

/// A request (head and body) may use at most this many bytes; a connection holding more is closed
/// without a reply. Bounds the memory one local process can make the server hold per connection.
inline constexpr std::size_t kMaxRequestBytes = 4'000'000;
/// The head (request line and header lines, without the blank line) may use at most this many
/// bytes. Real clients send a few hundred; anything near this is an attempt to make the server
/// hold and search memory before it knows what the request is.
inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;
/// Header lines after the request line, at most. Browsers send about twenty.
inline constexpr std::size_t kMaxHeaderLines = 200;

/// What the bytes received so far amount to.
struct ParseResult {
    enum class Kind {
        incomplete,  ///< keep reading (also a head that can never be read: not UTF-8, no request line)
        request,     ///< `request` holds the complete request
        drop,        ///< close the connection without a reply (a cap passed, a negative Content-Length,
                     ///< or a body that can never fit within kMaxRequestBytes)
        refuse,      ///< answer 400 with `message` (a transfer coding such as chunked); `request`
                     ///< holds the head so that the guards can run first
    };
    Kind kind = Kind::incomplete;
    HTTPRequest request;
    std::string message;
};

/// Reads one request off a connection: feed it each chunk received, in order.
class RequestParser {
public:
    /// Takes the next bytes and says what all bytes fed so far amount to. Once the answer is not
    /// `incomplete` the parser is finished: later bytes are ignored and answered `incomplete`.
    /// Never throws on any input.
    ParseResult feed(std::string_view bytes);

    /// True once a readable head has been parsed (only body bytes may still be missing).
    bool headParsed() const { return state_ == State::body || state_ == State::done; }
    /// Every byte fed so far, including those no longer held.
    std::size_t received() const { return received_; }
    /// Bytes of memory held for the request right now.
    std::size_t heldBytes() const { return buffer_.capacity(); }

    /// What the bytes so far have cost: how many were searched for the end of the head, and how
    /// many times a head was parsed (never more than once).
    struct Work {
        std::size_t bytesSearched = 0;
        std::size_t headParses = 0;
    };
    const Work& work() const { return work_; }

private:
    enum class State { head, unreadable, body, done };

    ParseResult searchHead();
    ParseResult parseHead(std::size_t headEnd);
    ParseResult finish(ParseResult::Kind kind);
    ParseResult completeIfWhole();
    void release();

    State state_ = State::head;
    std::string buffer_;       ///< head state: every byte so far; body state: the body bytes so far
    std::size_t received_ = 0;
    std::size_t searchFrom_ = 0;                 ///< no CR before this index still needs a look
    std::optional<std::size_t> lastLineEnd_;     ///< index just past the last CR LF found
    std::size_t lineEnds_ = 0;                   ///< CR LF pairs that ended a head line
    std::size_t bodyLength_ = 0;
    HTTPRequest request_;
    Work work_;
};

/// Classifies a whole buffer at once (one parser fed one chunk); never throws on any input.
ParseResult parseRequest(std::string_view bytes);

/// The complete request, or none while it is incomplete or unreadable (the drop and refuse cases
/// included).
std::optional<HTTPRequest> parse(std::string_view bytes);

}  // namespace quenvar::http
