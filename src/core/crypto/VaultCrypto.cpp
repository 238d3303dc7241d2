#include "crypto/VaultCrypto.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include "platform/Memory.h"
#include "platform/Random.h"
#include "text/Base64.h"
#include "text/Unicode.h"

namespace quenvar::VaultCrypto {
namespace {

constexpr std::string_view kSecretKeyPrefix = "QV";

// Statuses of "Key derivation failed (status).": the round count is outside what PBKDF2 takes
// (only a damaged or foreign file holds one), or the library refused the derivation.
constexpr int kStatusBadRoundCount = -1;
constexpr int kStatusLibraryFailure = -2;

struct KdfDeleter {
    void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
    void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
    void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
template <class T>
using Owned = std::unique_ptr<T, KdfDeleter>;

// OpenSSL treats a null buffer as "parameter absent" in places; point empty inputs at this instead.
const std::uint8_t kEmpty[1] = {0};

void* paramData(std::span<const std::uint8_t> bytes) {
    return const_cast<std::uint8_t*>(bytes.empty() ? kEmpty : bytes.data());
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

[[noreturn]] void failDerivation(int status) {
    ERR_clear_error();
    throw VaultError::crypto("Key derivation failed (" + std::to_string(status) + ").");
}

[[noreturn]] void failCipher(const char* what) {
    ERR_clear_error();
    throw VaultError::crypto(what);
}

// Wipes a text holding a secret when it goes out of scope.
struct WipeOnExit {
    std::string& text;
    ~WipeOnExit() { memory::wipe(text); }
};

std::string digestHex(const EVP_MD* md, std::string_view text, bool upper) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, md, nullptr) != 1) {
        // Only an allocation failure inside libcrypto gets here.
        failCipher("Digest failed.");
    }
    std::string hex = text::hexEncode({digest.data(), length});
    if (upper) std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return c >= 'a' ? c - 32 : c; });
    return hex;
}

Owned<EVP_CIPHER_CTX> gcmContext(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                                 bool encrypt) {
    if (key.size() != kKeyBytes) failCipher("Invalid key length.");
    Owned<EVP_CIPHER> cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
    Owned<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx) failCipher(encrypt ? "Encryption failed." : "Decryption failed.");
    // The nonce is always 12 bytes, GCM's default IV length.
    if (EVP_CipherInit_ex2(ctx.get(), cipher.get(), key.data(), nonce.data(), encrypt ? 1 : 0, nullptr) != 1)
        failCipher(encrypt ? "Encryption failed." : "Decryption failed.");
    return ctx;
}

