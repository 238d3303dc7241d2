// The vault file's record read in one pass agrees with the tree reader on every file.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "json/Json.h"
#include "store/VaultFile.h"

namespace quenvar {
namespace {

// Keys are sorted at both levels, there is no white space and the slash is escaped, because this
// text is also the exact output expected from encode().
const std::string kGood =
    R"({"data":{"ct":"Y3Q=","iv":"aXY="},"format":"quenvar\/1","kdf":{"alg":"pbkdf2-sha256","iterations":650000,)"
    R"("salt":"c2FsdA=="},"name":"Home","updatedAt":"2026-03-05T14:07:00Z","vaultId":"0d3c6a0e-5b1f-4f5e-9c61-2f4b9e0a7d11",)"
    R"("wrappedKey":{"ct":"d2s=","iv":"aXYy"}})";

// Replaces the first occurrence only. A missing pattern is reported as a failure, since the
// unchanged text would otherwise pass for the altered case.
std::string altered(std::string_view from, std::string_view to) {
    std::string text = kGood;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The payload box as the last member, its members the other way round.
std::string dataLast() {
    // The pattern takes the comma after the box too, so the object stays well formed. The insert
    // then goes just before the closing brace.
    std::string text = altered(R"({"data":{"ct":"Y3Q=","iv":"aXY="},)", "{");
    text.insert(text.size() - 1, R"(,"data":{"iv":"aXY=","ct":"Y\/Q="})");
    return text;
}

// Malformed JSON and a record with missing or mistyped members both end as an empty result.
// Another exception type escapes and fails the test.
std::optional<VaultFile> treeRead(std::string_view bytes) {
    try {
        return VaultFile::fromJson(json::parse(bytes));
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

std::optional<VaultFile> decoded(std::string_view bytes) {
    try {
        return VaultFile::decode(bytes);
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

// Compares member by member, so a field not listed here could differ between the readers
// unnoticed.
bool same(const VaultFile& a, const VaultFile& b) {
    return a.format == b.format && a.name == b.name && a.vaultId == b.vaultId && a.kdf == b.kdf &&
           a.wrappedKey == b.wrappedKey && a.data == b.data && a.updatedAt == b.updatedAt;
}

TEST(VaultFileReaderTest, OnePassAndTreeReadersAgree) {
    struct Case {
        const char* name;
        std::string bytes;
        // The expected outcome is stated separately because two readers making the same mistake
        // would still agree.
        bool readable;
    };
    // Cases change a single point of the good record. 650000.0 equals an integer but is refused
    // for its form, and 18446744073709551616 is 2^64, one past the unsigned range. The raw line
    // break uses an ordinary literal, as \n in a raw one would stay an escape.
    const Case kCases[] = {
        {"the engine's own form", kGood, true},
        {"unknown keys", altered(R"("name":"Home")", R"("name":"Home","extra":[{"x":null}])"), true},
        {"escaped key", altered(R"("name":"Home")", R"("n\u0061me":"Home")"), true},
        {"name twice, the last counts", altered(R"("name":"Home")", R"("name":"Old","name":"Home")"), true},
        {"no name", altered(R"("name":"Home",)", ""), false},
        {"name null", altered(R"("name":"Home")", R"("name":null)"), false},
        {"no alg", altered(R"("alg":"pbkdf2-sha256",)", ""), false},
        {"iterations with a fraction", altered(R"("iterations":650000)", R"("iterations":650000.0)"), false},
        {"iterations beyond 64 bits", altered(R"("iterations":650000)", R"("iterations":18446744073709551616)"), false},
        {"box without iv", altered(R"(,"iv":"aXYy")", ""), false},
        {"box as text", altered(R"({"ct":"d2s=","iv":"aXYy"})", R"("d2s=")"), false},
        {"date as a number", altered(R"("2026-03-05T14:07:00Z")", "1772719620"), false},
        {"trailing garbage", kGood + "]", false},
        {"ct with every kind of escape", altered(R"("ct":"Y3Q=")", R"("ct":"a\/b\"c\\d\n\u00e9\ud83d\ude00 x")"), true},
        {"ct with a bad escape", altered(R"("ct":"Y3Q=")", R"("ct":"a\qb")"), false},
        {"ct with a raw line break", altered(R"("ct":"Y3Q=")", "\"ct\":\"a\nb\""), false},
        {"ct twice", altered(R"("ct":"Y3Q=")", R"("ct":"x","ct":"Y3Q=")"), true},
        {"no data", altered(R"({"data":{"ct":"Y3Q=","iv":"aXY="},)", "{"), false},
        {"data last, its ct escaped", dataLast(), true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto tree = treeRead(c.bytes);
        const auto read = decoded(c.bytes);
        EXPECT_EQ(tree.has_value(), c.readable);
        // Has to stop the test on a mismatch, because the comparison below dereferences tree after
        // checking only read.
        ASSERT_EQ(read.has_value(), tree.has_value());
        if (read) {
            EXPECT_TRUE(same(*read, *tree));
        }
    }
    // Agreement alone does not show the values are right, so two are checked directly, one of them
    // with its escaped slash undone.
    EXPECT_EQ(decoded(kGood)->format, "quenvar/1");
    EXPECT_EQ(decoded(kGood)->kdf.iterations, 650000);
}

// The streamed writer gives the bytes of the sorted tree writer: the file as the engine writes it.
TEST(VaultFileReaderTest, EncodeWritesTheSortedRecordByteForByte) {
    // Reading and writing back must restore the same bytes, including the escaped slash.
    EXPECT_EQ(VaultFile::decode(kGood).encode(), kGood);
    VaultFile odd = VaultFile::decode(kGood);
    odd.name = "Caf\xC3\xA9 \"/\\ \n\x01 \xFF";  // escapes, non-ASCII, an ill-formed byte
    // A long value whose slashes come at the very end, so escaping must still work after 100000
    // plain characters.
    odd.data.ct = std::string(100000, 'A') + "/+/=";
    odd.kdf.iterations = -1;
    // The tree writer is the reference here, so both have to treat the ill-formed byte and the
    // negative count alike.
    EXPECT_EQ(odd.encode(), json::writeSorted(odd.toJson()));
}

}  // namespace
}  // namespace quenvar
