// libFuzzer target: the request parser over arbitrary bytes, fed whole and in pieces the way a
// connection feeds it. It must never crash or read out of bounds, never hand back a body larger
// than what it was given or a head past the caps, and the pieces must give the whole buffer's answer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/HttpParser.h"

using quenvar::http::ParseResult;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the piece sizes; the rest is what the peer sent.
    const unsigned seed = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const ParseResult whole = quenvar::http::parseRequest(bytes);
    if (whole.kind == ParseResult::Kind::request) {
        if (whole.request.body.size() > bytes.size() || whole.request.method.empty()) std::abort();
        if (whole.request.headers.size() > quenvar::http::kMaxHeaderLines) std::abort();
        // Parsing is pure: the same bytes give the same request.
        if (!(quenvar::http::parse(bytes) == whole.request)) std::abort();
    }

    quenvar::http::RequestParser parser;
    ParseResult pieces;
    std::size_t at = 0;
    for (unsigned i = 0; at < bytes.size(); ++i) {
        const std::size_t step = 1 + ((seed * 31u + i * 17u) % ((seed & 0x3f) + 1));
        const std::string_view piece = bytes.substr(at, step);
        at += piece.size();
        pieces = parser.feed(piece);
        if (pieces.kind != ParseResult::Kind::incomplete) break;
        // Memory follows the bytes received (string growth may double it).
        if (parser.heldBytes() > 2 * at + 4160) std::abort();
    }
    if (pieces.kind != whole.kind || !(pieces.request == whole.request) || pieces.message != whole.message) {
        std::abort();
    }
    if (parser.work().headParses > 1 || parser.work().bytesSearched > 2 * at + 4) std::abort();
    return 0;
}
