/*
 * Reads a one-time-code setup, given either as a bare base32 secret or as an otpauth URI, and
 * computes time-based codes from it. parse() splits and decodes the URI, fills in fallbacks for
 * unreadable options and returns nothing when no usable secret or range remains. code() and
 * secondsRemaining() derive their time step from the same two values, the clamped period and
 * stepSeconds(), so a code changes exactly when the remaining seconds start over. Neither changes
 * the object.
 */
#include "tools/TOTP.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <map>

#include "crypto/VaultError.h"
#include "text/Base64.h"
#include "text/Unicode.h"

namespace quenvar {
namespace {

using Algorithm = TOTP::Algorithm;
using Bytes = std::vector<std::uint8_t>;

// The names are upper case and matched exactly, so parse() upper-cases its input before the
// lookup.
constexpr struct {
    Algorithm value;
    std::string_view raw;
} kAlgorithms[] = {{Algorithm::sha1, "SHA1"}, {Algorithm::sha256, "SHA256"}, {Algorithm::sha512, "SHA512"}};

// 10^18 is the largest power of ten below 2^63; more digits than that cannot be formed.
constexpr std::int64_t kMaxDigits = 18;

// Authenticator secrets arrive grouped, padded, hyphenated or lower-cased: the decoder skips
// everything outside the base32 alphabet and drops leftover bits below a byte.
Bytes decodeSecret(std::string_view text) { return text::base32Decode(text); }

// An optional sign and decimal digits, nothing else, within 64 bits.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        // The sign is taken off by hand because the number is read as unsigned. Only one is
        // removed, so "+-5" fails the digit check that follows.
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // The text is known to be all digits here, so what remains to fail is a value too large for 64
    // unsigned bits.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The negative side reaches one further, to -2^63. That magnitude does not fit the signed
        // type, so it is returned as the minimum instead of being negated.
        if (magnitude > kMax + 1) return std::nullopt;
        return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                     : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kMax) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

struct UriParts {
    std::string path;                           // percent-decoded
    std::map<std::string, std::string> query;  // names lower-cased, values percent-decoded
};

// otpauth://TYPE/LABEL?QUERY#FRAGMENT. The type is not examined: every URI is read as time-based.
// Raw blanks and non-ASCII letters in the label are accepted as written, since authenticator
// exports often carry them unencoded.
std::optional<UriParts> splitUri(std::string_view uri) {
    // Only the length of the scheme is used, so the caller must already have checked that the text
    // starts with it, in whatever case.
    std::string_view rest = uri.substr(std::string_view("otpauth://").size());
    // The fragment goes first, so a "?" inside it is not taken for the start of the query.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::string_view query;
    bool hasQuery = false;
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
        hasQuery = true;
    }
    // Drops the type in front of the first "/". Without a slash, find() gives npos, which min()
    // turns into the end of the text and so an empty path.
    std::string_view path = rest.substr(std::min(rest.find('/'), rest.size()));

    UriParts parts;
    auto decodedPath = text::percentDecode(path);
    if (!decodedPath) return std::nullopt;
    parts.path = std::move(*decodedPath);
    if (!hasQuery) return parts;

    std::size_t start = 0;
    // The comparison includes the end so that a last empty item is visited too; start then moves
    // past the size and the loop stops. An item is split before decoding, so an escaped "&" or "="
    // stays part of its name or value.
    while (start <= query.size()) {
        std::size_t end = std::min(query.find('&', start), query.size());
        std::string_view item = query.substr(start, end - start);
        std::size_t eq = item.find('=');
        // Only the first "=" separates, so padding at the end of a secret stays in the value. With
        // no "=", the whole item is the name and the value is empty.
        auto name = text::percentDecode(item.substr(0, eq));
        auto value = eq == std::string_view::npos ? std::optional<std::string>("") : text::percentDecode(item.substr(eq + 1));
        // One malformed escape in any parameter, even one parse() never reads, rejects the whole
        // URI.
        if (!name || !value) return std::nullopt;
        // A name given twice keeps its first value.
        parts.query.emplace(text::lowercased(*name), std::move(*value));
        start = end + 1;
    }
    return parts;
}

// Takes the last non-empty piece between colons: "/Acme:ann" gives "ann", "/ann" gives "ann", and
// a path of slashes alone gives none. The part before the colon is not passed on as the issuer.
std::optional<std::string> accountFromPath(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::string label = text::percentDecode(path).value_or("");
    std::optional<std::string> last;
    std::size_t start = 0;
    while (start <= label.size()) {
        std::size_t end = std::min(label.find(':', start), label.size());
        if (end > start) last = label.substr(start, end - start);
        start = end + 1;
    }
    return last;
}

const EVP_MD* digestFor(Algorithm algorithm) {
    switch (algorithm) {
        case Algorithm::sha256:
            return EVP_sha256();
        case Algorithm::sha512:
            return EVP_sha512();
        case Algorithm::sha1:
            break;
    }
    return EVP_sha1();
}

std::uint64_t stepSeconds(Timestamp t) {
    // Before 1970 there is no step to count from; such moments read as the epoch itself.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, secondsSince1970(t)));
}

}  // namespace

std::string_view rawValue(TOTP::Algorithm algorithm) {
    for (const auto& a : kAlgorithms) {
        if (a.value == algorithm) return a.raw;
    }
    return "SHA1";
}

std::optional<TOTP::Algorithm> totpAlgorithmFromRaw(std::string_view raw) {
    for (const auto& a : kAlgorithms) {
        if (a.raw == raw) return a.value;
    }
    return std::nullopt;
}

