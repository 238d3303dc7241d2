#include "share/Sharing.h"

#include <chrono>
#include <cmath>

#include "crypto/VaultCrypto.h"
#include "json/Json.h"
#include "model/VaultJson.h"
#include "platform/Clock.h"
#include "share/SharedItemFile.h"
#include "text/Base64.h"
#include "text/LocaleFormat.h"
#include "text/SecureText.h"
#include "tools/PasswordGenerator.h"

namespace quenvar::Sharing {
namespace {

using std::chrono::duration_cast;
using std::chrono::seconds;

constexpr std::int64_t kSecondsPerDay = 86'400;

// The expiry text bound into the box: the same whole-second ISO 8601 text the file stores.
std::string associatedData(const std::optional<Timestamp>& expiresAt) {
    std::string aad(kShareLabel);
    if (expiresAt) aad += formatISO8601(*expiresAt);
    return aad;
}

// now + days, refused when the moment leaves the years 1 to 9999 that the file's date text can
// carry, instead of overflowing into some other date.
Timestamp expiryAfter(std::int64_t days) {
    const Timestamp start = now();
    const double target = static_cast<double>(secondsSince1970(start)) + static_cast<double>(days) * kSecondsPerDay;
    const double earliest = static_cast<double>(secondsSince1970(kEarliestTimestamp));
    const double latest = static_cast<double>(secondsSince1970(kLatestTimestamp));
    if (!(target >= earliest && target <= latest)) {
        throw VaultError::invalidArgument("A share cannot expire " + std::to_string(days) +
                                          " days from now: that date is out of range.");
    }
    return start + seconds(days * kSecondsPerDay);
}

// The item's JSON, streamed (no value tree holding copies of its secrets) into a wiped buffer.
SecureText encodeItem(const Item& item) {
    std::string text;
    json::Writer writer(text);
    write(writer, item);
    return SecureText::adopt(std::move(text));
}

}  // namespace

std::string seal(const Item& item, std::string_view passphrase, std::optional<std::int64_t> expiresInDays) {
    Item copy = item;
    copy.history.clear();
    copy.agentAccess = false;

    SharedItemFile file;
    // Checked first: an unusable expiry should not cost a key derivation.
    if (expiresInDays) file.expiresAt = expiryAfter(*expiresInDays);

    const auto salt = VaultCrypto::randomBytes(kSaltBytes);
    file.kdf.alg = "pbkdf2-sha256";
    file.kdf.iterations = kIterations;
    file.kdf.salt = text::base64Encode(salt);
    const SecureBytes key = VaultCrypto::pbkdf2(passphrase, salt, kIterations);

    const SecureText plaintext = encodeItem(copy);
    file.box = VaultCrypto::seal(plaintext.view(), key.span(), associatedData(file.expiresAt));
    return VaultJson::encode(file.toJson());
}

Item open(std::string_view fileBytes, std::string_view passphrase) {
    SharedItemFile file;
    try {
        file = SharedItemFile::decode(fileBytes);
    } catch (const json::JsonError& e) {
        throw VaultError::badFormat(VaultJson::badFormatDetail(e));
    }

    // No key is derived for a share that has run out.
    if (file.expiresAt && *file.expiresAt < now()) {
        throw VaultError::io("This share expired on " + text::formatMediumDate(*file.expiresAt) + ".");
    }
    const auto salt = text::base64Decode(file.kdf.salt);
    if (!salt) throw VaultError::badFormat("salt");
    if (file.kdf.iterations > kMaxIterations) throw VaultError::badFormat("iterations");

    const SecureBytes key = VaultCrypto::pbkdf2(passphrase, *salt, file.kdf.iterations);
    const SecureBytes plaintext = VaultCrypto::open(file.box, key.span(), associatedData(file.expiresAt));
    try {
        return decodeItem(plaintext.view());
    } catch (const json::JsonError& e) {
        throw VaultError::badFormat(VaultJson::badFormatDetail(e));
    }
}

std::string makePassphrase() {
    GeneratorOptions options;
    options.mode = GeneratorOptions::Mode::memorable;
    options.words = 4;
    options.separator = "-";
    options.digits = false;
    options.capitalize = false;
    return PasswordGenerator::generate(options);
}

}  // namespace quenvar::Sharing
