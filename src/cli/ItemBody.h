#pragma once
// The tool's word readers for item bodies ("label=value", "label[kind]=value", "section.label=value")
// and its two file operations, where "-" means the standard stream.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Startup.h"
#include "json/Json.h"

namespace quenvar::cli {

struct Assignment {
    std::string label;
    std::optional<std::string> kind;
    std::string value;

    friend bool operator==(const Assignment&, const Assignment&) = default;
};

/// Every word that does not start with "-" and holds an "=", as an assignment, in word order.
std::vector<Assignment> assignments(const Words& words);

/// The body of an item create or edit request: built-in keys (username, password, notes, title,
/// url, totp, tags and their aliases) as members, anything else as a custom field in "fields".
json::OrderedJson body(const std::vector<Assignment>& assignments);

/// A comma-separated list: empty pieces dropped, each piece trimmed of spaces and tabs (a piece of
/// blanks stays as empty text).
std::vector<std::string> commaList(std::string_view text);

/// The UTF-8 text of the file at `path`, or of standard input for none or "-". Ends the process
/// with "Cannot read …" (status 1) when it cannot be read or is not UTF-8.
std::string readInput(const std::optional<std::string>& path);

/// The UTF-8 text of the file at `path`. Ends the process with "Cannot read <path>" (status 1) when
/// it cannot be read, holds more than `maxBytes` or is not UTF-8.
std::string readTextFile(const std::string& path, std::size_t maxBytes);

/// Writes `bytes` to standard output for none or "-", else to the file at `path` owner-only and
/// whole or not at all (replacing an existing file). Ends the process with "Cannot write …"
/// (status 1) when that fails.
void writeOutput(std::string_view bytes, const std::optional<std::string>& path);

}  // namespace quenvar::cli
