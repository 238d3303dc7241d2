/*
 * Seals items under a passphrase into small JSON records and opens them again, checking the
 * record's layout, the expiry rule and the error for each kind of damage. Two records are sealed
 * once for the suite; a test parses one, changes a key, encodes it again and expects a particular
 * code. Time comes from a pinned clock that starts an hour after the sealing and is moved to cross
 * an expiry. The last tests trade files with a Python script in both directions, so that agreement
 * does not rest on this engine alone.
 */
#include "share/Sharing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "crypto/VaultCrypto.h"
#include "json/Json.h"
#include "model/VaultJson.h"
#include "platform/Clock.h"
#include "share/SharedItemFile.h"
#include "text/Base64.h"
#include "text/LocaleFormat.h"
#include "tools/WordList.h"

namespace quenvar {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using json::Json;
namespace fs = std::filesystem;

// The expected dates of the suite's files count from here: seven days on is 2026-03-12T14:07:00Z.
const Timestamp kSealedAt = *parseISO8601("2026-03-05T14:07:00Z");

// Holds both what a share must drop, a history and agent access, and what it must carry, such as
// dismissedFindings and text outside ASCII.
Item sampleItem() {
    Item item(Uuid::random(), ItemCategory::login, "Bank – “main”");
    item.setField("username", "alice@example.com", FieldKind::text);
    item.setField("password", "s\xC3\xA9same \xE2\x98\x83", FieldKind::concealed);
    item.urls = {"https://bank.example/login"};
    item.notes = "PIN in the other file.";
    // Recorded before the second password is set, so the history holds the first one. A share that
    // kept its history would hand over the old password too.
    item.recordVersion();
    item.setField("password", "newer secret", FieldKind::concealed);
    item.agentAccess = true;
    item.dismissedFindings = {"weak"};
    return item;
}

// The item as a recipient should get it. Whatever is not reset here, ids included, has to survive
// the round trip unchanged.
Item asShared(Item item) {
    item.history.clear();
    item.agentAccess = false;
    return item;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reports the code of the VaultError that f must throw. If nothing is thrown the test is already
// marked as failed, and the value returned then just satisfies the signature. Exceptions of other
// types pass through.
VaultError::Code errorCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const VaultError& e) {
        return e.code();
    }
    ADD_FAILURE() << "no VaultError thrown";
    return VaultError::Code::notFound;
}

// One file sealed with and one without expiry, shared by the tests: each seal costs a PBKDF2 run.
class SharingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This clock lasts just for the function, long enough to give both files the same sealing
        // time. Each test installs its own clock afterwards.
        FixedClock clock(kSealedAt);
        ScopedClockOverride pin(clock);
        item_ = new Item(sampleItem());
        plain_ = new std::string(Sharing::seal(*item_, "open sesame", std::nullopt));
        weekly_ = new std::string(Sharing::seal(*item_, "open sesame", 7));
    }
    static void TearDownTestSuite() {
        delete item_;
        delete plain_;
        delete weekly_;
    }

    void SetUp() override { override_.emplace(clock_); }

    static Json record(const std::string& bytes) { return json::parse(bytes); }
    // Uses the engine's encoder, which gives back the original bytes for an unaltered record. A
    // changed record therefore differs in the changed key alone.
    static std::string bytes(const Json& record) { return VaultJson::encode(record); }

    // An hour past the sealing, the weekly file is still valid. A seal made in a test without
    // moving the clock counts from 15:07, not 14:07.
    FixedClock clock_{kSealedAt + std::chrono::hours(1)};
    // Declared after clock_, so it is destroyed first and the override is lifted while the clock
    // still exists.
    std::optional<ScopedClockOverride> override_;
    // The expiry message contains a formatted date; fixed locale and zone make it read "Mar 12,
    // 2026" on each machine.
    text::ScopedLocaleSettings locale_{"en_US", "UTC"};

    // Static, because the fixture object is made anew for each test. Tests share these three and
    // must leave them unchanged; record() gives them a copy to alter.
    static Item* item_;
    static std::string* plain_;
    static std::string* weekly_;
};

Item* SharingTest::item_ = nullptr;
std::string* SharingTest::plain_ = nullptr;
std::string* SharingTest::weekly_ = nullptr;

