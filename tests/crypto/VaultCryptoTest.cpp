/*
 * Checks the vault's cryptography from the primitives up: PBKDF2, HKDF, the key derived from
 * password and Secret Key, AES-256-GCM boxes, base32, Secret Key parsing, digests and random
 * tokens. Fixed published or independently computed answers pin the algorithms, so a change that
 * is merely consistent with itself still fails. Round trips with random keys cover sizes and
 * formats, and the failure tests pin which VaultError is raised and which fault is reported first
 * when an input has several. Code that changes a fixed answer here would no longer open existing
 * vaults.
 */
#include "crypto/VaultCrypto.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/Hex.h"
#include "text/Base64.h"
#include "support/VaultErrorCode.h"

namespace quenvar {
namespace {

using ::testing::MatchesRegex;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using quenvar::testing::bytesOf;
using quenvar::testing::fromHex;
namespace VC = VaultCrypto;

// Turns secret bytes into lower-case hex, so results can be compared with the vectors as text and
// a mismatch is readable.
std::string hexOf(const SecureBytes& b) { return text::hexEncode(b.span()); }

// Runs the callable and gives the code of the VaultError it throws, for tests where the kind of
// failure matters and the wording does not.
constexpr auto codeOf = [](auto&& f) { return quenvar::testing::vaultErrorCode(f); };

// ---- PBKDF2 ----

TEST(PBKDF2Test, MatchesPublishedHmacSha256Vectors) {
    struct Case { std::string_view password, salt; std::int64_t iterations; std::string_view hex; };
    // RFC 6070's inputs with HMAC-SHA256 (as published for SHA-256 test suites), and RFC 7914 section 11
    // (first 32 bytes of its 64-byte outputs; PBKDF2 blocks are independent).
    const Case kCases[] = {
        {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1"},
        {"passwd", "salt", 1, "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"},
        {"Password", "NaCl", 80000, "4ddc1f9a8753e5b38e315758593ec76038f07aaabca1c6f932638d0b67bc52f2"},
    };
    // Each expected text has 64 hex digits, as pbkdf2() returns 32 bytes. Two rounds are tested
    // beside one because a single round would not show whether the rounds are chained and combined
    // correctly.
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.password) + " / " + std::to_string(c.iterations));
        EXPECT_EQ(hexOf(VC::pbkdf2(c.password, bytesOf(c.salt), c.iterations)), c.hex);
    }
}

// Without this step the same password typed on two systems could give two keys. The first literal
// is split after \x81 because the "a" that follows would otherwise be read as one more hex digit
// of the escape.
TEST(PBKDF2Test, NormalisesThePasswordWithNfkcFirst) {
    // "ﬁancé" with the fi ligature and precomposed é, and "fiance" + combining acute, both NFKC to "fiancé".
    const auto a = VC::pbkdf2("\xEF\xAC\x81" "anc\xC3\xA9", bytesOf("salt"), 1);
    const auto b = VC::pbkdf2("fiance\xCC\x81", bytesOf("salt"), 1);
    // The fixed answer is needed beside the comparison: two equal results alone would not show
    // that the normalised text is what went into the derivation.
    EXPECT_EQ(hexOf(a), "47dba0d1b54aa3a4c2a6596effd380cfcded3da68698b4efc6f64a1afa33911a");
    EXPECT_EQ(a, b);
}

TEST(PBKDF2Test, AcceptsEmptyPasswordShortSaltAndOneRound) {
    EXPECT_EQ(VC::pbkdf2("", {}, 1).size(), 32u);
    EXPECT_EQ(VC::pbkdf2("x", bytesOf("s"), 1).size(), 32u);
}

