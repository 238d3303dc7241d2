#pragma once
// The tool's two output forms: tables and item label lines for people (secret values masked unless
// revealed), and one pretty JSON value with sorted keys for programs.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "json/Json.h"

namespace quenvar::cli {

/// Eight U+2022 bullets, shown in place of a hidden value.
inline constexpr std::string_view kMask = "••••••••";

/// The field kinds whose values are hidden unless revealed: concealed, totp, sshPrivateKey.
const std::set<std::string, std::less<>>& secretKinds();

/// The number of user-perceived characters (extended grapheme clusters) of the text.
std::size_t characterCount(std::string_view text);
/// The first `count` user-perceived characters of the text.
std::string firstCharacters(std::string_view text, std::size_t count);

/// `text` with every control character (C0, DEL, C1) shown as U+FFFD, so that a title cannot move
/// the cursor or retitle the terminal. With `lineBreaks`, tabs and line breaks (LF, CR LF) stay.
std::string displayText(std::string_view text, bool lineBreaks = false);

/// A table: "(no items)" when there are no rows; else the header and each row, columns as wide as
/// their widest cell (at most 48 characters, longer cells cut with "…"), the last column unpadded;
/// control characters shown as by displayText.
std::string formatTable(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows);
void printTable(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows);

/// An item as label lines (labels padded to 18 characters); secret field values masked unless
/// `reveal`, a one-time code shown as the item's current code.
std::string formatItem(const json::Json& item, bool reveal);
void printItem(const json::Json& item, bool reveal);

/// An item reply for JSON output without --reveal: its password, one-time code and secret field
/// values replaced by kMask.
json::Json maskedItem(json::Json item);

/// The JSON output form: pretty, keys sorted, and a line break.
void printJson(const json::Json& value);

/// A reply value as table text: text unchanged, numbers in decimal, true and false as 1 and 0,
/// null or absent as empty text.
std::string textForm(const json::Json* value);

/// The member `key` of `object` (an object), or null when absent or `object` is no object.
const json::Json* member(const json::Json& object, std::string_view key);

/// The member's text when it is a string, else empty text.
std::string stringMember(const json::Json& object, std::string_view key);

}  // namespace quenvar::cli