TEST_F(SharingTest, FileWithoutExpiryHasNoExpiryKeyAndOpensAnyTime) {
    const Json r = record(*plain_);
    std::vector<std::string> keys;
    for (const auto& [k, v] : r.items()) keys.push_back(k);
    // Without an expiry the key is left out altogether, not written as null.
    EXPECT_EQ(keys, (std::vector<std::string>{"box", "format", "kdf"}));
    EXPECT_EQ(r["format"], "quenvar-share/1");
    EXPECT_EQ(r["kdf"]["alg"], "pbkdf2-sha256");
    EXPECT_EQ(r["kdf"]["iterations"], 200000);
    EXPECT_EQ(text::base64Decode(r["kdf"]["salt"].get<std::string>())->size(), 16u);
    EXPECT_EQ(text::base64Decode(r["box"]["iv"].get<std::string>())->size(), 12u);
    // Compact, sorted, as the engine writes every file.
    EXPECT_EQ(*plain_, VaultJson::encode(r));

    // More than 170 years later the file still opens, so no expiry is implied where none is
    // written.
    clock_.set(*parseISO8601("2200-01-01T00:00:00Z"));
    const Item opened = Sharing::open(*plain_, "open sesame");
    EXPECT_EQ(opened, asShared(*item_));
    EXPECT_EQ(opened.id, item_->id);
    EXPECT_TRUE(opened.history.empty());
    EXPECT_FALSE(opened.agentAccess);
}

TEST_F(SharingTest, BoxIsBoundToTheShareLabelAlone) {
    // Known answer: the label is part of the format.
    EXPECT_EQ(Sharing::kShareLabel, "quenvar qvrshare");
    EXPECT_EQ(Sharing::kShareLabel.size(), 16u);

    // Derives the key by hand and opens the box directly, to pin down the text authenticated with
    // it. The right key with an empty label fails, so the label is really part of the check.
    const auto file = SharedItemFile::fromJson(record(*plain_));
    const auto key = VaultCrypto::pbkdf2("open sesame", *text::base64Decode(file.kdf.salt), file.kdf.iterations);
    EXPECT_NO_THROW(VaultCrypto::open(file.box, key.span(), "quenvar qvrshare"));
    EXPECT_THROW(VaultCrypto::open(file.box, key.span(), ""), VaultError);
}

TEST_F(SharingTest, ExpiringFileOpensUntilItsMomentAndNotAfter) {
    const Json r = record(*weekly_);
    EXPECT_EQ(r["expiresAt"], "2026-03-12T14:07:00Z");
    const auto file = SharedItemFile::fromJson(r);
    const auto key = VaultCrypto::pbkdf2("open sesame", *text::base64Decode(file.kdf.salt), file.kdf.iterations);
    // With an expiry, the authenticated text is the label followed directly by the date as written
    // in the record. This ties the readable date to the box: change one and the other no longer
    // opens.
    EXPECT_NO_THROW(VaultCrypto::open(file.box, key.span(), "quenvar qvrshare2026-03-12T14:07:00Z"));

    // The limit is inclusive. At 14:07:00 the file opens, and at 14:07:01 it does not.
    clock_.set(*file.expiresAt);
    EXPECT_EQ(Sharing::open(*weekly_, "open sesame"), asShared(*item_));

    clock_.advance(std::chrono::seconds(1));
    try {
        Sharing::open(*weekly_, "open sesame");
        FAIL() << "an expired share opened";
    } catch (const VaultError& e) {
        EXPECT_EQ(e.code(), VaultError::Code::io);
        EXPECT_STREQ(e.what(), "This share expired on Mar 12, 2026.");
    }
    // The expiry is checked before any key is derived: a wrong passphrase reads the same.
    EXPECT_EQ(errorCode([&] { Sharing::open(*weekly_, "wrong"); }), VaultError::Code::io);
}