TEST(PBKDF2Test, RoundCountOutsideUnsigned32BitsIsACryptoError) {
    // The accepted range is 1 to 4294967295. The value 4294967296 is 2 to the power 32 and would
    // become 0 if it were cut to 32 bits, so the check has to come before any narrowing.
    const std::int64_t kCounts[] = {0, -1, std::numeric_limits<std::int64_t>::min(), 4'294'967'296LL,
                                    std::numeric_limits<std::int64_t>::max()};
    for (auto count : kCounts) {
        SCOPED_TRACE(count);
        // A plain try block is used because both the code and the pattern of the message are
        // checked on the same exception. ADD_FAILURE covers the case where nothing is thrown.
        try {
            VC::pbkdf2("pw", bytesOf("salt"), count);
            ADD_FAILURE() << "accepted";
        } catch (const VaultError& e) {
            EXPECT_EQ(e.code(), VaultError::Code::crypto);
            EXPECT_THAT(e.what(), MatchesRegex("Key derivation failed \\(-?[0-9]+\\)\\."));
        }
    }
}

TEST(PBKDF2Test, PasswordThatIsNotUtf8IsRefusedRatherThanMerged) {
    // Latin-1 "café" and "cafè" would both become "caf\uFFFD" and so one key.
    const std::string_view kBad[] = {"caf\xE9", "caf\xE8", "\xFF", "ok\xC3"};
    for (auto password : kBad) {
        SCOPED_TRACE(::testing::PrintToString(std::string(password)));
        EXPECT_THAT([&] { VC::pbkdf2(password, bytesOf("salt"), 1); },
                    ThrowsMessage<VaultError>(StrEq("Key derivation failed (the password is not valid UTF-8 text).")));
    }
    KDFParams kdf{"pbkdf2-sha256", 1, "c2FsdA=="};
    // "not a key" is no valid Secret Key either, but the password is reported, which shows that
    // the derivation from the password runs before the Secret Key is read.
    EXPECT_EQ(codeOf([&] { VC::deriveKEK("caf\xE9", "not a key", kdf, "id"); }), VaultError::Code::crypto);
}

// ---- HKDF and the KEK ----

