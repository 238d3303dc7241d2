// libFuzzer target: the request parser over arbitrary bytes. It must never crash, read out of
// bounds or hand back a body larger than what it was given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/HttpParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto result = quenvar::http::parseRequest(bytes);
    if (result.kind == quenvar::http::ParseResult::Kind::request) {
        if (result.request.body.size() > size || result.request.method.empty()) std::abort();
        // Parsing is pure: the same bytes give the same request.
        if (!(quenvar::http::parse(bytes) == result.request)) std::abort();
    }
    return 0;
}
