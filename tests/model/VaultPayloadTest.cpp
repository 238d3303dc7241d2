/*
 * Pins the stored JSON form of a vault payload from both sides: what the reader accepts, where it
 * says it failed, and the exact bytes the writer gives. Settings are lenient about missing and
 * null keys, while vaults and the three top-level keys are not. The streaming writer is compared
 * with the sorted tree writer, and one sample payload with known ids and dates links the literal
 * byte test to the round trip. A change that breaks these expectations changes the format of
 * stored data.
 */
#include "model/VaultPayload.h"

#include <chrono>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "support/ModelPrinters.h"

namespace quenvar {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// For literals only: text that does not parse would dereference an empty optional.
Timestamp at(std::string_view iso) { return *parseISO8601(iso); }

// Expects a JsonError whose message contains the given path, such as "at items[1].title", so the
// test also proves which element was blamed.
void expectReadFails(std::string_view text, std::string_view where) {
    try {
        decodePayload(text);
        ADD_FAILURE() << "read without error";
    } catch (const json::JsonError& e) {
        EXPECT_THAT(e.what(), HasSubstr(std::string(where)));
    }
}

TEST(VaultSettingsTest, DefaultsAreTenNinetyFalseTrueTrue) {
    const VaultSettings s;
    EXPECT_EQ(s.autoLockMinutes, 10);
    EXPECT_EQ(s.clipboardClearSeconds, 90);
    EXPECT_FALSE(s.travelMode);
    EXPECT_TRUE(s.vudududuzaOnline);
    EXPECT_TRUE(s.lockOnSleep);
}

TEST(VaultSettingsTest, EveryKeyIsOptionalOnReading) {
    struct Case {
        const char* text;
        VaultSettings want;
    };
    // The expected settings are filled by position: auto-lock, clipboard, travel mode, online,
    // lock on sleep. Three bools stand side by side, so reordering the members would still compile
    // but change what these rows mean. A null counts as missing and gives the default, and -5 is
    // read as it stands, with no range check.
    const Case kCases[] = {
        {"{}", VaultSettings{}},
        {R"({"travelMode":true})", VaultSettings{10, 90, true, true, true}},
        {R"({"autoLockMinutes":null,"lockOnSleep":false})", VaultSettings{10, 90, false, true, false}},
        {R"({"autoLockMinutes":-5,"clipboardClearSeconds":0,"vudududuzaOnline":false})",
         VaultSettings{-5, 0, false, false, true}},
        {R"({"autoLockMinutes":9223372036854775807,"clipboardClearSeconds":-9223372036854775808})",
         VaultSettings{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(), false, true, true}},
        {R"({"other":"ignored"})", VaultSettings{}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vaultSettingsFromJson(json::parse(c.text)), c.want);
    }
}

TEST(VaultSettingsTest, WrongTypeFails) {
    // Integer keys go by the spelling of the number and not only its value: 10.0 and 1e3 are whole
    // but refused. 9223372036854775808 is one past the largest signed 64-bit value and must fail
    // instead of wrapping.
    const char* kCases[] = {
        R"({"autoLockMinutes":"10"})",
        R"({"autoLockMinutes":10.0})",
        R"({"autoLockMinutes":1e3})",
        R"({"clipboardClearSeconds":true})",
        R"({"autoLockMinutes":9223372036854775808})",
        R"({"travelMode":1})",
        R"({"lockOnSleep":"true"})",
        R"([])",
    };
    for (const char* text : kCases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(vaultSettingsFromJson(json::parse(text)), json::JsonError);
    }
}

// Defaults are written out too, so a stored file keeps its settings even if the defaults change
// later. The order is by key, which puts lockOnSleep before travelMode although the struct has
// them the other way round.
TEST(VaultSettingsTest, AllFiveKeysAreAlwaysWrittenInSortedOrder) {
    EXPECT_EQ(json::writeSorted(toJson(VaultSettings{})),
              R"({"autoLockMinutes":10,"clipboardClearSeconds":90,"lockOnSleep":true,"travelMode":false,)"
              R"("vudududuzaOnline":true})");
}

TEST(VaultTest, AllFourKeysAreRequired) {
    const Vault v = vaultFromJson(json::parse(R"({"id":"0e4b9c2a-1111-4222-8333-444455556666","name":"Personal",)"
                                              R"("symbol":"house","travelSafe":true})"));
    // The id was given in lower case and is compared with the upper-case spelling, so ids compare
    // by value.
    EXPECT_EQ(v, (Vault{*Uuid::parse("0E4B9C2A-1111-4222-8333-444455556666"), "Personal", "house", true}));

    // Unlike in the settings, a null travelSafe does not fall back to a default here; it fails as
    // a missing key does.
    const char* kBad[] = {
        R"({"id":"0e4b9c2a-1111-4222-8333-444455556666","name":"P","symbol":"house"})",
        R"({"id":"0e4b9c2a-1111-4222-8333-444455556666","name":"P","symbol":"house","travelSafe":null})",
        R"({"id":"0e4b9c2a-1111-4222-8333-444455556666","name":"P","symbol":1,"travelSafe":false})",
        R"({"name":"P","symbol":"house","travelSafe":false})",
    };
    for (const char* text : kBad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(vaultFromJson(json::parse(text)), json::JsonError);
    }
}

TEST(VaultTest, MakeGivesAFreshId) {
    const Vault a = Vault::make("Personal", "house", false);
    EXPECT_EQ(a.name, "Personal");
    EXPECT_NE(a.id, Vault::make("Personal", "house", false).id);
}

TEST(VaultPayloadTest, EmptyPayloadReadsWithDefaultSettings) {
    const VaultPayload p = decodePayload(R"({"vaults":[],"items":[],"settings":{}})");
    EXPECT_TRUE(p.vaults.empty());
    EXPECT_TRUE(p.items.empty());
    EXPECT_EQ(p.settings, VaultSettings{});
}

TEST(VaultPayloadTest, OneUnreadableElementFailsTheWholePayload) {
    const std::string vault = R"({"id":"0e4b9c2a-1111-4222-8333-444455556666","name":"P","symbol":"s","travelSafe":false})";
    // Only the id and the vault id: the least an item needs. Cutting off its last brace leaves an
    // open object to which a case below can append one bad key.
    const std::string item = R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","vaultId":"0e4b9c2a-1111-4222-8333-444455556666"})";
    expectReadFails(R"({"vaults":[],"items":[]})", "at settings: missing");
    expectReadFails(R"({"vaults":[],"items":[],"settings":null})", "at settings: missing");
    expectReadFails(R"({"items":[],"settings":{}})", "at vaults: missing");
    expectReadFails(R"({"vaults":[],"settings":{}})", "at items: missing");
    expectReadFails(R"({"vaults":[],"items":{},"settings":{}})", "at items: expected an array");
    expectReadFails(R"({"vaults":[],"items":[],"settings":{"autoLockMinutes":"10"}})", "at settings.autoLockMinutes");
    expectReadFails(R"({"vaults":[{"id":"0e4b9c2a-1111-4222-8333-444455556666","name":"P","symbol":"s"}],)"
                    R"("items":[],"settings":{}})",
                    "at vaults[0].travelSafe: missing");
    // The first item is readable and the second has a number as title, so the index, counted from
    // zero, must be 1.
    expectReadFails(R"({"vaults":[)" + vault + R"(],"items":[)" + item + "," + item.substr(0, item.size() - 1) +
                        R"(,"title":5}],"settings":{}})",
                    "at items[1].title");
    // The path has to name each level down to the empty field object, three arrays deep.
    expectReadFails(R"({"vaults":[],"items":[)" + item.substr(0, item.size() - 1) +
                        R"(,"history":[{"savedAt":"2020-01-01T00:00:00Z","title":"","notes":"","fields":[{}]}]}],)"
                        R"("settings":{}})",
                    "at items[0].history[0].fields[0].id: missing");
    expectReadFails("{\"vaults\":[],\"items\":[],\"settings\":{}", "");
    expectReadFails("", "");
}

// Uses fixed ids and dates, because random ones would make a comparison with literal bytes
// impossible. It mixes a field with a file name and one without, non-ASCII text, quotes, slashes
// and a line break.
VaultPayload samplePayload() {
    VaultPayload p;
    const Uuid vaultId = *Uuid::parse("0e4b9c2a-1111-4222-8333-444455556666");
    p.vaults = {Vault{vaultId, "Personal", "house", true}};

    Item item;
    item.id = *Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    item.vaultId = vaultId;
    item.category = ItemCategory::login;
    item.title = "Caf\xC3\xA9 \"A\"";
    item.tags = {"work"};
    item.fields = {Field{*Uuid::parse("11111111-2222-4333-8444-555555555555"), "username", "ann@example.com",
                         FieldKind::email, std::nullopt},
                   Field{*Uuid::parse("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"), "scan", "a/b=", FieldKind::file,
                         "scan.pdf"}};
    item.urls = {"https://example.com/login"};
    item.notes = "line1\nline2";
    // The extra 750 ms must not reach the written text, which has whole seconds; the round-trip
    // test relies on this difference.
    item.createdAt = at("2026-03-05T14:07:00Z") + 750ms;
    item.updatedAt = at("2026-03-06T08:00:00Z");
    item.history = {ItemVersion{at("2026-03-05T14:07:00Z"), "Old", {}, ""}};
    item.agentAccess = true;
    p.items = {item};
    return p;
}

TEST(VaultPayloadTest, EncodedBytesAreCompactSortedWithEscapedSlashes) {
    // Absent optional values (the file name of the first field, the dates of trashing and last
    // use) leave no key behind, while empty arrays and false flags are written. Ids come out in
    // upper case and slashes escaped. The bytes of the é stand in an ordinary literal between two
    // raw ones, since a raw literal would keep the backslashes as text.
    const std::string want =
        R"({"items":[{"agentAccess":true,"archived":false,"category":"login","createdAt":"2026-03-05T14:07:00Z",)"
        R"("dismissedFindings":[],"favorite":false,"fields":[{"id":"11111111-2222-4333-8444-555555555555",)"
        R"("kind":"email","label":"username","value":"ann@example.com"},{"fileName":"scan.pdf",)"
        R"("id":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","kind":"file","label":"scan","value":"a\/b="}],)"
        R"("history":[{"fields":[],"notes":"","savedAt":"2026-03-05T14:07:00Z","title":"Old"}],)"
        R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","notes":"line1\nline2","requireBiometric":false,)"
        R"("tags":["work"],"title":"Caf)" "\xC3\xA9" R"( \"A\"","updatedAt":"2026-03-06T08:00:00Z",)"
        R"("urls":["https:\/\/example.com\/login"],"vaultId":"0E4B9C2A-1111-4222-8333-444455556666"}],)"
        R"("settings":{"autoLockMinutes":10,"clipboardClearSeconds":90,"lockOnSleep":true,"travelMode":false,)"
        R"("vudududuzaOnline":true},)"
        R"("vaults":[{"id":"0E4B9C2A-1111-4222-8333-444455556666","name":"Personal","symbol":"house",)"
        R"("travelSafe":true}]})";
    EXPECT_EQ(encodePayload(samplePayload()), want);
}