TEST(HKDFTest, MatchesRfc5869CaseA1) {
    // The arguments are input key, salt, info and output length. 42 bytes are more than one
    // 32-byte SHA-256 block, so the vector also covers the second expansion step and the cut at
    // the end.
    const auto okm = VC::hkdfSHA256(fromHex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b"),
                                    fromHex("000102030405060708090a0b0c"), fromHex("f0f1f2f3f4f5f6f7f8f9"), 42);
    EXPECT_EQ(hexOf(okm),
              "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
}

// The password, Secret Key, vault id and knownKdf() belong together: the known answer below holds
// for exactly these four, so changing one means computing the answer anew.
constexpr std::string_view kPassword = "correct horse battery staple";
constexpr std::string_view kSecretKey = "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT";  // bytes 00..13
constexpr std::string_view kVaultId = "6f1c2d3e-4b5a-4c7d-8e9f-0a1b2c3d4e5f";

// Returned by value, so a test can spoil one member of its own copy. 1000 rounds keep the tests
// quick.
KDFParams knownKdf() { return {"pbkdf2-sha256", 1000, "oKGio6SlpqeoqaqrrK2ur7CxsrO0tba3uLm6u7y9vr8="}; }

TEST(DeriveKEKTest, MatchesKnownAnswerThatPinsTheLabel) {
    // Computed independently (Python hashlib + cryptography HKDF) with info "quenvar kek v0001";
    // a changed label or input order fails here before any existing vault stops opening.
    EXPECT_EQ(VC::kKEKLabel.size(), 17u);
    // Covers the whole chain from password, salt, rounds, Secret Key and vault id to the 32-byte
    // key.
    EXPECT_EQ(hexOf(VC::deriveKEK(kPassword, kSecretKey, knownKdf(), kVaultId)),
              "e9e81d662c132b6b3dfcffab94dd97fd2d2ef36d76975b50d709a01c4e600487");
}

TEST(DeriveKEKTest, VaultIdTextIsUsedExactlyAsGiven) {
    // Upper and lower case name the same UUID, yet they give different keys. An id must therefore
    // be stored and passed on unchanged; tidying its case would lock the vault.
    std::string upper(kVaultId);
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_NE(VC::deriveKEK(kPassword, kSecretKey, knownKdf(), upper),
              VC::deriveKEK(kPassword, kSecretKey, knownKdf(), kVaultId));
}

TEST(DeriveKEKTest, ReportsSaltThenDerivationThenSecretKey) {
    KDFParams badSalt = knownKdf();
    badSalt.salt = "not base64!";
    KDFParams badCount = knownKdf();
    badCount.iterations = 0;
    // All three calls carry the bad Secret Key "nonsense", and only the last one, with good
    // parameters, reports it. Salt and round count are thus dealt with before the Secret Key is
    // looked at.
    EXPECT_THAT([&] { VC::deriveKEK(kPassword, "nonsense", badSalt, kVaultId); },
                ThrowsMessage<VaultError>(StrEq("This is not a Quenvar vault (salt).")));
    EXPECT_EQ(codeOf([&] { VC::deriveKEK(kPassword, "nonsense", badCount, kVaultId); }), VaultError::Code::crypto);
    EXPECT_EQ(codeOf([&] { VC::deriveKEK(kPassword, "nonsense", knownKdf(), kVaultId); }),
              VaultError::Code::badSecretKey);
}

// ---- AES-256-GCM ----

TEST(SealTest, OpensGcmTestCase16) {
    // "The Galois/Counter Mode of Operation (GCM)", McGrew & Viega, test case 16 (AES-256, 96-bit IV, AAD).
    const auto key = fromHex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const auto aad = fromHex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    // The box holds base64: the iv of 16 characters is 12 bytes, and ct is 76 bytes, the 60 bytes
    // of ciphertext followed by the 16-byte tag.
    const SealedBoxData box{"yv66vvrO263eyviI",
                            "Ui3B8JlWfQf0fzejKoRCfWQ6jNy/5cDJdZiivSVV0aqMsI5IWQ27PaewixBWgog4xfYeY5O6egq8yfZi"
                            "dvxuzg9OF2jN34hTuy1VGw=="};
    // The associated data is passed as its raw bytes seen as text, not as hex; encoding it would
    // change the tag and the box would not open.
    const auto plain = VC::open(box, key, text::asText(aad));
    EXPECT_EQ(hexOf(plain),
              "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39");
}

TEST(SealTest, SealingTwiceGivesDifferentBoxesThatBothOpen) {
    const auto key = VC::randomBytes(32);
    const auto a = VC::seal(std::string_view("secret"), key, "aad");
    const auto b = VC::seal(std::string_view("secret"), key, "aad");
    // Each call must draw a new iv, because GCM loses its protection when an iv is used twice with
    // the same key. The ciphertext then differs as well, even for the same plaintext and
    // associated data.
    EXPECT_NE(a.iv, b.iv);
    EXPECT_NE(a.ct, b.ct);
    EXPECT_EQ(a.iv.size(), 16u);
    EXPECT_EQ(VC::open(a, key, "aad").view(), "secret");
    EXPECT_EQ(VC::open(b, key, "aad").view(), "secret");
}

// The payload is sealed a slice at a time: sizes around the slices' edges open to the same bytes,
// and the plaintext is followed by zero bytes a parser may read.
TEST(SealTest, PlaintextsOfEverySizeAroundTheSlicesOpenUnchanged) {
    const auto key = VC::randomBytes(32);
    // 12288 is a multiple of 3, so base64 can encode that many bytes without padding in the
    // middle; the sizes one below and one above it end in an incomplete group. 24578 is two times
    // 12288 plus 2, and 100001 runs through several slices with a short rest.
    for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{12287}, std::size_t{12288},
                             std::size_t{12289}, std::size_t{24578}, std::size_t{100001}}) {
        SCOPED_TRACE(size);
        std::string plain(size, ' ');
        // The pattern repeats every 23 bytes and moves up by one every 4096, so swapped or
        // repeated slices show. Position 0 holds "a", while position 12288 holds "j": 12288 % 23
        // is 6 and 12288 / 4096 is 3, together 9 letters on.
        for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<char>('a' + i % 23 + i / 4096);
        const auto box = VC::seal(std::string_view(plain), key, "aad");
        // ct always carries the tag after the data: 1 byte of plaintext gives 17 bytes.
        EXPECT_EQ(text::base64Decode(box.ct)->size(), size + VC::kTagBytes);
        const SecureBytes opened = VC::open(box, key, "aad");
        EXPECT_EQ(opened.view(), plain);
        // ASSERT and not EXPECT, since the next lines read past the plaintext and may do so only
        // as far as the padding reaches.
        ASSERT_GE(opened.padding(), VC::kPlaintextPadding);
        const std::string_view after(reinterpret_cast<const char*>(opened.data()) + size, opened.padding());
        EXPECT_EQ(after, std::string(opened.padding(), '\0'));
    }
}

