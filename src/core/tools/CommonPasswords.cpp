/*
 * Keeps the common passwords as compile-time text and copies them into a hash set on the first
 * call of set(); later calls return that same set. Lookup is by exact bytes, so a caller has to
 * lower-case its candidate first, as PasswordStrength::evaluate does, and an entry written with a
 * capital could never match there.
 */
#include "tools/CommonPasswords.h"

#include <string_view>

namespace quenvar::CommonPasswords {
namespace {

// The perennial top entries of published leaked-password rankings.
constexpr std::string_view kEntries[] = {
    // Digits only.
    "0000", "1111", "1212", "1234", "12345", "123456", "1234567", "12345678", "123456789", "1234567890",
    "000000", "111111", "112233", "121212", "123123", "123321", "654321", "666666", "555555", "159753",
    "11111111", "987654321", "7777777", "222222",
    // Letters, or letters and digits.
    "password", "password1", "password123", "passw0rd", "p@ssw0rd", "qwerty", "qwerty123", "qwertyuiop",
    "abc123", "abcd1234", "abcdef", "a123456", "aa123456", "iloveyou", "admin", "admin123", "welcome",
    "monkey", "dragon", "letmein", "football", "baseball", "soccer", "hockey", "sunshine", "princess",
    "1q2w3e4r", "1qaz2wsx", "zaq12wsx", "qazwsx", "123qwe", "qwe123", "master", "shadow", "superman",
    "batman", "michael", "jennifer", "jordan", "hunter", "trustno1", "starwars", "whatever", "hello",
    "hello123", "freedom", "charlie", "login", "access", "flower", "mustang", "computer", "michelle",
    "jessica", "pepper", "daniel", "andrew", "joshua", "maggie", "ginger", "summer", "cheese", "buster",
    "thomas", "robert", "tigger", "secret", "asdfgh", "asdfghjkl", "zxcvbnm", "google", "lovely", "loveme",
    "test", "test123", "guest", "changeme", "default", "banana", "chocolate", "cookie", "purple",
};

}  // namespace

const std::unordered_set<std::string>& set() {
    // If building the set throws, for instance when memory runs out, the static stays
    // uninitialised and the next call builds it again.
    static const std::unordered_set<std::string> kSet = [] {
        std::unordered_set<std::string> s;
        // A repeated entry is silently dropped here, which would leave the set smaller than the
        // list.
        for (auto e : kEntries) s.emplace(e);
        return s;
    }();
    return kSet;
}

}  // namespace quenvar::CommonPasswords