// EVP update calls take int lengths; feed large inputs in slices.
bool cipherUpdate(EVP_CIPHER_CTX* ctx, std::uint8_t* out, std::span<const std::uint8_t> in) {
    constexpr std::size_t kSlice = std::size_t{1} << 30;
    std::size_t done = 0;
    while (done < in.size()) {
        const int n = static_cast<int>(std::min(kSlice, in.size() - done));
        int written = 0;
        if (EVP_CipherUpdate(ctx, out ? out + done : nullptr, &written, in.data() + done, n) != 1) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

PasswordNormalizer passwordNormalizer = &text::nfkcSecret;

}  // namespace

ScopedPasswordNormalizer::ScopedPasswordNormalizer(PasswordNormalizer normalizer)
    : previous_(std::exchange(passwordNormalizer, normalizer)) {}

ScopedPasswordNormalizer::~ScopedPasswordNormalizer() { passwordNormalizer = previous_; }

Bytes randomBytes(std::size_t count) { return secureRandomBytes(count); }

std::string base32Encode(std::span<const std::uint8_t> bytes) { return text::base32Encode(bytes); }

Bytes base32Decode(std::string_view input) { return text::base32Decode(input); }

std::string newSecretKey() {
    SecureBytes bytes(kSecretKeyBytes);
    secureRandomFill(bytes.span());
    std::string encoded = base32Encode(bytes.span());
    WipeOnExit wipe{encoded};
    std::string key(kSecretKeyPrefix);
    for (std::size_t i = 0; i < encoded.size(); i += 4) {
        key += '-';
        key.append(encoded, i, 4);
    }
    return key;
}

SecureBytes secretKeyBytes(std::string_view typed) {
    std::string text = text::uppercased(text::trimWhitespaceAndNewlines(typed));
    WipeOnExit wipeText{text};
    auto attempt = [](std::string_view candidate) {
        Bytes decoded = base32Decode(candidate);
        SecureBytes key(decoded);
        memory::wipe(decoded.data(), decoded.size());
        return key;
    };
    if (text.starts_with(kSecretKeyPrefix)) {
        const auto dash = text.find('-');
        SecureBytes key = attempt(dash == std::string::npos ? std::string_view{}
                                                           : std::string_view(text).substr(dash + 1));
        if (key.size() == kSecretKeyBytes) return key;
        // A key typed without its prefix can itself begin with "QV" (one key in 1,024); read the
        // whole text before giving up on it.
        key = attempt(text);
        if (key.size() == kSecretKeyBytes) return key;
        throw VaultError::badSecretKey();
    }
    SecureBytes key = attempt(text);
    if (key.size() != kSecretKeyBytes) throw VaultError::badSecretKey();
    return key;
}

SecureBytes pbkdf2(std::string_view password, std::span<const std::uint8_t> salt, std::int64_t iterations) {
    // The round count reaches PBKDF2 as an unsigned 32-bit value; anything else is a damaged file.
    if (iterations < 1 || iterations > std::int64_t{std::numeric_limits<std::uint32_t>::max()})
        failDerivation(kStatusBadRoundCount);
    // Ill-formed bytes (a password typed in a Latin-1 terminal, say) would each become U+FFFD, so
    // different passwords would derive one key: refuse them instead.
    if (!text::isValidUtf8(password)) {
        throw VaultError::crypto("Key derivation failed (the password is not valid UTF-8 text).");
    }

    // Deriving from the text as typed would make a vault that opens only while ICU keeps failing.
    const std::optional<SecureText> normalized = passwordNormalizer(password);
    if (!normalized) throw VaultError::crypto("Key derivation failed (the password could not be normalised).");

    Owned<EVP_KDF> kdf(EVP_KDF_fetch(nullptr, "PBKDF2", nullptr));
    if (!kdf) failDerivation(kStatusLibraryFailure);
    Owned<EVP_KDF_CTX> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx) failDerivation(kStatusLibraryFailure);

    // pkcs5 = 1 turns off the SP 800-132 lower bounds (1,000 rounds, 16-byte salt): the stored
    // parameters are the file's, and a vault made with any count must open.
    int pkcs5 = 1;
    std::uint64_t rounds = static_cast<std::uint64_t>(iterations);
    char digest[] = "SHA256";
    const auto passwordBytes = bytesOf(normalized->view());
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, paramData(passwordBytes), passwordBytes.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, paramData(salt), salt.size()),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &rounds),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5),
        OSSL_PARAM_construct_end(),
    };
    SecureBytes out(kKeyBytes);
    if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) failDerivation(kStatusLibraryFailure);
    return out;
}

SecureBytes hkdfSHA256(std::span<const std::uint8_t> inputKey, std::span<const std::uint8_t> salt,
                       std::span<const std::uint8_t> info, std::size_t length) {
    Owned<EVP_KDF> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf) failDerivation(kStatusLibraryFailure);
    Owned<EVP_KDF_CTX> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx) failDerivation(kStatusLibraryFailure);
    char digest[] = "SHA256";
    OSSL_PARAM params[6];
    std::size_t n = 0;
    params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, paramData(inputKey), inputKey.size());
    // An empty salt is left out: HKDF then uses HashLen zero bytes (RFC 5869, 2.2).
    if (!salt.empty()) params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, paramData(salt), salt.size());
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, paramData(info), info.size());
    params[n++] = OSSL_PARAM_construct_end();
    SecureBytes out(length);
    if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) failDerivation(kStatusLibraryFailure);
    return out;
}

SecureBytes deriveKEK(std::string_view password, std::string_view secretKey, const KDFParams& kdf,
                      std::string_view vaultId) {
    const auto salt = text::base64Decode(kdf.salt);
    if (!salt) throw VaultError::badFormat("salt");
    // Order matters for the message a user sees when both are bad: the derivation's error first.
    const SecureBytes stretched = pbkdf2(password, *salt, kdf.iterations);
    const SecureBytes secret = secretKeyBytes(secretKey);
    SecureBytes inputKey(stretched.size() + secret.size());
    std::memcpy(inputKey.data(), stretched.data(), stretched.size());
    std::memcpy(inputKey.data() + stretched.size(), secret.data(), secret.size());
    return hkdfSHA256(inputKey.span(), bytesOf(vaultId), bytesOf(kKEKLabel), kKeyBytes);
}

