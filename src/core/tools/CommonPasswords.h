#pragma once
// Passwords so common that any guesser tries them first.

#include <string>
#include <unordered_set>

namespace quenvar::CommonPasswords {

/// 106 well-known common passwords in lower case, built once (thread-safe); matched by whole text.
const std::unordered_set<std::string>& set();

}  // namespace quenvar::CommonPasswords
