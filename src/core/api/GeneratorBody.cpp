/*
 * Lays the members present in a body over the default generator options and hands the result to
 * the password generator.
 */
#include "api/GeneratorBody.h"

#include "api/BodyMembers.h"
#include "tools/GeneratorOptions.h"
#include "tools/PasswordGenerator.h"

namespace quenvar::api {

std::string generate(const json::Json& body) {
    GeneratorOptions options;
    // Zero or a negative count keeps the default mode, so {"words": 0} gives the same options as
    // an empty body.
    if (auto words = integerMember(body, "words"); words && *words > 0) {
        options.mode = GeneratorOptions::Mode::memorable;
        options.words = *words;
    }
    if (auto length = integerMember(body, "length")) options.length = *length;
    if (auto symbols = booleanMember(body, "symbols")) options.symbols = *symbols;
    if (auto digits = booleanMember(body, "digits")) options.digits = *digits;
    return PasswordGenerator::generate(options);
}

}  // namespace quenvar::api