std::optional<TOTP> TOTP::parse(std::string_view input) {
    const std::string trimmed = text::trimWhitespaceAndNewlines(input);
    if (trimmed.empty()) return std::nullopt;

    TOTP totp;
    constexpr std::string_view kScheme = "otpauth://";
    // Text without the scheme is taken as the secret itself, and the other fields keep their
    // defaults.
    if (!text::hasPrefixIgnoringCase(trimmed, kScheme)) {
        totp.secret = decodeSecret(trimmed);
    } else {
        auto parts = splitUri(trimmed);
        if (!parts) return std::nullopt;
        const auto& q = parts->query;
        auto secret = q.find("secret");
        if (secret == q.end()) return std::nullopt;
        totp.secret = decodeSecret(secret->second);
        // The fallback covers only text that is not an integer: "six" becomes 6, whereas "0" or
        // "25" is kept here and rejected by the range check below.
        if (auto it = q.find("digits"); it != q.end()) totp.digits = parseInteger(it->second).value_or(6);
        if (auto it = q.find("period"); it != q.end()) totp.period = parseInteger(it->second).value_or(30);
        if (auto it = q.find("algorithm"); it != q.end()) {
            totp.algorithm = totpAlgorithmFromRaw(text::uppercased(it->second)).value_or(Algorithm::sha1);
        }
        if (auto it = q.find("issuer"); it != q.end()) totp.issuer = it->second;
        totp.account = accountFromPath(parts->path);
    }
    // The decoder skips characters it does not know, so non-empty input can still leave no key
    // bytes.
    if (totp.secret.empty()) return std::nullopt;
    // A zero or negative step would divide by zero; more than 18 digits cannot be formed.
    if (totp.period < 1 || totp.digits < 1 || totp.digits > kMaxDigits) return std::nullopt;
    return totp;
}

// Signs the number of the current time step with the secret and cuts a short decimal number out of
// the result. Throws VaultError if the HMAC fails.
std::string TOTP::code(Timestamp t) const {
    // With a period of 30, second 59 gives counter 1 and second 60 gives 2. The lower limit of 1
    // prevents a division by zero on an object that did not come from parse().
    const std::uint64_t counter = stepSeconds(t) / static_cast<std::uint64_t>(std::max<std::int64_t>(period, 1));
    std::array<std::uint8_t, 8> message{};
    // Most significant byte first, whatever the machine's own byte order: i = 0 puts the lowest
    // byte into message[7].
    for (int i = 0; i < 8; ++i) message[7 - i] = static_cast<std::uint8_t>(counter >> (8 * i));

    std::array<std::uint8_t, EVP_MAX_MD_SIZE> mac{};
    unsigned int macLength = 0;
    static const std::uint8_t kNoKey = 0;
    // data() of an empty vector may be null, so an empty secret is passed as a valid pointer with
    // length 0.
    const std::uint8_t* key = secret.empty() ? &kNoKey : secret.data();
    if (!HMAC(digestFor(algorithm), key, static_cast<int>(secret.size()), message.data(), message.size(), mac.data(),
              &macLength) ||
        macLength < 20) {
        throw VaultError::crypto("The one-time code could not be computed.");
    }

    // The low four bits of the last byte give an offset from 0 to 15. Four bytes are read from
    // there, up to index 18, which is why a MAC under 20 bytes is refused above.
    const std::size_t offset = mac[macLength - 1] & 0x0F;
    // Clearing the top bit keeps the value below 2^31. Bytes 81 02 03 04 in hex become 0x01020304,
    // or 16909060, and six digits of that are "909060".
    const std::uint64_t value = (static_cast<std::uint64_t>(mac[offset] & 0x7F) << 24) |
                                (static_cast<std::uint64_t>(mac[offset + 1]) << 16) |
                                (static_cast<std::uint64_t>(mac[offset + 2]) << 8) | mac[offset + 3];

    // The value has at most ten digits, so a greater width only adds leading zeros. The limit of
    // 18 also keeps the modulus within 64 bits.
    const auto width = static_cast<std::size_t>(std::clamp<std::int64_t>(digits, 1, kMaxDigits));
    std::uint64_t modulus = 1;
    for (std::size_t i = 0; i < width; ++i) modulus *= 10;
    std::string code = std::to_string(value % modulus);
    // to_string drops leading zeros, so 42 is padded back to "000042" at six digits.
    if (code.size() < width) code.insert(0, width - code.size(), '0');
    return code;
}

// Runs from the full step down to 1 and is never 0: with a period of 30, second 59 gives 1 and
// second 60 gives 30.
std::int64_t TOTP::secondsRemaining(Timestamp t) const {
    const auto step = static_cast<std::uint64_t>(std::max<std::int64_t>(period, 1));
    return static_cast<std::int64_t>(step - stepSeconds(t) % step);
}

}  // namespace quenvar

// The secret's bytes are hashed through a text view without being copied. A missing issuer or
// account mixes in a constant of its own, so that absence counts too and is not simply skipped.
std::size_t std::hash<quenvar::TOTP>::operator()(const quenvar::TOTP& t) const noexcept {
    std::size_t h = 0;
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string_view>{}(quenvar::text::asText(t.secret)));
    mix(std::hash<std::int64_t>{}(t.digits));
    mix(std::hash<std::int64_t>{}(t.period));
    mix(std::hash<int>{}(static_cast<int>(t.algorithm)));
    mix(t.issuer ? std::hash<std::string>{}(*t.issuer) : 0x51ED270B);
    mix(t.account ? std::hash<std::string>{}(*t.account) : 0x2D358DCC);
    return h;
}