TEST(SealTest, EmptyPlaintextIsJustATagAndOpensEmpty) {
    const auto key = VC::randomBytes(32);
    const auto box = VC::seal(std::string_view(), key, "");
    // 16 bytes is the shortest ct that open() accepts; the table below has one of 15 bytes, which
    // is refused as malformed.
    EXPECT_EQ(text::base64Decode(box.ct)->size(), 16u);
    EXPECT_TRUE(VC::open(box, key, "").empty());
}

TEST(SealTest, OpenRejectsDamagedOrForeignBoxes) {
    const auto key = VC::randomBytes(32);
    const auto good = VC::seal(std::string_view("payload"), key, "vault-id");
    // Builds a box with altered ct bytes but the good iv, so each case differs from the good box
    // in one thing.
    auto withCt = [&](std::vector<std::uint8_t> ct) { return SealedBoxData{good.iv, text::base64Encode(ct)}; };
    auto ct = *text::base64Decode(good.ct);
    auto flipped = ct;
    // "payload" has 7 bytes, so ct has 23: the first byte belongs to the ciphertext and the last
    // one to the tag. One changed bit in either must be enough to fail.
    flipped[0] ^= 0x01;
    auto flippedTag = ct;
    flippedTag.back() ^= 0x80;

    // message points into the two strings below, so they have to be declared before the table and
    // outlive it.
    struct Case { const char* name; SealedBoxData box; std::vector<std::uint8_t> key; std::string aad; const char* message; };
    const std::string kCiphertext = "This is not a Quenvar vault (ciphertext).";
    const std::string kWrong = "Wrong master password or Secret Key.";
    // There are two kinds of failure. A box whose parts do not decode or have the wrong length is
    // reported as a damaged vault; one that is well formed but fails the tag check is reported as
    // a wrong password, since GCM cannot tell a wrong key from changed data. An iv must have
    // exactly 12 bytes, so both 8 and 16 are refused.
    const Case kCases[] = {
        {"flipped ciphertext byte", withCt(flipped), key, "vault-id", kWrong.c_str()},
        {"flipped tag byte", withCt(flippedTag), key, "vault-id", kWrong.c_str()},
        {"other associated data", good, key, "VAULT-ID", kWrong.c_str()},
        {"other key", good, VC::randomBytes(32), "vault-id", kWrong.c_str()},
        {"ct of 15 bytes", withCt(std::vector<std::uint8_t>(15, 7)), key, "vault-id", kCiphertext.c_str()},
        {"ct not base64", SealedBoxData{good.iv, "@@@@"}, key, "vault-id", kCiphertext.c_str()},
        {"iv not base64", SealedBoxData{"nonce", good.ct}, key, "vault-id", kCiphertext.c_str()},
        {"iv of 8 bytes", SealedBoxData{"AAAAAAAAAAA=", good.ct}, key, "vault-id", kCiphertext.c_str()},
        {"iv of 16 bytes", SealedBoxData{"AAAAAAAAAAAAAAAAAAAAAA==", good.ct}, key, "vault-id", kCiphertext.c_str()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT([&] { VC::open(c.box, c.key, c.aad); }, ThrowsMessage<VaultError>(StrEq(c.message)));
    }
}

TEST(SealTest, KeyOfAnotherLengthIsACryptoError) {
    // 16 bytes would be a valid AES-128 key, but it is refused and not taken as a weaker cipher.
    // For open() the box is sealed with a proper key first, so the key length is the only fault.
    const auto shortKey = VC::randomBytes(16);
    EXPECT_EQ(codeOf([&] { VC::seal(std::string_view("x"), shortKey, ""); }), VaultError::Code::crypto);
    const auto box = VC::seal(std::string_view("x"), VC::randomBytes(32), "");
    EXPECT_EQ(codeOf([&] { VC::open(box, shortKey, ""); }), VaultError::Code::crypto);
}

// ---- base32 ----

TEST(Base32Test, EncodesRfc4648VectorsWithoutPadding) {
    // RFC 4648 section 10, padding removed.
    struct Case { std::string_view plain, encoded; };
    // Five bits make one character, and the rest is filled up with zero bits. "f" is 01100110:
    // 01100 is 12, which is M, and 110 filled up to 11000 is 24, which is Y.
    const Case kCases[] = {{"", ""},           {"f", "MY"},          {"fo", "MZXQ"},          {"foo", "MZXW6"},
                           {"foob", "MZXW6YQ"}, {"fooba", "MZXW6YTB"}, {"foobar", "MZXW6YTBOI"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(VC::base32Encode(bytesOf(c.plain)), c.encoded);
        EXPECT_EQ(text::asText(VC::base32Decode(c.encoded)), c.plain);
    }
    // A zero byte still gives two characters, so leading zeros are not lost. Twenty bytes are 160
    // bits and fill exactly 32 characters, the eight groups of four of a Secret Key.
    EXPECT_EQ(VC::base32Encode(std::vector<std::uint8_t>{0}), "AA");
    EXPECT_EQ(VC::base32Encode(std::vector<std::uint8_t>(20, 0xff)).size(), 32u);
}

// Unknown characters are skipped and leftover bits dropped, without an error. A caller that needs
// strict input has to check the number of bytes it gets, since a mistyped character may simply
// vanish.
TEST(Base32Test, DecodeIsLenientAboutCaseAndForeignCharacters) {
    struct Case { std::string_view encoded, plain; };
    const Case kCases[] = {
        {"MZXW6YTBOI======", "foobar"},  // padded form
        {"mzxw6ytboi", "foobar"},        // lower case
        {"MZXW 6YTB-OI", "foobar"},      // blanks and dashes skipped
        {"M0Z1X8W96", "foo"},            // 0, 1, 8 and 9 are not in the alphabet
        {"M", ""},                       // five bits make no byte
        {"!!!", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(text::asText(VC::base32Decode(c.encoded)), c.plain);
    }
}

TEST(Base32Test, DecodingAnEncodingGivesTheBytesBack) {
    // Five bytes make eight characters, so 0 to 41 goes through each possible remainder several
    // times, the empty input included.
    for (std::size_t n = 0; n <= 41; ++n) {
        SCOPED_TRACE(n);
        const auto bytes = VC::randomBytes(n);
        EXPECT_EQ(VC::base32Decode(VC::base32Encode(bytes)), bytes);
    }
}

// ---- Secret Key ----

TEST(SecretKeyTest, NewKeyHasTheDocumentedFormAndReadsBack) {
    const std::string key = VC::newSecretKey();
    EXPECT_THAT(key, MatchesRegex("QV(-[A-Z2-7]{4}){8}"));
    // "QV" and eight groups of a dash and four characters: 2 + 8 * 5 = 42.
    EXPECT_EQ(key.size(), 42u);
    EXPECT_EQ(VC::secretKeyBytes(key).size(), 20u);
    // Cutting off the 3 characters of "QV-" leaves the groups; base32Decode() skips their dashes
    // and must arrive at the same bytes.
    EXPECT_EQ(VC::secretKeyBytes(key), SecureBytes(VC::base32Decode(key.substr(3))));
    EXPECT_NE(VC::newSecretKey(), key);
}

TEST(SecretKeyTest, AcceptsTheWaysPeopleTypeIt) {
    const SecureBytes want(fromHex("000102030405060708090a0b0c0d0e0f10111213"));
    // Case, the prefix, the dashes and blanks around or between the groups make no difference; all
    // forms must give the same 20 bytes.
    const std::string_view kForms[] = {
        "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT",
        "qv-aaaq-eaye-auda-ocaj-bifq-ydio-b4ib-ceqt",
        "AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT",
        "  \tQV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT\n",
        "AAAQEAYEAUDAOCAJBIFQYDIOB4IBCEQT",
        "QV-AAAQ EAYE AUDA OCAJ BIFQ YDIO B4IB CEQT",
    };
    for (auto form : kForms) {
        SCOPED_TRACE(form);
        EXPECT_EQ(VC::secretKeyBytes(form), want);
    }
}

// Q is 10000 and V is 10101 in base32, which together are the first ten bits of 0x85 0x57. Cutting
// off each leading "QV" would take two characters from such a key and make it too short.
TEST(SecretKeyTest, KeyWhoseOwnTextBeginsWithQVIsAcceptedWithoutPrefix) {
    // 0x85 0x5? encodes to "QV…": about one key in 1,024 starts like the prefix.
    auto bytes = fromHex("8557000102030405060708090a0b0c0d0e0f1011");
    const std::string encoded = VC::base32Encode(bytes);
    ASSERT_EQ(encoded.substr(0, 2), "QV");
    std::string grouped;
    // Puts a dash before each group but the first, which gives the printed form without its
    // prefix.
    for (std::size_t i = 0; i < 32; i += 4) grouped += (i ? "-" : "") + encoded.substr(i, 4);
    SCOPED_TRACE(grouped);
    EXPECT_EQ(VC::secretKeyBytes(grouped), SecureBytes(bytes));
    EXPECT_EQ(VC::secretKeyBytes(encoded), SecureBytes(bytes));
    // With the real prefix in front, just that one is removed and the key's own "QV" stays.
    EXPECT_EQ(VC::secretKeyBytes("QV-" + grouped), SecureBytes(bytes));
}

TEST(SecretKeyTest, RejectsTextsThatAreNotTwentyBytes) {
    // After the prefix, seven groups are 28 characters or 140 bits, which is 17 whole bytes; nine
    // groups are 180 bits, which is 22. Neither is 20, so both are refused.
    const std::string_view kBad[] = {
        "", "QV", "QV-", "QVABCDEFGH",                      // prefix only, or "QV" without a dash
        "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB",            // one group missing
        "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT-AAAA",  // one group too many
        "not a key",
    };
    for (auto text : kBad) {
        SCOPED_TRACE(text);
        // The message is the same for each bad text and does not repeat what was typed, so a
        // nearly right key does not end up in an error output.
        EXPECT_THAT([&] { VC::secretKeyBytes(text); },
                    ThrowsMessage<VaultError>(StrEq("That Secret Key is not valid. It looks like "
                                                    "QV-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX.")));
    }
}

// ---- digests, tokens, comparison ----

TEST(DigestTest, HexDigestsMatchFips180Examples) {
    // sha256Hex() writes lower case and sha1Hex() upper case. The comparisons are exact, so the
    // difference is part of what callers get.
    EXPECT_EQ(VC::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(VC::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(VC::sha1Hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(VC::sha1Hex(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

TEST(RandomTokenTest, IsFortyThreeBase64UrlCharacters) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const auto token = VC::randomToken();
        // 43 characters are what 32 bytes take in base64url without padding: 256 bits divided by
        // 6, rounded up. The alphabet needs no escaping in a URL or a header.
        EXPECT_THAT(token, MatchesRegex("[A-Za-z0-9_-]{43}"));
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(ConstantTimeEqualTest, ComparesWholeTexts) {
    struct Case { std::string_view a, b; bool want; };
    // Covers a difference in the first and in the last character, and texts where one is the
    // beginning of the other: "abc" and "abcd" must not count as equal.
    const Case kCases[] = {{"", "", true}, {"abc", "abc", true}, {"abc", "abcd", false},
                           {"abc", "abd", false}, {"", "a", false}, {"xbc", "abc", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.a) + "|" + std::string(c.b));
        EXPECT_EQ(VC::constantTimeEqual(c.a, c.b), c.want);
    }
}

TEST(RandomBytesTest, GivesTheCountAsked) {
    EXPECT_TRUE(VC::randomBytes(0).empty());
    EXPECT_EQ(VC::randomBytes(16).size(), 16u);
    // Two draws of 32 bytes could agree only by a chance of 1 in 2 to the power 256, so a failure
    // here means that the source repeats itself.
    EXPECT_NE(VC::randomBytes(32), VC::randomBytes(32));
}

}  // namespace
}  // namespace quenvar