SealedBoxData seal(std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> key, std::string_view aad) {
    std::array<std::uint8_t, kNonceBytes> nonce{};
    // A fresh random nonce per box; 2^-96 collision odds per pair keep GCM safe for any number of saves.
    secureRandomFill(nonce);
    auto ctx = gcmContext(key, nonce, true);
    if (!cipherUpdate(ctx.get(), nullptr, bytesOf(aad))) failCipher("Encryption failed.");
    // Encrypted a slice at a time, each slice turned into base64 at once: a vault's payload (tens
    // of megabytes) is never held a second time as raw ciphertext. Slices are a multiple of three
    // bytes, so their texts join into the text of the whole; the last one carries the tag.
    constexpr std::size_t kSlice = 3 * 4096;
    std::array<std::uint8_t, kSlice + kTagBytes> slice;
    std::string ct;
    ct.reserve((plaintext.size() + kTagBytes + 2) / 3 * 4);
    std::size_t done = 0;
    for (;;) {
        const std::size_t n = std::min(kSlice, plaintext.size() - done);
        if (!cipherUpdate(ctx.get(), slice.data(), plaintext.subspan(done, n))) failCipher("Encryption failed.");
        done += n;
        if (done == plaintext.size()) {
            int finalLength = 0;
            if (EVP_EncryptFinal_ex(ctx.get(), slice.data() + n, &finalLength) != 1 ||
                EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), slice.data() + n) !=
                    1)
                failCipher("Encryption failed.");
            text::base64Append({slice.data(), n + kTagBytes}, ct);
            break;
        }
        text::base64Append({slice.data(), n}, ct);
    }
    return SealedBoxData{text::base64Encode(nonce), std::move(ct)};
}

SecureBytes open(const SealedBoxData& box, std::span<const std::uint8_t> key, std::string_view aad) {
    std::array<std::uint8_t, kNonceBytes> nonce{};
    const auto sealedSize = text::base64DecodedSize(box.ct);
    // A nonce of another length or a ct shorter than its tag is a damaged or foreign file.
    if (text::base64DecodedSize(box.iv) != kNonceBytes || !text::base64DecodeInto(box.iv, nonce) || !sealedSize ||
        *sealedSize < kTagBytes)
        throw VaultError::badFormat("ciphertext");
    // The box is decoded into the plaintext's own buffer and opened where it lies: no second copy
    // of a payload of tens of megabytes.
    SecureBytes plaintext(*sealedSize, kPlaintextPadding);
    if (!text::base64DecodeInto(box.ct, plaintext.span())) throw VaultError::badFormat("ciphertext");
    const std::size_t length = *sealedSize - kTagBytes;
    std::array<std::uint8_t, kTagBytes> tag{};
    std::memcpy(tag.data(), plaintext.data() + length, kTagBytes);
    plaintext.shrink(length);
    auto ctx = gcmContext(key, nonce, false);
    if (!cipherUpdate(ctx.get(), nullptr, bytesOf(aad)) ||
        !cipherUpdate(ctx.get(), plaintext.data(), {plaintext.data(), length}) ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) != 1)
        failCipher("Decryption failed.");
    int finalLength = 0;
    // GCM writes nothing here; the padding after the plaintext is room enough.
    if (EVP_DecryptFinal_ex(ctx.get(), plaintext.data() + length, &finalLength) != 1) {
        // Wrong key, altered ciphertext, tag or associated data: all look the same, by design.
        ERR_clear_error();
        throw VaultError::wrongPassword();
    }
    return plaintext;
}

std::string sha1Hex(std::string_view text) { return digestHex(EVP_sha1(), text, true); }

std::string sha256Hex(std::string_view text) { return digestHex(EVP_sha256(), text, false); }

std::string randomToken() {
    SecureBytes bytes(32);
    secureRandomFill(bytes.span());
    return text::base64UrlEncode(bytes.span());
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace quenvar::VaultCrypto
