#pragma once
// Start-up: the global flags, the command word, help, and dispatch to one handler.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::cli {

using Words = std::vector<std::string>;

/// The help text, without its final line break.
extern const std::string_view kHelpText;

/// The value of the first word that is one of `names` followed by a value word, or "name=value";
/// what it took is removed from `words`. None, and `words` unchanged, when no word matches (a name
/// as the last word has no value and stays).
std::optional<std::string> option(std::initializer_list<std::string_view> names, Words& words);

/// Removes the first word equal to `flag`; true when there was one.
bool takeFlag(std::string_view flag, Words& words);

/// A decimal integer: one optional "+" or "-", then digits only, within the signed 64-bit range.
std::optional<std::int64_t> wholeNumber(std::string_view text);

/// Runs the tool over the command-line words (program name excluded) and returns the exit status.
int runCli(Words args);

}  // namespace quenvar::cli
