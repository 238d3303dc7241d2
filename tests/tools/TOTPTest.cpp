/*
 * Tests time-based one-time codes from both ends: computing a code for a moment, and reading the
 * settings from an otpauth URI or a bare base32 secret. Codes are compared with the published RFC
 * 6238 values and, where the tool is installed, with oathtool as an independent implementation.
 * The parser is driven by a table of accepted and refused texts, and one further test joins the
 * two halves by computing a code from a parsed URI. Fixed moments are passed in throughout, so no
 * result depends on the current time.
 */
#include "tools/TOTP.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "text/Base64.h"

namespace quenvar {
namespace {

using Algorithm = TOTP::Algorithm;
using Bytes = std::vector<std::uint8_t>;

// Copies byte by byte. A char above 0x7F may be negative, but converting it to uint8_t keeps its
// bit pattern, so \xDE becomes 0xDE.
Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
// Counts from the epoch, which a default Timestamp stands for; negative seconds give moments
// before 1970.
Timestamp at(std::int64_t seconds) { return Timestamp{} + std::chrono::seconds(seconds); }

// The defaults of six digits and 30 seconds are the ones the parser also falls back to.
TOTP make(Bytes secret, Algorithm algorithm, std::int64_t digits = 6, std::int64_t period = 30) {
    TOTP t;
    t.secret = std::move(secret);
    t.algorithm = algorithm;
    t.digits = digits;
    t.period = period;
    return t;
}

// The seeds of RFC 6238 Appendix B: the ASCII digits repeated to the hash's block-key size.
const Bytes kSeed20 = bytesOf("12345678901234567890");
const Bytes kSeed32 = bytesOf("12345678901234567890123456789012");
const Bytes kSeed64 = bytesOf("1234567890123456789012345678901234567890123456789012345678901234");

TEST(TOTPTest, ReproducesRfc6238AppendixB) {
    struct Case {
        std::int64_t time;
        const char *sha1, *sha256, *sha512;
    };
    // The first row is the second time step, since 59 / 30 = 1. The last one, 20000000000, does
    // not fit in 32 bits and so checks that the time is kept in a wider type.
    const Case kCases[] = {{59, "94287082", "46119246", "90693936"},
                           {1111111109, "07081804", "68084774", "25091201"},
                           {1111111111, "14050471", "67062674", "99943326"},
                           {1234567890, "89005924", "91819424", "93441116"},
                           {2000000000, "69279037", "90698825", "38618901"},
                           {20000000000, "65353130", "77737706", "47863826"}};
    const TOTP sha1 = make(kSeed20, Algorithm::sha1, 8);
    const TOTP sha256 = make(kSeed32, Algorithm::sha256, 8);
    const TOTP sha512 = make(kSeed64, Algorithm::sha512, 8);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(sha1.code(at(c.time)), c.sha1);
        EXPECT_EQ(sha256.code(at(c.time)), c.sha256);
        EXPECT_EQ(sha512.code(at(c.time)), c.sha512);
    }
    EXPECT_EQ(sha1.secondsRemaining(at(59)), 1);
}

// The value is the period minus the seconds already spent in the current step. At 1700000000 the
// remainder by 30 is 20, which leaves 10. On a boundary the remainder is 0 and the full period is
// returned, so the result is never 0.
TEST(TOTPTest, SecondsRemainingRunsFromPeriodDownToOne) {
    const TOTP t = make(kSeed20, Algorithm::sha1, 6, 30);
    EXPECT_EQ(t.secondsRemaining(at(0)), 30);
    EXPECT_EQ(t.secondsRemaining(at(1)), 29);
    EXPECT_EQ(t.secondsRemaining(at(29)), 1);
    EXPECT_EQ(t.secondsRemaining(at(30)), 30);
    EXPECT_EQ(t.secondsRemaining(at(1700000000)), 10);
    // Fractions of a second are dropped before the calculation: 59.999 counts as 59 and still
    // leaves 1.
    EXPECT_EQ(t.secondsRemaining(at(59) + std::chrono::milliseconds(999)), 1);
    EXPECT_EQ(make(kSeed20, Algorithm::sha1, 6, 60).secondsRemaining(at(1200)), 60);
}

TEST(TOTPTest, MomentsBefore1970CountAsTheEpoch) {
    const TOTP t = make(kSeed20, Algorithm::sha1, 8);
    // Without clamping to the epoch, C++ remainders would be negative here: -1 % 30 is -1, which
    // would report 31 seconds left in a 30-second period.
    for (std::int64_t s : {-1, -31, -1000000000}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(t.code(at(s)), t.code(at(0)));
        EXPECT_EQ(t.secondsRemaining(at(s)), 30);
    }
    // The smallest representable moment must take the same path without overflowing.
    EXPECT_EQ(t.code(Timestamp::min()), t.code(at(0)));
}

TEST(TOTPTest, CodesKeepLeadingZerosAndLongCodesShowTheWholeValue) {
    // RFC 6238: at 1111111109 the SHA-1 value ends in …07081804; six digits keep the leading zero.
    const TOTP six = make(kSeed20, Algorithm::sha1, 6);
    EXPECT_EQ(six.code(at(1111111109)), "081804");
    // With ten or more digits the 31-bit value itself, zero-padded (RFC 4226's 1284755224 at 59 s).
    EXPECT_EQ(make(kSeed20, Algorithm::sha1, 10).code(at(59)), "1094287082");
    EXPECT_EQ(make(kSeed20, Algorithm::sha1, 18).code(at(59)), "000000001094287082");
    // With one digit just the last digit of 1094287082 is left, the 2.
    EXPECT_EQ(make(kSeed20, Algorithm::sha1, 1).code(at(59)), "2");
}

// Runs a command through the shell and returns its standard output without trailing line ends.
// Output longer than the buffer is collected in several reads. If the pipe cannot be opened the
// result is empty, and the exit status is not examined, so a failed command shows up as a code
// that does not match.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::array<char, 128> buf{};
        while (fgets(buf.data(), buf.size(), p)) out += buf.data();
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST(TOTPTest, AgreesWithOathtool) {
    const char* kOathtool = "/usr/bin/oathtool";
    if (!std::filesystem::exists(kOathtool)) GTEST_SKIP() << "oathtool is not installed";
    struct Case {
        Bytes secret;
        Algorithm algorithm;
        const char* mode;
        std::int64_t digits, period;
    };
    // The rows vary key length, hash, digits and period together. The third key holds bytes such
    // as 0 and 255 that are not text, and the last has 64 bytes, exactly the block size of SHA-1,
    // the longest key HMAC uses without hashing it first.
    const Case kCases[] = {{bytesOf("12345678901234567890"), Algorithm::sha1, "SHA1", 6, 30},
                           {bytesOf("a short key"), Algorithm::sha256, "SHA256", 8, 60},
                           {Bytes{0, 1, 2, 253, 254, 255, 128, 7, 9, 10}, Algorithm::sha512, "SHA512", 7, 15},
                           {kSeed64, Algorithm::sha1, "SHA1", 8, 45}};
    for (const auto& c : kCases) {
        const TOTP t = make(c.secret, c.algorithm, c.digits, c.period);
        // The last moment, 4102444800, lies beyond the range of a signed 32-bit time.
        for (std::int64_t time : {0LL, 59LL, 1234567890LL, 1700000000LL, 4102444800LL}) {
            SCOPED_TRACE(::testing::Message() << c.mode << " " << c.digits << " digits, " << c.period << " s, at "
                                              << time);
            // The key is passed in hexadecimal, which oathtool reads by default and which needs no
            // quoting in the shell, whatever bytes the key contains.
            const std::string command = std::string(kOathtool) + " --totp=" + c.mode + " -d " +
                                        std::to_string(c.digits) + " -s " + std::to_string(c.period) + "s -N @" +
                                        std::to_string(time) + " " + text::hexEncode(c.secret);
            EXPECT_EQ(t.code(at(time)), run(command));
        }
    }
}

TEST(TOTPTest, ParsesUrisAndBareSecrets) {
    const Bytes kHello = bytesOf("Hello!\xDE\xAD\xBE\xEF");  // JBSWY3DPEHPK3PXP
    // Rows are filled by position, so the order of these members matters. A row that stops early
    // expects the defaults: six digits, 30 seconds, SHA-1, and neither issuer nor account.
    struct Case {
        const char* what;
        std::string text;
        bool parses;
        Bytes secret = {};
        std::int64_t digits = 6, period = 30;
        Algorithm algorithm = Algorithm::sha1;
        std::optional<std::string> issuer = std::nullopt, account = std::nullopt;
    };
    // Numbers fail in two ways. Text that is no integer, or does not fit one, gives the default,
    // while a readable number outside the allowed range refuses the whole URI. An issuer without a
    // value is an empty string, distinct from an absent one. Labels are decoded twice:
    // Big%2520Corp becomes Big%20Corp and then Big Corp, whereas 100%25 becomes 100%, which cannot
    // be decoded again and leaves no account. A lone A carries five bits, less than one byte, so
    // it yields no secret.
    const Case kCases[] = {
        {"bare secret", "JBFHX9CSUMMI2IFV", true, kHello},
        {"bare secret, lower case in groups with padding", "  jbsw y3dp ehpk 3pxp====\n", true, kHello},
        {"bare secret with dashes and stray characters", "JBSW-Y3DP-EHPK-3PXP!", true, kHello},
        {"full URI", "otpauth://totp/ACME:alice@example.com?secret=JBFHX9CSUMMI2IFV&issuer=ACME&digits=8&period=60"
                     "&algorithm=SHA256",
         true, kHello, 8, 60, Algorithm::sha256, "ACME", "alice@example.com"},
        {"capital scheme and names, lower-case algorithm",
         "OTPAUTH://totp/x?Secret=JBFHX9CSUMMI2IFV&DIGITS=8&Period=60&Algorithm=sha512", true, kHello, 8, 60,
         Algorithm::sha512, std::nullopt, "x"},
        {"hotp read as time-based, counter ignored", "otpauth://hotp/Bob?secret=JBFHX9CSUMMI2IFV&counter=5", true,
         kHello, 6, 30, Algorithm::sha1, std::nullopt, "Bob"},
        {"unknown algorithm falls back to SHA-1", "otpauth://totp/?secret=JBFHX9CSUMMI2IFV&algorithm=MD5", true,
         kHello},
        {"digits not an integer gives 6", "otpauth://totp/?secret=JBFHX9CSUMMI2IFV&digits=eight&period=", true,
         kHello, 6, 30},
        {"signed integers are read", "otpauth://totp/?secret=JBFHX9CSUMMI2IFV&digits=+7", true, kHello, 7},
        {"out-of-range integer gives the default",
         "otpauth://totp/?secret=JBFHX9CSUMMI2IFV&period=99999999999999999999", true, kHello},
        {"issuer only from the query", "otpauth://totp/ACME:alice?secret=JBFHX9CSUMMI2IFV", true, kHello, 6, 30,
         Algorithm::sha1, std::nullopt, "alice"},
        {"issuer without a value is empty", "otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV&issuer", true, kHello, 6,
         30, Algorithm::sha1, "", "alice"},
        {"percent-encoded label and issuer", "otpauth://totp/ACME%20Co%3Aal%2Fice?secret=JBFHX9CSUMMI2IFV&issuer=ACME%20Co",
         true, kHello, 6, 30, Algorithm::sha1, "ACME Co", "al/ice"},
        {"label decoded twice", "otpauth://totp/Big%2520Corp?secret=JBFHX9CSUMMI2IFV", true, kHello, 6, 30,
         Algorithm::sha1, std::nullopt, "Big Corp"},
        {"label whose second decoding fails has no account", "otpauth://totp/100%25?secret=JBFHX9CSUMMI2IFV", true,
         kHello},
        {"issuer and colon only gives the issuer", "otpauth://totp/ACME:?secret=JBFHX9CSUMMI2IFV", true, kHello, 6,
         30, Algorithm::sha1, std::nullopt, "ACME"},
        {"no label", "otpauth://totp?secret=JBFHX9CSUMMI2IFV", true, kHello},
        {"raw blank in the label", "otpauth://totp/ACME Co:bob?secret=JBFHX9CSUMMI2IFV", true, kHello, 6, 30,
         Algorithm::sha1, std::nullopt, "bob"},
        {"a name given twice keeps its first value",
         "otpauth://totp/?secret=JBFHX9CSUMMI2IFV&SECRET=GEZDGNBVGY3TQOJQ", true, kHello},
        {"fragment ignored", "otpauth://totp/?secret=JBFHX9CSUMMI2IFV#digits=8", true, kHello},
        {"empty text", "", false},
        {"blanks and line breaks", " \n\t\r\n ", false},
        {"URI without secret", "otpauth://totp/?issuer=ACME", false},
        {"URI without query", "otpauth://totp/a", false},
        {"secret with no base32 character", "otpauth://totp/?secret=0189", false},
        {"bare text with a single base32 character", "A", false},
        {"broken escape", "otpauth://totp/?secret=JBFHX9CSUMMI2IFV&issuer=%zz", false},
        {"escape of bytes that are not UTF-8", "otpauth://totp/%FF?secret=JBFHX9CSUMMI2IFV", false},
        // A period below 1 would divide by zero; more than 18 digits cannot be formed.
        {"period 0", "otpauth://totp/?secret=JBFHX9CSUMMI2IFV&period=0", false},
        {"negative period", "otpauth://totp/?secret=JBFHX9CSUMMI2IFV&period=-30", false},
        {"digits 0", "otpauth://totp/?secret=JBFHX9CSUMMI2IFV&digits=0", false},
        {"digits 19", "otpauth://totp/?secret=JBFHX9CSUMMI2IFV&digits=19", false},
        {"digits 18 is the most", "otpauth://totp/?secret=JBFHX9CSUMMI2IFV&digits=18", true, kHello, 18},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto t = TOTP::parse(c.text);
        ASSERT_EQ(t.has_value(), c.parses);
        // Reached with no value just for rows that expect a refusal, since the assertion above
        // ends the test on a mismatch. It keeps the checks below from reading an empty optional.
        if (!t) continue;
        EXPECT_EQ(t->secret, c.secret);
        EXPECT_EQ(t->digits, c.digits);
        EXPECT_EQ(t->period, c.period);
        EXPECT_EQ(t->algorithm, c.algorithm);
        EXPECT_EQ(t->issuer, c.issuer);
        EXPECT_EQ(t->account, c.account);
    }
}

TEST(TOTPTest, ParsedUriComputesTheExpectedCode) {
    // The RFC 6238 SHA-256 seed in base32.
    const std::string secret = text::base32Encode(kSeed32);
    // The period is left out on purpose: the expected code holds for 30-second steps, so this also
    // relies on the parser's default. A wrong secret, digit count or algorithm would change the
    // code.
    auto t = TOTP::parse("otpauth://totp/x?secret=" + secret + "&digits=8&algorithm=SHA256");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->code(at(1234567890)), "91819424");
}

TEST(TOTPTest, AlgorithmRawValuesAreExactUpperCase) {
    EXPECT_EQ(rawValue(Algorithm::sha256), "SHA256");
    EXPECT_EQ(totpAlgorithmFromRaw("SHA512"), Algorithm::sha512);
    // Lower case is refused here although a URI with algorithm=sha512 is accepted, so folding the
    // case and falling back to SHA-1 are the parser's work, not part of this lookup.
    EXPECT_EQ(totpAlgorithmFromRaw("sha1"), std::nullopt);
    EXPECT_EQ(totpAlgorithmFromRaw("SHA-1"), std::nullopt);
}

}  // namespace
}  // namespace quenvar