TEST_F(SharingTest, ZeroDaysExpiresAtTheSealingMoment) {
    // Seal counts from the current clock, so the fixture's extra hour has to be taken back to get
    // 14:07. Zero days is a real expiry, unlike nullopt, and leaves the file open for that one
    // second.
    clock_.set(kSealedAt);
    const std::string bytes = Sharing::seal(*item_, "pass", 0);
    EXPECT_EQ(record(bytes)["expiresAt"], "2026-03-05T14:07:00Z");
    EXPECT_NO_THROW(Sharing::open(bytes, "pass"));
    clock_.advance(std::chrono::seconds(1));
    EXPECT_EQ(errorCode([&] { Sharing::open(bytes, "pass"); }), VaultError::Code::io);
}

TEST_F(SharingTest, MovedExpiryBreaksTheFileUntilTheStoredDatePasses) {
    struct Case {
        const char* what;
        std::optional<std::string> expiresAt;
    };
    // Both dates lie after the clock's 5 March, 15:07, so the expiry check lets them through and
    // the failure comes from the box, whose authenticated text no longer matches.
    const Case kCases[] = {{"later", "2026-03-19T14:07:00Z"}, {"earlier", "2026-03-06T14:07:00Z"}, {"removed", {}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Json r = record(*weekly_);
        if (c.expiresAt) {
            r["expiresAt"] = *c.expiresAt;
        } else {
            r.erase("expiresAt");
        }
        EXPECT_EQ(errorCode([&] { Sharing::open(bytes(r), "open sesame"); }), VaultError::Code::wrongPassword);
    }
    // Added to a file sealed without expiry.
    Json r = record(*plain_);
    r["expiresAt"] = "2030-01-01T00:00:00Z";
    EXPECT_EQ(errorCode([&] { Sharing::open(bytes(r), "open sesame"); }), VaultError::Code::wrongPassword);
    // Once the moved date has passed, the expiry error comes first.
    r = record(*weekly_);
    // 14:30 is before the clock's 15:07, so the expiry check stops this one before the box is
    // tried.
    r["expiresAt"] = "2026-03-05T14:30:00Z";
    EXPECT_EQ(errorCode([&] { Sharing::open(bytes(r), "open sesame"); }), VaultError::Code::io);
}

// A wrong key and a changed box both appear as failed authentication and cannot be told apart,
// which is why they share one code.
TEST_F(SharingTest, WrongPassphraseAndAlteredBoxFailAsWrongPassword) {
    EXPECT_EQ(errorCode([&] { Sharing::open(*plain_, "open sesame!"); }), VaultError::Code::wrongPassword);
    // An empty passphrase is treated as one more wrong one and not as an invalid argument.
    EXPECT_EQ(errorCode([&] { Sharing::open(*plain_, ""); }), VaultError::Code::wrongPassword);

    Json r = record(*plain_);
    auto ct = *text::base64Decode(r["box"]["ct"].get<std::string>());
    // One flipped bit is enough wherever it falls: at the first byte, in the middle or at the
    // last.
    for (std::size_t at : {std::size_t{0}, ct.size() / 2, ct.size() - 1}) {
        SCOPED_TRACE(at);
        auto altered = ct;
        altered[at] ^= 0x01;
        Json a = r;
        a["box"]["ct"] = text::base64Encode(altered);
        EXPECT_EQ(errorCode([&] { Sharing::open(bytes(a), "open sesame"); }), VaultError::Code::wrongPassword);
    }
    auto iv = *text::base64Decode(r["box"]["iv"].get<std::string>());
    iv[0] ^= 0x80;
    r["box"]["iv"] = text::base64Encode(iv);
    EXPECT_EQ(errorCode([&] { Sharing::open(bytes(r), "open sesame"); }), VaultError::Code::wrongPassword);
}

TEST_F(SharingTest, DamagedRecordsAreReportedByWhatIsWrong) {
    struct Case {
        const char* what;
        std::function<void(Json&)> damage;
        VaultError::Code code;
        std::string message;
    };
    // Defects of shape are reported as badFormat with the part in brackets. The 15 bytes are one
    // short of a 16-byte tag, and four billion rounds are refused instead of being computed. Zero
    // rounds gets the crypto code.
    const Case kCases[] = {
        {"salt not base64", [](Json& r) { r["kdf"]["salt"] = "not base64!"; }, VaultError::Code::badFormat,
         "This is not a Quenvar vault (salt)."},
        {"iv not base64", [](Json& r) { r["box"]["iv"] = "%%%"; }, VaultError::Code::badFormat,
         "This is not a Quenvar vault (ciphertext)."},
        {"ct shorter than a tag", [](Json& r) { r["box"]["ct"] = text::base64Encode("fifteen bytes!!"); },
         VaultError::Code::badFormat, "This is not a Quenvar vault (ciphertext)."},
        {"absurd round count", [](Json& r) { r["kdf"]["iterations"] = 4'000'000'000LL; },
         VaultError::Code::badFormat, "This is not a Quenvar vault (iterations)."},
        {"no rounds", [](Json& r) { r["kdf"]["iterations"] = 0; }, VaultError::Code::crypto, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Json r = record(*plain_);
        c.damage(r);
        try {
            Sharing::open(bytes(r), "open sesame");
            ADD_FAILURE() << "opened";
        } catch (const VaultError& e) {
            EXPECT_EQ(e.code(), c.code);
            // An empty message means that just the code is fixed for this case.
            if (!c.message.empty()) {
                EXPECT_EQ(e.what(), c.message);
            }
        }
    }
}

TEST_F(SharingTest, BytesThatAreNoShareFileAreABadFormatNamingWhere) {
    Json r = record(*plain_);
    // Returns the error text and checks on the way that the code is badFormat, so each use below
    // covers both.
    auto message = [](std::string_view fileBytes) -> std::string {
        try {
            Sharing::open(fileBytes, "open sesame");
        } catch (const VaultError& e) {
            EXPECT_EQ(e.code(), VaultError::Code::badFormat);
            return e.what();
        }
        ADD_FAILURE() << "opened";
        return {};
    };
    for (const char* key : {"format", "kdf", "box"}) {
        SCOPED_TRACE(key);
        Json missing = r;
        missing.erase(key);
        EXPECT_EQ(message(bytes(missing)), "This is not a Quenvar vault (unreadable JSON at " + std::string(key) + ": missing).");
    }
    EXPECT_THAT(message(""), StartsWith("This is not a Quenvar vault (unreadable JSON: "));
    // "n" could still begin "null", so the parser stops at the second letter, column 2.
    EXPECT_THAT(message("not json"), HasSubstr("line 1, column 2"));
    EXPECT_THAT(message("[]"), HasSubstr("expected an object"));
    Json badDate = r;
    badDate["expiresAt"] = "2026-03-12";
    EXPECT_THAT(message(bytes(badDate)), HasSubstr("at expiresAt: not an ISO 8601 date"));
    // A far-future expiry reads as a date; not being the one sealed into the box, it fails to open.
    badDate["expiresAt"] = "9999-12-31T23:59:59Z";
    EXPECT_EQ(errorCode([&] { Sharing::open(bytes(badDate), "open sesame"); }), VaultError::Code::wrongPassword);
}

TEST_F(SharingTest, FormatTagAndAlgorithmNameAreNotExamined) {
    Json r = record(*plain_);
    r["format"] = "something-else/9";
    r["kdf"]["alg"] = "argon2id";
    EXPECT_EQ(Sharing::open(bytes(r), "open sesame"), asShared(*item_));
}

// Salt and IV are drawn anew for each seal, so the same item and passphrase give different bytes
// that open to equal items.
TEST_F(SharingTest, TwoSealsDifferButOpenAlike) {
    const std::string again = Sharing::seal(*item_, "open sesame", std::nullopt);
    EXPECT_NE(again, *plain_);
    EXPECT_NE(record(again)["kdf"]["salt"], record(*plain_)["kdf"]["salt"]);
    EXPECT_NE(record(again)["box"]["iv"], record(*plain_)["box"]["iv"]);
    EXPECT_EQ(Sharing::open(again, "open sesame"), Sharing::open(*plain_, "open sesame"));
}

TEST_F(SharingTest, PlaintextThatIsNoItemIsABadFormat) {
    // A box that authenticates but holds no item: built from the parts the engine uses.
    const auto salt = VaultCrypto::randomBytes(16);
    // Far fewer than the 200000 rounds seal writes, so open has to take the count from the record
    // to find the key.
    const auto key = VaultCrypto::pbkdf2("p", salt, 1000);
    SharedItemFile file;
    file.kdf = {"pbkdf2-sha256", 1000, text::base64Encode(salt)};
    // Key and label are right, so decryption succeeds and the error arises afterwards, when the
    // plaintext is read as an item.
    file.box = VaultCrypto::seal(std::string_view(R"({"title":"no ids"})"), key.span(), Sharing::kShareLabel);
    try {
        Sharing::open(VaultJson::encode(file.toJson()), "p");
        ADD_FAILURE() << "opened";
    } catch (const VaultError& e) {
        EXPECT_STREQ(e.what(), "This is not a Quenvar vault (unreadable JSON at id: missing).");
    }

    // The stored round count is the one used, whatever it is.
    file.box = VaultCrypto::seal(VaultJson::encode(toJson(*item_)), key.span(), Sharing::kShareLabel);
    // Compared with the full item and not with asShared: seal does the stripping, and open returns
    // whatever the box holds, history included.
    EXPECT_EQ(Sharing::open(VaultJson::encode(file.toJson()), "p"), *item_);
}

TEST_F(SharingTest, ExpiryOutOfRangeIsRefusedClearly) {
    // The two extremes of the type would overflow once converted to seconds, so they must be
    // caught before the arithmetic. Three million days, about 8,214 years, end past the year 9999,
    // and a million days back, about 2,738 years, end before the year 1.
    for (std::int64_t days : {std::numeric_limits<std::int64_t>::max(), std::int64_t{3'000'000},
                              std::int64_t{-1'000'000}, std::numeric_limits<std::int64_t>::min()}) {
        SCOPED_TRACE(days);
        try {
            Sharing::seal(*item_, "x", days);
            ADD_FAILURE() << "sealed";
        } catch (const VaultError& e) {
            EXPECT_EQ(e.code(), VaultError::Code::invalidArgument);
            EXPECT_THAT(e.what(), HasSubstr("out of range"));
        }
    }
    // A century ahead is fine, and so is the year 9966.
    EXPECT_EQ(record(Sharing::seal(*item_, "x", 36'524))["expiresAt"], "2126-03-05T15:07:00Z");
    EXPECT_EQ(record(Sharing::seal(*item_, "x", 2'900'000))["expiresAt"], "9966-02-08T15:07:00Z");
}

TEST_F(SharingTest, ProposedPassphraseIsFourLowerCaseWords) {
    const auto& words = WordList::words();
    // The words are random, so one draw would prove little; fifty are checked.
    for (int n = 0; n < 50; ++n) {
        const std::string p = Sharing::makePassphrase();
        std::vector<std::string> parts;
        std::stringstream s(p);
        for (std::string w; std::getline(s, w, '-');) parts.push_back(w);
        ASSERT_EQ(parts.size(), 4u) << p;
        // binary_search requires the word list to be sorted.
        for (const auto& w : parts) ASSERT_TRUE(std::binary_search(words.begin(), words.end(), w)) << p;
    }
}

// The files are fixed data. A change that still lets the engine open its own output but departs
// from the format fails here.
TEST_F(SharingTest, KnownAnswerFileFromAnotherImplementationOpens) {
    const fs::path data = fs::path(QUENVAR_SOURCE_DIR) / "tests/data/share";
    for (const char* name : {"known_answer.qvrshare", "known_answer_expiring.qvrshare"}) {
        SCOPED_TRACE(name);
        // Expiry is judged by the pinned clock, so the expiring file keeps opening whatever the
        // real date is.
        const Item item = Sharing::open(readFile(data / name), "correct horse battery staple");
        EXPECT_EQ(item.id.upper(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
        EXPECT_EQ(item.vaultId.upper(), "7D444840-9DC0-11D1-B245-5FFDCE74FAD2");
        EXPECT_EQ(item.title, "Known answer");
        EXPECT_EQ(item.category, ItemCategory::login);
        EXPECT_EQ(item.password(), "s\xC3\xA9same \xE2\x98\x83 ouvre-toi");
        EXPECT_EQ(item.username(), "alice@example.com");
        EXPECT_EQ(item.createdAt, *parseISO8601("2026-03-05T14:07:00Z"));
    }
}

// Interoperability with an independent implementation (python3-cryptography).
class SharePeerTest : public SharingTest {
protected:
    void SetUp() override {
        // Installs the pinned clock. Without this call the derived tests would run on real time.
        SharingTest::SetUp();
        if (!fs::exists("/usr/bin/python3") ||
            std::system("/usr/bin/python3 -c 'import cryptography' >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "/usr/bin/python3 with python3-cryptography is not installed";
        }
        // The random name keeps test runs going on at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("quenvar-share-" + Uuid::random().lower());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // TearDown also runs when SetUp skipped the test, and dir_ is then still empty.
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Runs the script through the shell with its output sent to a file, and returns the exit code,
    // or -1 if a signal ended it. args reaches the shell as it stands, so callers quote their
    // paths and may add a redirection of their own.
    int peer(const std::string& args, std::string* out = nullptr) {
        const std::string script = std::string(QUENVAR_SOURCE_DIR) + "/tests/share/share_peer.py";
        const fs::path outFile = dir_ / "stdout";
        const std::string command = "/usr/bin/python3 '" + script + "' " + args + " >'" + outFile.string() + "'";
        const int status = std::system(command.c_str());
        if (out) *out = readFile(outFile);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The stream is a temporary and closes at the end of the statement, so the content is on disk
    // before the peer is started.
    void write(const fs::path& p, std::string_view content) { std::ofstream(p, std::ios::binary) << content; }

    fs::path dir_;
};

TEST_F(SharePeerTest, PeerFileOpensInTheEngine) {
    struct Case {
        const char* what;
        std::string sealWith, openWith;
        std::optional<std::string> expiresAt;
    };
    // A decomposed é derives the same key as the precomposed one: both sides normalise (NFKC).
    const Case kCases[] = {{"no expiry", "open sesame", "open sesame", std::nullopt},
                           {"with expiry", "s\xC3\xA9same", "s\xC3\xA9same", "2026-04-01T00:00:00Z"},
                           {"decomposed passphrase", "se\xCC\x81same", "s\xC3\xA9same", std::nullopt}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The script seals the item it is given, so it gets one already stripped by asShared.
        Json request = {{"passphrase", c.sealWith}, {"item", toJson(asShared(*item_))}};
        if (c.expiresAt) request["expiresAt"] = *c.expiresAt;
        write(dir_ / "request.json", VaultJson::encode(request));
        ASSERT_EQ(peer("seal '" + (dir_ / "request.json").string() + "' '" + (dir_ / "peer.qvrshare").string() + "'"),
                  0);
        const std::string file = readFile(dir_ / "peer.qvrshare");
        EXPECT_EQ(Sharing::open(file, c.openWith), asShared(*item_));
        EXPECT_EQ(errorCode([&] { Sharing::open(file, "nope"); }), VaultError::Code::wrongPassword);
    }
}

TEST_F(SharePeerTest, EngineFileOpensInThePeer) {
    // The other process does not see the pinned clock, so the seal is dated with real time and the
    // 30-day file is current on both sides. The value is cut to whole seconds, as the written
    // dates are.
    clock_.set(std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()));
    for (auto days : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{30}}) {
        SCOPED_TRACE(days ? "30 days" : "no expiry");
        write(dir_ / "engine.qvrshare", Sharing::seal(*item_, "s\xC3\xA9same", days));
        // The passphrase was sealed precomposed and is handed over decomposed, so this direction
        // depends on the script's normalising.
        write(dir_ / "pass", "se\xCC\x81same");
        std::string out;
        ASSERT_EQ(peer("open '" + (dir_ / "engine.qvrshare").string() + "' '" + (dir_ / "pass").string() + "'", &out),
                  0);
        EXPECT_EQ(itemFromJson(json::parse(out)), asShared(*item_));
        write(dir_ / "pass", "other");
        // The refusal is expected, so its error output is dropped to keep it out of the test log.
        EXPECT_EQ(peer("open '" + (dir_ / "engine.qvrshare").string() + "' '" + (dir_ / "pass").string() + "' 2>/dev/null"),
                  1);
    }
}

}  // namespace
}  // namespace quenvar
