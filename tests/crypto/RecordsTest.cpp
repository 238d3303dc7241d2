/*
 * Pins the user-visible error messages and the stored JSON form of the key-derivation parameters
 * and sealed boxes. Each record is written with toJson(), compared as sorted text and read back
 * with fromJson(), and then fed incomplete or mistyped objects, which must throw JsonError.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crypto/KDFParams.h"
#include "crypto/SealedBoxData.h"
#include "crypto/VaultError.h"
#include "json/Json.h"

namespace quenvar {
namespace {

using json::Json;

TEST(VaultErrorTest, EachCaseCarriesItsUserMessage) {
    struct Case { VaultError error; VaultError::Code code; std::string_view message; };
    // Some cases wrap or fix the text: badFormat puts its argument in parentheses inside a
    // sentence, crypto and io pass theirs through unchanged, and the others take none.
    const Case kCases[] = {
        {VaultError::crypto("Key derivation failed (-1)."), VaultError::Code::crypto, "Key derivation failed (-1)."},
        {VaultError::badFormat("quenvar/9"), VaultError::Code::badFormat, "This is not a Quenvar vault (quenvar/9)."},
        {VaultError::io("You need at least one vault."), VaultError::Code::io, "You need at least one vault."},
        {VaultError::wrongPassword(), VaultError::Code::wrongPassword, "Wrong master password or Secret Key."},
        {VaultError::badSecretKey(), VaultError::Code::badSecretKey,
         "That Secret Key is not valid. It looks like QV-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX."},
        {VaultError::locked(), VaultError::Code::locked, "The vault is locked."},
        {VaultError::notFound(), VaultError::Code::notFound, "Item not found."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.error.code(), c.code);
        EXPECT_EQ(c.error.what(), c.message);
    }
    // detail() gives back the bare argument, without the sentence that what() builds round it.
    EXPECT_EQ(VaultError::badFormat("salt").detail(), "salt");
}

TEST(KDFParamsTest, JsonRoundTripAndDefaults) {
    // A new record already names its algorithm; only the round count and the salt are filled in
    // here.
    KDFParams p;
    EXPECT_EQ(p.alg, "pbkdf2-sha256");
    p.iterations = 650000;
    p.salt = "c2FsdA==";
    EXPECT_EQ(json::writeSorted(p.toJson()), R"({"alg":"pbkdf2-sha256","iterations":650000,"salt":"c2FsdA=="})");
    EXPECT_EQ(KDFParams::fromJson(p.toJson()), p);
}

TEST(KDFParamsTest, ReadingRequiresEveryKeyWithItsType) {
    // Numbers are not converted: "1" as text and 1.5 are both refused. 9223372036854775808 is one
    // more than a signed 64-bit integer holds, so it must throw and not wrap to a negative count.
    const char* kBad[] = {
        R"({"iterations":1,"salt":"AA=="})",                       // alg missing
        R"({"alg":"pbkdf2-sha256","salt":"AA=="})",                // iterations missing
        R"({"alg":"pbkdf2-sha256","iterations":1})",               // salt missing
        R"({"alg":"pbkdf2-sha256","iterations":"1","salt":"AA=="})",
        R"({"alg":"pbkdf2-sha256","iterations":1.5,"salt":"AA=="})",
        R"({"alg":"pbkdf2-sha256","iterations":9223372036854775808,"salt":"AA=="})",
        R"({"alg":"pbkdf2-sha256","iterations":1,"salt":null})",
        R"([1,2,3])",
    };
    for (auto text : kBad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(KDFParams::fromJson(Json::parse(text)), json::JsonError);
    }
    // Large and negative counts are read as stored; the derivation refuses them later.
    const auto odd = KDFParams::fromJson(Json::parse(R"({"alg":"x","iterations":-5,"salt":"","extra":true})"));
    // Reading checks presence and type, not meaning: the unknown algorithm "x" passes as well, and
    // the additional member is ignored.
    EXPECT_EQ(odd.iterations, -5);
    EXPECT_EQ(odd.alg, "x");
}

TEST(SealedBoxDataTest, JsonRoundTripAndRequiredKeys) {
    const SealedBoxData box{"AAAAAAAAAAAAAAAA", "ct/+"};
    // Sorted writing puts ct before iv, although the struct takes iv first, and the writer escapes
    // the slash as \/. Reading undoes the escape, so the round trip gives an equal box.
    EXPECT_EQ(json::writeSorted(box.toJson()), R"({"ct":"ct\/+","iv":"AAAAAAAAAAAAAAAA"})");
    EXPECT_EQ(SealedBoxData::fromJson(box.toJson()), box);
    // A member the record does not know, here "tag", is dropped without an error, while a missing
    // iv or ct throws.
    EXPECT_EQ(SealedBoxData::fromJson(Json::parse(R"({"iv":"a","ct":"b","tag":"c"})")), (SealedBoxData{"a", "b"}));
    EXPECT_THROW(SealedBoxData::fromJson(Json::parse(R"({"iv":"a"})")), json::JsonError);
    EXPECT_THROW(SealedBoxData::fromJson(Json::parse(R"({"ct":"b"})")), json::JsonError);
    EXPECT_THROW(SealedBoxData::fromJson(Json::parse(R"({"iv":1,"ct":"b"})")), json::JsonError);
}

}  // namespace
}  // namespace quenvar
