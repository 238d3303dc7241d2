#pragma once
// Time-based one-time codes (RFC 6238 over the truncation of RFC 4226) from an otpauth URI or a
// bare base32 secret.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/Time.h"

namespace quenvar {

struct TOTP {
    enum class Algorithm { sha1, sha256, sha512 };

    /// The shared key; never empty in a parsed value.
    std::vector<std::uint8_t> secret;
    /// 1 to 18 in a parsed value.
    std::int64_t digits = 6;
    /// Seconds per step, at least 1 in a parsed value.
    std::int64_t period = 30;
    Algorithm algorithm = Algorithm::sha1;
    std::optional<std::string> issuer;
    std::optional<std::string> account;

    /// Reads an otpauth URI or a bare base32 secret; none when the text holds no usable secret or
    /// asks for a period below 1 or a digit count outside 1…18. Never throws.
    static std::optional<TOTP> parse(std::string_view text);

    /// The code at `t`: exactly `digits` decimal characters. Moments before 1970 count as 1970.
    /// Throws VaultError::crypto only if the HMAC library itself fails.
    std::string code(Timestamp t) const;
    /// Whole seconds until the step that holds `t` ends: `period` down to 1.
    std::int64_t secondsRemaining(Timestamp t) const;

    friend bool operator==(const TOTP&, const TOTP&) = default;
};

/// "SHA1", "SHA256" or "SHA512".
std::string_view rawValue(TOTP::Algorithm algorithm);
/// Exactly one of the three upper-case raw values; none otherwise.
std::optional<TOTP::Algorithm> totpAlgorithmFromRaw(std::string_view raw);

}  // namespace quenvar

template <>
struct std::hash<quenvar::TOTP> {
    std::size_t operator()(const quenvar::TOTP& t) const noexcept;
};
