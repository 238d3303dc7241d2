#pragma once
// Random passwords, memorable passphrases and PINs. Every choice is one bounded draw from a random
// source, in a fixed order, so that a scripted source reproduces a result exactly.

#include <string>
#include <string_view>

#include "platform/Random.h"
#include "tools/GeneratorOptions.h"

namespace quenvar::PasswordGenerator {

// Look-alike-free alphabets: no l, I, O, 0 or 1.
inline constexpr std::string_view lower = "abcdefghijkmnopqrstuvwxyz";
inline constexpr std::string_view upper = "ABCDEFGHJKLMNPQRSTUVWXYZ";
inline constexpr std::string_view digitChars = "23456789";
inline constexpr std::string_view symbolChars = "!@#$%^&*()-_=+[]{};:,.?";

/// A new secret as the options say, drawn from the secure random source. Never fails.
std::string generate(const GeneratorOptions& options);
/// The same, drawing from `random`.
std::string generate(const GeneratorOptions& options, RandomSource& random);

}  // namespace quenvar::PasswordGenerator
