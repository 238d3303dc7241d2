/*
 * Follows a vault file through its life: creating it, reading its header, unlocking, saving,
 * reloading, changing the password or round count, renaming, and failing halfway through a write.
 * Password and Secret Key derive a key that opens wrappedKey, and the key found there opens the
 * payload in data. Many tests break one link of that chain by editing the file's JSON and check
 * which error comes out. Others make one step of the atomic write fail, then compare the file, the
 * store in memory and a newly opened store. Most use a very low round count, so that the many
 * derivations stay quick.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crypto/VaultCrypto.h"
#include "json/Json.h"
#include "model/ItemCategory.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "store/StoreFixture.h"
#include "text/Base64.h"

namespace quenvar {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using namespace quenvar::testing;

// Keeps the set-id and sticky bits along with the permission bits, so an exact match with 0600
// rules those out too. If stat fails, the expectation records it and the zeroed struct gives 0.
mode_t permissionsOf(const std::filesystem::path& p) {
    struct stat st{};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Parses the file again at each call, so it shows what is on disk and not what a store holds.
json::Json fileJson(const std::filesystem::path& p) { return json::Json::parse(readBytes(p)); }

// ---- create ----

TEST(VaultStoreCreateTest, StarterContentIsOneVaultTwoItemsAndDefaultSettings) {
    FixedClock clock(timestampFromSeconds(1'770'000'000));
    ScopedClockOverride fixed(clock);
    const auto vaultId = Uuid::random();
    // The quotes and the line break in the name show that it goes into the note as given, without
    // escaping.
    const auto items = VaultStore::starterItems(vaultId, "Home \"and\"\nwork");
    ASSERT_EQ(items.size(), 2u);

    const Item& note = items[0];
    EXPECT_EQ(note.category, ItemCategory::secureNote);
    EXPECT_EQ(note.title, "Welcome to Quenvar");
    EXPECT_TRUE(note.fields.empty());
    EXPECT_EQ(note.notes,
              "This vault (\u201CHome \"and\"\nwork\u201D) is one encrypted file on your Mac. A few things worth knowing:\n"
              "\n"
              "\u2022 Your Secret Key is in your Emergency Kit and in Settings \u2192 Security. You need it with your "
              "master password to open this vault on another device.\n"
              "\u2022 Press \u2318N for a new login, \u21E7\u2318G for the password generator, \u21E7\u2318L to lock.\n"
              "\u2022 Install the browser extension to save and fill logins. Pair it from Settings \u2192 Browser & "
              "Agents.\n"
              "\u2022 Right\u2011click a vault in the sidebar to hide it in Travel Mode.\n"
              "\u2022 Vudududuza (sidebar) tells you which passwords to fix first.\n"
              "\n"
              "Delete this note whenever you like.");

    const Item& identity = items[1];
    EXPECT_EQ(identity.category, ItemCategory::identity);
    EXPECT_EQ(identity.title, "My Identity");
    EXPECT_EQ(identity.notes,
              "Fill this in once and the extension can complete sign\u2011up and checkout forms for you.");
    // The expected fields come from the category's own template, so a change to the template needs
    // no change here; the starter item only has to follow it with empty values.
    const auto want = templateFields(ItemCategory::identity);
    // Stops the test on a mismatch, because the loop below uses want's size to index both lists.
    ASSERT_EQ(identity.fields.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(identity.fields[i].label, want[i].label);
        EXPECT_EQ(identity.fields[i].kind, want[i].kind);
        EXPECT_EQ(identity.fields[i].value, "");
    }

    for (const Item& item : items) {
        SCOPED_TRACE(item.title);
        EXPECT_EQ(item.vaultId, vaultId);
        EXPECT_EQ(item.tags, std::vector<std::string>{"Starter Kit"});
        EXPECT_FALSE(item.favorite || item.agentAccess || item.archived || item.requireBiometric);
        EXPECT_TRUE(item.urls.empty() && item.history.empty() && item.dismissedFindings.empty());
        EXPECT_FALSE(item.trashedAt || item.lastUsedAt);
        EXPECT_EQ(item.createdAt, clock.now());
        EXPECT_EQ(item.updatedAt, clock.now());
    }
    EXPECT_NE(items[0].id, items[1].id);
}

class VaultStoreFileTest : public TempDirTest {};

TEST_F(VaultStoreFileTest, CreateWritesAPrivateFileInAPrivateNewDirectory) {
    // Neither a nor b exists yet, so create has to make both directories, and the permissions are
    // checked on each of them.
    const auto path = dir_ / "a" / "b" / "vault.json";
    const auto store = VaultStore::create(path, "Home \"q\"\nline", kPassword, kSecretKey, kTestIterations);
    EXPECT_EQ(permissionsOf(dir_ / "a"), 0700u);
    EXPECT_EQ(permissionsOf(dir_ / "a" / "b"), 0700u);
    EXPECT_EQ(permissionsOf(path), 0600u);
    // The vault alone may remain; a temporary file from the atomic write would show up in this
    // list.
    EXPECT_EQ(fileNames(dir_ / "a" / "b"), std::vector<std::string>{"vault.json"});

    const std::string bytes = readBytes(path);
    // The pattern has to match the whole text, so it fixes the written form: keys in sorted order,
    // no spaces, the slash escaped, the line break written as \n, times in whole seconds and the
    // id in lower case. A change in any of these fails here even if the file could still be
    // parsed.
    EXPECT_THAT(bytes, MatchesRegex(R"(\{"data":\{"ct":"[^"]+","iv":"[^"]+"\},"format":"quenvar\\/1",)"
                                    R"("kdf":\{"alg":"pbkdf2-sha256","iterations":2,"salt":"[^"]+"\},)"
                                    R"("name":"Home \\"q\\"\\nline","updatedAt":"[0-9-]{10}T[0-9:]{8}Z",)"
                                    R"("vaultId":"[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}",)"
                                    R"("wrappedKey":\{"ct":"[^"]+","iv":"[^"]+"\}\})"));
    // 32 bytes take 44 characters in base64, so the size is checked after decoding.
    EXPECT_EQ(text::base64Decode(fileJson(path)["kdf"]["salt"].get<std::string>())->size(), 32u);
    EXPECT_EQ(store->name(), "Home \"q\"\nline");
    EXPECT_EQ(store->vaultId(), fileJson(path)["vaultId"].get<std::string>());

    const auto reopened = VaultStore::unlock(path, kPassword, kSecretKey);
    // Comparing the encoded form covers vaults, items and settings in one check.
    EXPECT_EQ(encodePayload(reopened->payload()), encodePayload(store->payload()));
    EXPECT_EQ(reopened->name(), "Home \"q\"\nline");
    ASSERT_EQ(reopened->payload().vaults.size(), 1u);
    const Vault& personal = reopened->payload().vaults[0];
    EXPECT_EQ(personal.name, "Personal");
    EXPECT_EQ(personal.symbol, "house");
    EXPECT_TRUE(personal.travelSafe);
    EXPECT_EQ(reopened->payload().settings, VaultSettings{});
    ASSERT_EQ(reopened->payload().items.size(), 2u);
    EXPECT_THAT(reopened->payload().items[0].notes, StartsWith("This vault (\u201CHome \"q\"\nline\u201D) is"));
}

TEST_F(VaultStoreFileTest, CreateReplacesAFileAlreadyThere) {
    const auto path = dir_ / "vault.json";
    const auto first = VaultStore::create(path, "First", kPassword, kSecretKey, kTestIterations);
    // The Secret Key stays the same and the password changes, so the wrongPassword below shows
    // that the first file's wrapped key is gone and not just its name.
    const auto second = VaultStore::create(path, "Second", "other", kSecretKey, kTestIterations);
    EXPECT_EQ(VaultStore::readHeader(path).name, "Second");
    EXPECT_EQ(vaultErrorCode([&] { VaultStore::unlock(path, kPassword, kSecretKey); }),
              VaultError::Code::wrongPassword);
}

TEST_F(VaultStoreFileTest, CreateChecksTheDerivationThenTheSecretKeyAndWritesNothing) {
    const auto path = dir_ / "vault.json";
    EXPECT_EQ(vaultErrorCode([&] { VaultStore::create(path, "x", kPassword, "QV-BAD", kTestIterations); }),
              VaultError::Code::badSecretKey);
    // Both the key and the round count are bad here. The crypto error shows that the derivation
    // refuses the count before the key is looked at; with a good count the same key gives
    // badSecretKey.
    EXPECT_EQ(vaultErrorCode([&] { VaultStore::create(path, "x", kPassword, "QV-BAD", 0); }), VaultError::Code::crypto);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// ICU failing to normalise (out of memory, missing data) must stop the derivation: a key derived
// from the text as typed would open the vault only while ICU keeps failing.
std::optional<SecureText> failingNormalizer(std::string_view) { return std::nullopt; }

TEST_F(StoreTest, PasswordThatCannotBeNormalisedIsACryptoErrorAndWritesNothing) {
    const auto otherPath = dir_ / "new.json";
    const std::string before = readBytes(path_);
    // Stays in force to the end of the test. store_ was opened before this, so its two calls fail
    // on the new derivation and not on an earlier one.
    VaultCrypto::ScopedPasswordNormalizer failing(&failingNormalizer);
    const std::function<void()> kCalls[] = {
        [&] { VaultStore::create(otherPath, "x", kPassword, kSecretKey, kTestIterations); },
        [&] { VaultStore::unlock(path_, kPassword, kSecretKey); },
        [&] { store_->changePassword(kPassword, kSecretKey, "new"); },
        [&] { store_->strengthen(kPassword, kSecretKey, kTestIterations + 1); },
    };
    for (const auto& call : kCalls) {
        try {
            call();
            // Records the failure and goes on, so the remaining calls are still tried.
            ADD_FAILURE() << "derived a key";
        } catch (const VaultError& e) {
            EXPECT_EQ(e.code(), VaultError::Code::crypto);
            EXPECT_STREQ(e.what(), "Key derivation failed (the password could not be normalised).");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(otherPath));
    // The calls on store_ must fail before they save, so the file has to be the same to the byte
    // and not merely still open.
    EXPECT_EQ(readBytes(path_), before);
    EXPECT_EQ(fileNames(dir_), std::vector<std::string>{"vault.json"});
}

TEST_F(VaultStoreFileTest, DefaultRoundCountCreatesAndUnlocks) {
    const auto path = dir_ / "vault.json";
    const auto store = VaultStore::create(path, "Default", kPassword, kSecretKey, VaultCrypto::defaultIterations);
    // The number is written out, so a change to the default constant fails here instead of passing
    // unnoticed.
    EXPECT_EQ(VaultStore::readHeader(path).kdf.iterations, 650'000);
    EXPECT_EQ(encodePayload(VaultStore::unlock(path, kPassword, kSecretKey)->payload()), encodePayload(store->payload()));
}

// ---- readHeader ----

TEST_F(VaultStoreFileTest, ReadHeaderOfAMissingFileNamesThePath) {
    const auto path = dir_ / "missing.json";
    try {
        VaultStore::readHeader(path);
        FAIL() << "read a missing file";
    } catch (const VaultError& e) {
        EXPECT_EQ(e.code(), VaultError::Code::io);
        // The end of the message is the system's own text for the error, so the path and the cause
        // are both named.
        EXPECT_EQ(std::string(e.what()), "Could not read " + path.string() + ": No such file or directory");
    }
    // A directory in place of the file is an io error as well, not a format error.
    EXPECT_EQ(vaultErrorCode([&] { VaultStore::readHeader(dir_); }), VaultError::Code::io);
}

TEST_F(StoreTest, ReadHeaderRejectsWhatIsNotAVaultFile) {
    const json::Json good = json::Json::parse(readBytes(path_));
    // Both helpers start from a copy of the good file and change one key, so a refusal can only
    // come from that key.
    auto with = [&](const char* key, json::Json value) {
        json::Json j = good;
        j[key] = std::move(value);
        return j.dump();
    };
    auto without = [&](const char* key) {
        json::Json j = good;
        j.erase(key);
        return j.dump();
    };
    const std::string bytes = readBytes(path_);
    struct Case { const char* name; std::string bytes; std::string message; };
    const std::string kUnreadable = "This is not a Quenvar vault (unreadable JSON).";
    // Two rules meet in this table. A file that lacks a needed key or has one of the wrong type is
    // unreadable, whatever its format says, which is why the share file is not named by its
    // format. Only a file of the right structure gets as far as the format check, which compares
    // the exact text, case included, and quotes what it found.
    const Case kCases[] = {
        {"empty file", "", kUnreadable},
        {"truncated", bytes.substr(0, bytes.size() / 2), kUnreadable},
        {"not JSON", "hello", kUnreadable},
        {"share file", R"({"format":"quenvar-share/1","kdf":{"alg":"pbkdf2-sha256","iterations":1,"salt":""},)"
                       R"("box":{"iv":"","ct":""}})", kUnreadable},
        {"no name", without("name"), kUnreadable},
        {"no wrappedKey", without("wrappedKey"), kUnreadable},
        {"date with fraction", with("updatedAt", "2026-01-01T00:00:00.5Z"), kUnreadable},
        {"iterations as text", [&] { json::Json j = good; j["kdf"]["iterations"] = "2"; return j.dump(); }(), kUnreadable},
        {"other format", with("format", "quenvar/2"), "This is not a Quenvar vault (quenvar/2)."},
        {"format in other case", with("format", "Quenvar/1"), "This is not a Quenvar vault (Quenvar/1)."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        writeBytes(path_, c.bytes);
        EXPECT_THAT([&] { VaultStore::readHeader(path_); }, ThrowsMessage<VaultError>(StrEq(c.message)));
        EXPECT_THAT([&] { VaultStore::unlock(path_, kPassword, kSecretKey); }, ThrowsMessage<VaultError>(StrEq(c.message)));
        // Neither call may repair or rewrite a file that it refuses.
        EXPECT_EQ(readBytes(path_), c.bytes);
    }
    // An unknown key does not make the header unreadable, in contrast to a missing one.
    writeBytes(path_, with("extra", 1));
    EXPECT_EQ(VaultStore::readHeader(path_).name, "Test");
}

// ---- unlock ----

TEST_F(StoreTest, UnlockAcceptsTheSecretKeyAsPeopleTypeIt) {
    // The three spellings differ in case, in having the QV prefix, in their dashes and in the
    // blanks around them. Each must lead to the same key, or the derived key would differ and the
    // unlock would fail.
    for (const char* key : {"qv-aaaq-eaye-auda-ocaj-bifq-ydio-b4ib-ceqt", "AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT",
                            " aaaqeayeaudaocajbifqydiob4ibceqt\n"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(encodePayload(VaultStore::unlock(path_, kPassword, key)->payload()), encodePayload(store_->payload()));
    }
}

TEST_F(StoreTest, UnlockPasswordIsComparedAfterNfkc) {
    // "été" with decomposed accents is the same password.
    EXPECT_NO_THROW(VaultStore::unlock(path_, "hunter2 e\xCC\x81te\xCC\x81", kSecretKey));
}

TEST_F(StoreTest, TamperedOrWrongInputsGiveTheirErrorAndChangeNothingOnDisk) {
    const std::string good = readBytes(path_);
    const json::Json goodJson = json::Json::parse(good);
    // Works on its own copy of the good file, so the cases do not build on one another.
    auto edited = [&](auto edit) {
        json::Json j = goodJson;
        edit(j);
        return json::writeSorted(j);
    };
    // Changes one bit of the first byte. The text is still valid base64 and the length stays the
    // same, so only the authentication of the box can notice.
    auto flipFirstCtByte = [](json::Json& box) {
        auto ct = *text::base64Decode(box["ct"].get<std::string>());
        ct[0] ^= 0x01;
        box["ct"] = text::base64Encode(ct);
    };
    // The id goes into both the derivation and the sealing as text. The same id in capitals is
    // therefore another input, and nothing opens with it.
    std::string upperId = goodJson["vaultId"].get<std::string>();
    std::transform(upperId.begin(), upperId.end(), upperId.begin(), ::toupper);

    struct Case { const char* name; std::string bytes; std::string password, secretKey; std::string message; };
    // A wrong password, a wrong key and changed ciphertext all end in a box that does not
    // authenticate. The code can't tell which it was, so they share one message.
    const std::string kWrong = "Wrong master password or Secret Key.";
    const std::string kBadKey =
        "That Secret Key is not valid. It looks like QV-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX.";
    // A value of the wrong shape is a format error and names its part: a salt that is not base64,
    // a nonce of 8 bytes, a ct of 3 bytes that cannot hold a tag. A value of the right shape that
    // merely does not fit is reported as a wrong password. So the salt "***" and the salt "AAAA"
    // give different messages.
    const Case kCases[] = {
        {"wrong password", good, "hunter3", kSecretKey, kWrong},
        {"empty password", good, "", kSecretKey, kWrong},
        {"one Secret Key character changed", good, kPassword, "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQU", kWrong},
        {"Secret Key group missing", good, kPassword, "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB", kBadKey},
        {"flipped payload byte", edited([&](json::Json& j) { flipFirstCtByte(j["data"]); }), kPassword, kSecretKey, kWrong},
        {"flipped wrapped key byte", edited([&](json::Json& j) { flipFirstCtByte(j["wrappedKey"]); }), kPassword,
         kSecretKey, kWrong},
        {"swapped boxes", edited([&](json::Json& j) { std::swap(j["data"], j["wrappedKey"]); }), kPassword, kSecretKey,
         kWrong},
        {"vaultId in upper case", edited([&](json::Json& j) { j["vaultId"] = upperId; }), kPassword, kSecretKey, kWrong},
        {"salt not base64", edited([&](json::Json& j) { j["kdf"]["salt"] = "***"; }), kPassword, kSecretKey,
         "This is not a Quenvar vault (salt)."},
        {"other salt", edited([&](json::Json& j) { j["kdf"]["salt"] = "AAAA"; }), kPassword, kSecretKey, kWrong},
        {"other round count", edited([&](json::Json& j) { j["kdf"]["iterations"] = 3; }), kPassword, kSecretKey, kWrong},
        {"nonce of 8 bytes", edited([&](json::Json& j) { j["data"]["iv"] = "AAAAAAAAAAA="; }), kPassword, kSecretKey,
         "This is not a Quenvar vault (ciphertext)."},
        {"ct shorter than a tag", edited([&](json::Json& j) { j["wrappedKey"]["ct"] = "AAAA"; }), kPassword, kSecretKey,
         "This is not a Quenvar vault (ciphertext)."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        writeBytes(path_, c.bytes);
        EXPECT_THAT([&] { VaultStore::unlock(path_, c.password, c.secretKey); },
                    ThrowsMessage<VaultError>(StrEq(c.message)));
        EXPECT_EQ(readBytes(path_), c.bytes);
    }
}

TEST_F(StoreTest, RoundCountOutsidePbkdf2RangeIsACryptoErrorNotAHang) {
    const json::Json good = json::Json::parse(readBytes(path_));
    // Read as an unsigned 32-bit number, -1 would be 4294967295 rounds, the hang that the test
    // name speaks of. The count therefore has to be judged with its sign, before any narrowing.
    for (std::int64_t count : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
        SCOPED_TRACE(count);
        json::Json j = good;
        j["kdf"]["iterations"] = count;
        writeBytes(path_, json::writeSorted(j));
        try {
            // The key is malformed as well, but the error for the round count comes first, the
            // same order as in create.
            VaultStore::unlock(path_, kPassword, "not a key");
            ADD_FAILURE() << "unlocked";
        } catch (const VaultError& e) {
            EXPECT_EQ(e.code(), VaultError::Code::crypto);
            EXPECT_THAT(e.what(), MatchesRegex("Key derivation failed \\(-?[0-9]+\\)\\."));
        }
    }
}

TEST_F(StoreTest, RoundCountAboveTheCeilingIsNotAVaultAndDerivesNothing) {
    // Deriving any of these would take minutes at least; the refusal comes first.
    const json::Json good = json::Json::parse(readBytes(path_));
    // The first value is the lowest count above the ceiling. 4294967295 is the largest that fits
    // in 32 bits, and 4294967296 would become 0 if it were cut to them, so the comparison has to
    // be made on the full 64 bits.
    for (std::int64_t count : {VaultStore::kMaxIterations + 1, std::int64_t{4'294'967'295}, std::int64_t{4'294'967'296},
                               std::numeric_limits<std::int64_t>::max()}) {
        SCOPED_TRACE(count);
        json::Json j = good;
        j["kdf"]["iterations"] = count;
        writeBytes(path_, json::writeSorted(j));
        try {
            // Password and key are the right ones, so only the count can cause the refusal. It is
            // badFormat here, whereas counts below 1 give a crypto error.
            VaultStore::unlock(path_, kPassword, kSecretKey);
            ADD_FAILURE() << "unlocked";
        } catch (const VaultError& e) {
            EXPECT_EQ(e.code(), VaultError::Code::badFormat);
            EXPECT_STREQ(e.what(), "This is not a Quenvar vault (iterations).");
        }
    }
}

TEST_F(StoreTest, WrappedKeyOfAnotherLengthIsRejectedAsBadFormat) {
    // A forged file whose wrapped key authenticates but holds 16 bytes must not be used as a key.
    json::Json j = json::Json::parse(readBytes(path_));
    const auto& file = store_->file();
    const auto kek = VaultCrypto::deriveKEK(kPassword, kSecretKey, file.kdf, file.vaultId);
    // Sealed with the key that an unlock derives and with the file's own id, so the box opens.
    // Only a check on the length of what it holds can then refuse it.
    j["wrappedKey"] = VaultCrypto::seal(std::string_view("sixteen bytes!!!"), kek.span(), file.vaultId).toJson();
    writeBytes(path_, json::writeSorted(j));
    EXPECT_THAT([&] { VaultStore::unlock(path_, kPassword, kSecretKey); },
                ThrowsMessage<VaultError>(StrEq("This is not a Quenvar vault (ciphertext).")));
}

TEST_F(StoreTest, PayloadThatDoesNotDecodeIsABadFormatNamingWhere) {
    json::Json j = json::Json::parse(readBytes(path_));
    const auto& file = store_->file();
    // Goes through the same chain as an unlock: the derived key opens wrappedKey, and the key
    // inside seals a new payload. The file is then valid down to the payload, which has vaults but
    // no items, and the message has to name that spot.
    const auto kek = VaultCrypto::deriveKEK(kPassword, kSecretKey, file.kdf, file.vaultId);
    const auto vaultKey = VaultCrypto::open(file.wrappedKey, kek.span(), file.vaultId);
    j["data"] = VaultCrypto::seal(std::string_view(R"({"vaults":[]})"), vaultKey.span(), file.vaultId).toJson();
    writeBytes(path_, json::writeSorted(j));
    try {
        VaultStore::unlock(path_, kPassword, kSecretKey);
        ADD_FAILURE() << "unlocked";
    } catch (const VaultError& e) {
        EXPECT_EQ(e.code(), VaultError::Code::badFormat);
        EXPECT_STREQ(e.what(), "This is not a Quenvar vault (unreadable JSON at items: missing).");
    }
}

// ---- save and reload ----

TEST_F(StoreTest, EverySaveSealsAFreshBoxAndReloadSeesNoChangeAfterOwnSave) {
    // A copy, because the save replaces the box held by the store.
    const auto before = store_->file().data;
    store_->save();
    const auto after = store_->file().data;
    // Payload and vault key are unchanged, so the ciphertext differs only because the nonce is
    // new. Tests that take changed bytes as proof of a write depend on this.
    EXPECT_NE(before.iv, after.iv);
    EXPECT_NE(before.ct, after.ct);
    // The store knows the box it wrote last, so its own save does not count as a change by someone
    // else.
    EXPECT_FALSE(store_->reloadIfChanged());
    EXPECT_EQ(fileNames(dir_), std::vector<std::string>{"vault.json"});
}

TEST_F(StoreTest, SaveStampsUpdatedAt) {
    FixedClock clock(timestampFromSeconds(1'800'000'000));
    ScopedClockOverride fixed(clock);
    store_->save();
    EXPECT_EQ(store_->file().updatedAt, clock.now());
    // This time belongs to the file and stands in its header, where it can be read without the
    // password.
    EXPECT_EQ(VaultStore::readHeader(path_).updatedAt, clock.now());
}

TEST_F(StoreTest, ReloadTakesInAnotherWritersChangesEvenAfterARekey) {
    // A second store on the same file plays the other writer; store_ learns of its changes only by
    // reloading.
    auto other = reopen();
    other->add(makeItem("Added elsewhere"));
    ASSERT_TRUE(store_->reloadIfChanged());
    EXPECT_EQ(encodePayload(store_->payload()), encodePayload(other->payload()));
    EXPECT_EQ(store_->file().data, other->file().data);

    // The password change wraps the same vault key again. store_ still holds that key, so it can
    // open the new payload without being given the new password.
    other->changePassword(kPassword, kSecretKey, "new password");
    other->add(makeItem("After the new password"));
    ASSERT_TRUE(store_->reloadIfChanged());
    EXPECT_EQ(store_->payload().items.back().title, "After the new password");
    EXPECT_FALSE(store_->reloadIfChanged());
}

TEST_F(StoreTest, ReloadOfAFileWithAnotherVaultKeyFailsAndChangesNothing) {
    const auto payload = store_->payload();
    const auto file = store_->file();
    // Password and Secret Key are the same as before, but the new file has a vault key of its own.
    // The key held by store_ cannot open its payload, and the reload must fail before it takes
    // over the new name or box.
    VaultStore::create(path_, "Impostor", kPassword, kSecretKey, kTestIterations);
    EXPECT_EQ(vaultErrorCode([&] { store_->reloadIfChanged(); }), VaultError::Code::wrongPassword);
    EXPECT_EQ(encodePayload(store_->payload()), encodePayload(payload));
    EXPECT_EQ(store_->file().data, file.data);
    EXPECT_EQ(store_->name(), "Test");

    // With the file gone the reload has to report an io error and not "no change", while the
    // payload in memory stays usable.
    std::filesystem::remove(path_);
    EXPECT_EQ(vaultErrorCode([&] { store_->reloadIfChanged(); }), VaultError::Code::io);
    EXPECT_EQ(encodePayload(store_->payload()), encodePayload(payload));
}

// ---- password, strengthening, rename ----

TEST_F(StoreTest, ChangePasswordRewrapsTheSameVaultKeyUnderANewSalt) {
    const auto oldKdf = store_->file().kdf;
    const auto payload = store_->payload();
    store_->changePassword(kPassword, kSecretKey, "correct horse");
    // reopen uses the fixture's first password, which must no longer work.
    EXPECT_EQ(vaultErrorCode([&] { reopen(); }), VaultError::Code::wrongPassword);
    const auto reopened = VaultStore::unlock(path_, "correct horse", kSecretKey);
    EXPECT_EQ(encodePayload(reopened->payload()), encodePayload(payload));
    EXPECT_NE(reopened->file().kdf.salt, oldKdf.salt);
    EXPECT_EQ(reopened->file().kdf.iterations, oldKdf.iterations);
    // Same vault key: the reopened store can read a payload box the first store seals.
    store_->add(makeItem("x"));
    // The item just added was sealed by store_, so this succeeds only if both stores hold the same
    // vault key.
    EXPECT_TRUE(reopened->reloadIfChanged());
}

TEST_F(StoreTest, ChangePasswordWithWrongCurrentPasswordOrKeyChangesNothing) {
    const std::string bytes = readBytes(path_);
    const auto kdf = store_->file().kdf;
    EXPECT_EQ(vaultErrorCode([&] { store_->changePassword("wrong", kSecretKey, "new"); }), VaultError::Code::wrongPassword);
    EXPECT_EQ(vaultErrorCode([&] { store_->changePassword(kPassword, "QV-AAAQ", "new"); }), VaultError::Code::badSecretKey);
    EXPECT_EQ(vaultErrorCode([&] { store_->strengthen("wrong", kSecretKey, 5); }), VaultError::Code::wrongPassword);
    // The file and the record in memory are both checked, since a refused call could leave the
    // first alone and still change the second for the next save to write.
    EXPECT_EQ(readBytes(path_), bytes);
    EXPECT_EQ(store_->file().kdf, kdf);
}

TEST_F(StoreTest, StrengthenWritesTheCountGivenEvenALowerOne) {
    store_->strengthen(kPassword, kSecretKey, 7);
    EXPECT_EQ(VaultStore::readHeader(path_).kdf.iterations, 7);
    // The count is not compared with the present one, so going from 7 down to 1 is written like
    // any other change.
    store_->strengthen(kPassword, kSecretKey, 1);
    EXPECT_EQ(VaultStore::readHeader(path_).kdf.iterations, 1);
    // Password and Secret Key stay the same through both changes; only the wrapping was made anew,
    // so the usual unlock still gives the same payload.
    EXPECT_EQ(encodePayload(reopen()->payload()), encodePayload(store_->payload()));
}

TEST_F(StoreTest, StrengthenToACountTheDerivationRefusesLeavesAnOpenableVault) {
    const auto kdf = store_->file().kdf;
    // Above the ceiling is the caller's mistake: no unlock would open the file it made.
    const std::pair<std::int64_t, VaultError::Code> kCases[] = {
        {0, VaultError::Code::crypto},
        {-3, VaultError::Code::crypto},
        {VaultStore::kMaxIterations + 1, VaultError::Code::invalidArgument},
        {4'294'967'296, VaultError::Code::invalidArgument},
    };
    for (const auto& [count, code] : kCases) {
        SCOPED_TRACE(count);
        EXPECT_EQ(vaultErrorCode([&] { store_->strengthen(kPassword, kSecretKey, count); }), code);
        // A refused count must not stay in the record. The next save would write it beside a key
        // wrapped under the old count, and the file would no longer open.
        EXPECT_EQ(store_->file().kdf, kdf);
    }
    // The record in memory is still consistent: whatever it writes next opens.
    store_->save();
    EXPECT_EQ(encodePayload(reopen()->payload()), encodePayload(store_->payload()));
    // A password change keeps the record's round count, so it would fail as well if a refused
    // count had stayed behind.
    store_->changePassword(kPassword, kSecretKey, "next");
    EXPECT_NO_THROW(VaultStore::unlock(path_, "next", kSecretKey));
}

TEST_F(StoreTest, ChangePasswordWhoseSaveFailsIsWrittenByTheNextSave) {
    {
        file::ScopedAtomicWriteFault fault(file::AtomicWriteStep::rename);
        // The new wrapping is already in the store when the rename fails, so memory and disk now
        // expect different passwords.
        EXPECT_EQ(vaultErrorCode([&] { store_->changePassword(kPassword, kSecretKey, "later"); }), VaultError::Code::io);
    }
    EXPECT_NO_THROW(reopen());  // the disk still has the old password
    // A plain save writes the whole record, wrapped key included, so the password change reaches
    // the disk only at this point.
    store_->save();
    EXPECT_EQ(vaultErrorCode([&] { reopen(); }), VaultError::Code::wrongPassword);
    EXPECT_NO_THROW(VaultStore::unlock(path_, "later", kSecretKey));
}

TEST_F(StoreTest, RenameKeepsTheTextAsGivenAndSaves) {
    // The outer spaces and the tab are kept; a name is not trimmed the way a tag is.
    store_->rename("  Family\tvault  ");
    EXPECT_EQ(store_->name(), "  Family\tvault  ");
    EXPECT_EQ(VaultStore::readHeader(path_).name, "  Family\tvault  ");
}

// ---- crash safety ----

TEST_F(StoreTest, AFailureAtAnyStepOfSavingLeavesTheOldFileAndNoTemporary) {
    using file::AtomicWriteStep;
    // replaced marks a failure that comes after the rename. The new file is then already in place,
    // although save still reports an error.
    struct Case { AtomicWriteStep step; const char* name; bool replaced; };
    const Case kCases[] = {
        {AtomicWriteStep::createTemporary, "create temporary", false},
        {AtomicWriteStep::write, "write (half the bytes)", false},
        {AtomicWriteStep::sync, "fsync", false},
        {AtomicWriteStep::close, "close", false},
        {AtomicWriteStep::rename, "rename", false},
        {AtomicWriteStep::syncDirectory, "directory fsync", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string before = readBytes(path_);
        const auto payloadBefore = reopen()->payload();
        // Changes the payload in each pass, so the old and the new content can be told apart on
        // disk.
        store_->payload().items.push_back(makeItem(c.name));
        {
            // Ends before the checks, so the save at the end of the pass can go through.
            file::ScopedAtomicWriteFault fault(c.step);
            try {
                store_->save();
                ADD_FAILURE() << "save reported success";
            } catch (const VaultError& e) {
                EXPECT_EQ(e.code(), VaultError::Code::io);
                EXPECT_THAT(e.what(), StartsWith("Could not save " + path_.string() + ": "));
            }
        }
        EXPECT_EQ(fileNames(dir_), std::vector<std::string>{"vault.json"});
        const auto onDisk = reopen();
        // Either way the file must open and hold one complete state: the new one if the rename
        // took place, otherwise the old one to the byte. A mix, or a half-written file, fails both
        // branches.
        if (c.replaced) {
            EXPECT_EQ(encodePayload(onDisk->payload()), encodePayload(store_->payload()));
        } else {
            EXPECT_EQ(readBytes(path_), before);
            EXPECT_EQ(encodePayload(onDisk->payload()), encodePayload(payloadBefore));
        }
        store_->save();  // the change kept in memory goes out with the next save
        EXPECT_EQ(encodePayload(reopen()->payload()), encodePayload(store_->payload()));
    }
}

TEST_F(StoreTest, AStaleTemporaryFromACrashedSaveDoesNotBlockSaving) {
    // The name ends in the process id, so a leftover from a crashed process with the same id lies
    // exactly where this save puts its own temporary file. The save has to get past it, leave no
    // temporary behind and still give the vault 0600 permissions.
    const auto temporary = file::temporarySibling(path_);
    EXPECT_EQ(temporary.filename().string(), ".vault.json.tmp-" + std::to_string(::getpid()));
    writeBytes(temporary, "half a file");
    store_->save();
    EXPECT_EQ(fileNames(dir_), std::vector<std::string>{"vault.json"});
    EXPECT_EQ(permissionsOf(path_), 0600u);
}

TEST_F(StoreTest, SaveIntoAPathThatCannotBeADirectoryFails) {
    // A plain file stands where create needs a directory, so the directory cannot be made, and
    // that failure has to arrive as an io error.
    writeBytes(dir_ / "blocker", "x");
    const auto store = std::move(store_);
    EXPECT_EQ(vaultErrorCode([&] { VaultStore::create(dir_ / "blocker" / "vault.json", "x", kPassword, kSecretKey,
                                                      kTestIterations); }),
              VaultError::Code::io);
}

}  // namespace
}  // namespace quenvar
