#include "server/HttpParser.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text/Base64.h"
#include "text/Unicode.h"

namespace quenvar::http {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

std::vector<std::string_view> splitOmittingEmpty(std::string_view s, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = s.find(separator, start);
        if (end == std::string_view::npos) end = s.size();
        if (end > start) pieces.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// Decimal with an optional sign; anything else, and anything outside 64 bits, reads as 0.
std::int64_t contentLength(const std::string* value) {
    if (value == nullptr || value->empty()) return 0;
    std::string_view digits = *value;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
    }
    // Parse with the sign attached so that -9223372036854775808 still fits.
    std::string signedText = negative ? "-" + std::string(digits) : std::string(digits);
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), n);
    if (ec != std::errc() || end != signedText.data() + signedText.size()) return 0;
    return n;
}

void parseQuery(std::string_view query, std::map<std::string, std::string>& out) {
    for (std::string_view piece : splitOmittingEmpty(query, '&')) {
        std::size_t first = piece.find_first_not_of('=');
        if (first == std::string_view::npos) continue;  // only "=" signs
        piece.remove_prefix(first);
        std::string_view name = piece, value;
        if (std::size_t eq = piece.find('='); eq != std::string_view::npos) {
            name = piece.substr(0, eq);
            value = piece.substr(eq + 1);
        }
        auto decoded = [](std::string_view s) { return text::percentDecode(s).value_or(std::string(s)); };
        out[decoded(name)] = decoded(value);
    }
}

}  // namespace

ParseResult RequestParser::feed(std::string_view bytes) {
    if (state_ == State::done) return {};
    received_ += bytes.size();
    if (received_ > kMaxRequestBytes) return finish(ParseResult::Kind::drop);
    switch (state_) {
        case State::head:
            buffer_.append(bytes);
            return searchHead();
        case State::unreadable:
            return {};  // nothing can come of these bytes: they are counted, not kept
        case State::body:
            // Bytes past the declared body are never kept.
            buffer_.append(bytes.substr(0, bodyLength_ - buffer_.size()));
            return completeIfWhole();
        case State::done:
            break;
    }
    return {};
}

ParseResult RequestParser::searchHead() {
    const char* data = buffer_.data();
    const std::size_t size = buffer_.size();
    work_.bytesSearched += size - searchFrom_;
    std::size_t i = searchFrom_;
    for (;;) {
        const void* found = i < size ? std::memchr(data + i, '\r', size - i) : nullptr;
        if (found == nullptr) {
            searchFrom_ = size;
            break;
        }
        const auto cr = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        if (cr + 1 == size) {
            searchFrom_ = cr;  // the LF may come with the next bytes
            break;
        }
        if (data[cr + 1] != '\n') {
            i = cr + 1;
            continue;
        }
        // CR LF pairs cannot overlap, so the first CR LF that starts where the previous one ended
        // is the first CR LF CR LF.
        if (lastLineEnd_ == cr) return parseHead(cr - 2);
        ++lineEnds_;
        lastLineEnd_ = cr + 2;
        if (lineEnds_ - 1 > kMaxHeaderLines) return finish(ParseResult::Kind::drop);
        i = cr + 2;
    }
    // Every place where a head of kMaxHeadBytes could have ended has been seen.
    if (size >= kMaxHeadBytes + kHeadEnd.size()) return finish(ParseResult::Kind::drop);
    return {};
}

ParseResult RequestParser::parseHead(std::size_t headEnd) {
    ++work_.headParses;
    if (headEnd > kMaxHeadBytes) return finish(ParseResult::Kind::drop);
    const std::string_view bytes = buffer_;
    const std::string_view head = bytes.substr(0, headEnd);
    if (!text::isValidUtf8(head)) {
        state_ = State::unreadable;
        release();
        return {};
    }

    // Lines end at CR LF only; a lone LF stays inside its line.
    std::vector<std::string_view> lines;
    lines.reserve(lineEnds_);
    for (std::size_t start = 0;;) {
        std::size_t end = head.find("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(head.substr(start));
            break;
        }
        lines.push_back(head.substr(start, end - start));
        start = end + 2;
    }

    const auto requestLine = splitOmittingEmpty(lines.front(), ' ');
    if (requestLine.size() < 2) {
        state_ = State::unreadable;
        release();
        return {};
    }

    HTTPRequest& request = request_;
    request.method = std::string(requestLine[0]);
    const std::string_view target = requestLine[1];

    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        request.headers[text::lowercased(line.substr(0, colon))] = text::trimWhitespace(line.substr(colon + 1));
    }

    if (std::size_t q = target.find('?'); q != std::string_view::npos) {
        request.path = std::string(target.substr(0, q));
        parseQuery(target.substr(q + 1), request.query);
    } else {
        request.path = std::string(target);
    }

    // Bodies come by Content-Length only: a transfer coding would otherwise be read as an empty
    // body and the request answered as if it had succeeded.
    if (request.header("transfer-encoding") != nullptr) {
        ParseResult result = finish(ParseResult::Kind::refuse);
        result.message = "Send the body with Content-Length; chunked transfer coding is not supported.";
        return result;
    }

    const std::int64_t length = contentLength(request.header("content-length"));
    const std::size_t bodyStart = headEnd + kHeadEnd.size();
    if (length < 0 || static_cast<std::uint64_t>(length) > kMaxRequestBytes - std::min(bodyStart, kMaxRequestBytes)) {
        // A negative length names no body; one that cannot fit could never complete.
        return finish(ParseResult::Kind::drop);
    }
    bodyLength_ = static_cast<std::size_t>(length);
    state_ = State::body;
    // Keep only the body bytes that came with the head; the head's memory goes.
    buffer_.erase(0, bodyStart);
    if (buffer_.size() > bodyLength_) buffer_.resize(bodyLength_);
    if (buffer_.capacity() > 2 * buffer_.size() + 4096) buffer_.shrink_to_fit();
    return completeIfWhole();
}

ParseResult RequestParser::completeIfWhole() {
    if (buffer_.size() < bodyLength_) return {};
    // A small body that sits in a large buffer is copied out, so the buffer's memory goes now.
    request_.body = buffer_.capacity() > 2 * buffer_.size() + 4096 ? std::string(buffer_) : std::move(buffer_);
    return finish(ParseResult::Kind::request);
}

ParseResult RequestParser::finish(ParseResult::Kind kind) {
    state_ = State::done;
    release();
    ParseResult result;
    result.kind = kind;
    if (kind == ParseResult::Kind::request || kind == ParseResult::Kind::refuse) result.request = std::move(request_);
    request_ = {};
    return result;
}

void RequestParser::release() { std::string().swap(buffer_); }

ParseResult parseRequest(std::string_view bytes) {
    RequestParser parser;
    return parser.feed(bytes);
}

std::optional<HTTPRequest> parse(std::string_view bytes) {
    ParseResult result = parseRequest(bytes);
    if (result.kind != ParseResult::Kind::request) return std::nullopt;
    return std::move(result.request);
}

}  // namespace quenvar::http
