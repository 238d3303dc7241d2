#pragma once
// The cryptographic vocabulary of vault files and share files: random bytes, base32, the Secret
// Key, PBKDF2, the key-encryption key, AES-256-GCM boxes, digests, tokens. Stateless; every
// function may run on any thread. Primitives are OpenSSL 3 libcrypto's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/KDFParams.h"
#include "crypto/SealedBoxData.h"
#include "crypto/SecureBytes.h"
#include "crypto/VaultError.h"
#include "text/SecureText.h"

namespace quenvar::VaultCrypto {

using Bytes = std::vector<std::uint8_t>;

/// PBKDF2 round count offered for new vaults: about half a second on a current machine.
inline constexpr std::int64_t defaultIterations = 650'000;

/// HKDF "info" of every key-encryption key. It belongs to the file format: changing it locks every
/// existing vault out.
inline constexpr std::string_view kKEKLabel = "quenvar kek v0001";

/// Lengths in bytes.
inline constexpr std::size_t kSecretKeyBytes = 20;
inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kTagBytes = 16;

/// `count` bytes from the secure random source (the process aborts if the source fails).
Bytes randomBytes(std::size_t count);

/// RFC 4648 base32, upper case, no padding.
std::string base32Encode(std::span<const std::uint8_t> bytes);
/// Lenient base32: letters of either case; every character outside the alphabet is skipped and
/// leftover bits below a byte are dropped. Never fails (the result may be empty).
Bytes base32Decode(std::string_view text);

/// A new Secret Key: "QV-" and the base32 of 20 random bytes in eight groups of four.
std::string newSecretKey();
/// The 20 bytes of a Secret Key as typed (any case, with or without "QV-", surrounding blanks).
/// Throws VaultError::badSecretKey.
SecureBytes secretKeyBytes(std::string_view text);

/// PBKDF2-HMAC-SHA256 of the NFKC form of `password`, 32 bytes. Throws VaultError::crypto
/// ("Key derivation failed (...).") for a round count outside 1...4,294,967,295, a password that is
/// not well-formed UTF-8 or cannot be normalised, or a library failure.
SecureBytes pbkdf2(std::string_view password, std::span<const std::uint8_t> salt, std::int64_t iterations);

/// How pbkdf2 normalises a password: its NFKC form, or none when normalising fails.
using PasswordNormalizer = std::optional<SecureText> (*)(std::string_view password);

/// Makes pbkdf2 normalise with `normalizer` while it lives (tests only; not thread-safe).
class ScopedPasswordNormalizer {
public:
    explicit ScopedPasswordNormalizer(PasswordNormalizer normalizer);
    ~ScopedPasswordNormalizer();
    ScopedPasswordNormalizer(const ScopedPasswordNormalizer&) = delete;
    ScopedPasswordNormalizer& operator=(const ScopedPasswordNormalizer&) = delete;

private:
    PasswordNormalizer previous_;
};

/// HKDF-SHA256 (RFC 5869) of `length` bytes: the step beneath deriveKEK. Throws VaultError::crypto.
SecureBytes hkdfSHA256(std::span<const std::uint8_t> inputKey, std::span<const std::uint8_t> salt,
                       std::span<const std::uint8_t> info, std::size_t length);

/// The key-encryption key: HKDF-SHA256(PBKDF2(password) || Secret Key bytes, salt = vault id text,
/// info = kKEKLabel). Throws VaultError badFormat ("salt"), then crypto, then badSecretKey.
SecureBytes deriveKEK(std::string_view password, std::string_view secretKey, const KDFParams& kdf,
                      std::string_view vaultId);

/// AES-256-GCM under a 32-byte key with a fresh random nonce and `aad` as associated data.
/// Throws VaultError::crypto when the key is not 32 bytes or the library fails.
SealedBoxData seal(std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> key, std::string_view aad);
inline SealedBoxData seal(std::string_view plaintext, std::span<const std::uint8_t> key, std::string_view aad) {
    return seal(std::span(reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()), key, aad);
}

/// Zero bytes that can be read past the end of an opened box (SecureBytes::padding): a JSON parser
/// that reads ahead works on the plaintext where it lies.
inline constexpr std::size_t kPlaintextPadding = 64;

/// Opens a box; the plaintext is followed by at least kPlaintextPadding zero bytes. Throws
/// VaultError badFormat ("ciphertext") for undecodable base64, a nonce that is not 12 bytes or a ct
/// shorter than the tag; wrongPassword when authentication fails; crypto when the key is not 32
/// bytes or the library fails.
SecureBytes open(const SealedBoxData& box, std::span<const std::uint8_t> key, std::string_view aad);

/// SHA-1 of the UTF-8 bytes, 40 upper-case hex digits.
std::string sha1Hex(std::string_view text);
/// SHA-256 of the UTF-8 bytes, 64 lower-case hex digits.
std::string sha256Hex(std::string_view text);

/// 32 random bytes as base64url without padding (43 characters).
std::string randomToken();

/// Equality of two texts that takes the same time wherever they differ; only the length check
/// returns early.
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace quenvar::VaultCrypto
