#pragma once
// The passphrase words: 808 distinct lower-case ASCII words of four to six letters, sorted.

#include <string>
#include <string_view>
#include <vector>

namespace quenvar::WordList {

/// The list as stored: words separated by single blanks, one line per group of initial letters.
std::string_view text();

/// The words, split from text() once per process (thread-safe).
const std::vector<std::string>& words();

}  // namespace quenvar::WordList