// The payload is streamed without a tree; its bytes must stay those of the tree writer.
TEST(VaultPayloadTest, StreamedBytesEqualTheSortedTree) {
    // Holds control characters, UTF-8 of two, three and four bytes, ill-formed bytes (a lone FF, a
    // cut-off C3, an encoded surrogate), DEL and a NUL. The NUL is added as a string of its own
    // because it would end a literal.
    const std::string odd = std::string("a/b \"q\" \\ \x01\x1f\t\n \xC3\xA9 \xE2\x80\x91 \xF0\x9F\x94\x91 ") +
                            "\xFF\xC3 \xED\xA0\x80 \x7f" + std::string(1, '\0');
    Item bare(Uuid::random(), ItemCategory::secureNote, "");
    bare.fields.clear();
    Item full(Uuid::random(), ItemCategory::login, odd);
    // One second before the Unix epoch, so the time count is negative; the next line takes the
    // last second with a four-digit year.
    full.trashedAt = at("1969-12-31T23:59:59Z");
    full.lastUsedAt = at("9999-12-31T23:59:59Z");
    full.fields.push_back(Field::make(odd, odd, FieldKind::file, odd));
    // A file name that is present but empty, which differs from having none.
    full.fields.push_back(Field::make("", "", FieldKind::concealed, std::string()));
    full.tags = {odd, ""};
    full.urls = {"https://example.com/a?b=c"};
    full.dismissedFindings = {"reused", odd};
    full.notes = odd;
    full.favorite = full.archived = full.requireBiometric = full.agentAccess = true;
    full.recordVersion();
    full.recordVersion();
    // With this item and the next, the four combinations of the two optional dates occur: neither
    // set in bare, both in full, and one each here.
    Item trashedOnly(Uuid::random(), ItemCategory::custom, "t");
    trashedOnly.trashedAt = at("2026-03-05T14:07:00Z");
    Item usedOnly(Uuid::random(), ItemCategory::identity, "u");
    usedOnly.lastUsedAt = at("2026-03-05T14:07:00Z");

    const VaultPayload kCases[] = {
        VaultPayload{},
        samplePayload(),
        VaultPayload{{Vault::make(odd, odd, false), Vault::make("", "", true)},
                     {bare, full, trashedOnly, usedOnly},
                     VaultSettings{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                                   true, false, false}},
        VaultPayload{{}, {}, VaultSettings{-1, 0, false, true, true}},
    };
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        // This proves only that the two writers agree; the literal text in the test above fixes
        // what they must write.
        EXPECT_EQ(encodePayload(kCases[i]), json::writeSorted(toJson(kCases[i])));
    }
}

TEST(VaultPayloadTest, DecodingTheEncodedPayloadGivesItBackSaveTheFraction) {
    VaultPayload p = samplePayload();
    const VaultPayload back = decodePayload(encodePayload(p));
    // The fraction of createdAt is lost in writing, so the payload read back differs from the
    // original until the next line removes it there too.
    EXPECT_NE(back, p);
    p.items[0].createdAt = at("2026-03-05T14:07:00Z");
    EXPECT_EQ(back, p);
    EXPECT_EQ(back.items[0].urls[0], "https://example.com/login");
    EXPECT_EQ(decodePayload(encodePayloadPretty(p)), p);
}

TEST(VaultPayloadTest, PrettyFormIsTheSortedPrettyLayout) {
    const VaultPayload p{{}, {}, VaultSettings{}};
    EXPECT_EQ(encodePayloadPretty(p),
              "{\n  \"items\": [],\n  \"settings\": {\n    \"autoLockMinutes\": 10,\n"
              "    \"clipboardClearSeconds\": 90,\n    \"lockOnSleep\": true,\n    \"travelMode\": false,\n"
              "    \"vudududuzaOnline\": true\n  },\n  \"vaults\": []\n}");
}

}  // namespace
}  // namespace quenvar
