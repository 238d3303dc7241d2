// Generator options from a request body (POST /v1/generate and the generate_password tool).

#include <cstdint>
#include <limits>

#include "server/LocalServer.h"
#include "tools/GeneratorOptions.h"
#include "tools/PasswordGenerator.h"

namespace quenvar {
namespace {

// An integer member, or none when absent, of another JSON type, or outside 64 bits.
std::optional<std::int64_t> integerMember(const json::Json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    return it->get<std::int64_t>();
}

std::optional<bool> booleanMember(const json::Json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

}  // namespace

std::string LocalServer::generate(const json::Json& body) {
    GeneratorOptions options;
    if (body.is_object()) {
        if (auto words = integerMember(body, "words"); words && *words > 0) {
            options.mode = GeneratorOptions::Mode::memorable;
            options.words = *words;
        }
        if (auto length = integerMember(body, "length")) options.length = *length;
        if (auto symbols = booleanMember(body, "symbols")) options.symbols = *symbols;
        if (auto digits = booleanMember(body, "digits")) options.digits = *digits;
    }
    return PasswordGenerator::generate(options);
}

}  // namespace quenvar
