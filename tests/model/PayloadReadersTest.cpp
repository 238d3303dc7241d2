// The one-pass payload reader against the tree reader: every payload either both refuse, or both
// read to the same value; and the reader in use never quotes the text it refuses.

#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/VaultJsonStream.h"
#include "model/VaultPayload.h"
#include "platform/Clock.h"
#include "support/ModelPrinters.h"

namespace quenvar {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kVaultId = "0D3C6A0E-5B1F-4F5E-9C61-2F4B9E0A7D11";
constexpr std::string_view kItemId = "6E1D7F40-9A3B-4C2D-8E5F-10A2B3C4D5E6";

// A small payload in the engine's own form: one vault, one login with a field and a version.
const std::string kGood =
    R"({"items":[{"agentAccess":false,"category":"login","createdAt":"2026-03-05T14:07:00Z",)"
    R"("fields":[{"id":"8F6C2B1A-3D4E-4F50-9A8B-7C6D5E4F3A2B","kind":"concealed","label":"password","value":"hunter2"}],)"
    R"("history":[{"fields":[],"notes":"","savedAt":"2026-03-01T00:00:00Z","title":"old"}],)"
    R"("id":"6E1D7F40-9A3B-4C2D-8E5F-10A2B3C4D5E6","tags":["mail"],"title":"Mail","updatedAt":"2026-03-05T14:07:00Z",)"
    R"("urls":["https:\/\/mail.example"],"vaultId":"0D3C6A0E-5B1F-4F5E-9C61-2F4B9E0A7D11"}],)"
    R"("settings":{"autoLockMinutes":10},)"
    R"("vaults":[{"id":"0D3C6A0E-5B1F-4F5E-9C61-2F4B9E0A7D11","name":"Personal","symbol":"house","travelSafe":true}]})";

// kGood with its first `from` replaced by `to`.
std::string altered(std::string_view from, std::string_view to) {
    // Works on a copy, so kGood stays the same for the cases that follow.
    std::string text = kGood;
    // Only the first match counts. The pattern "title":"Mail" therefore carries its value along:
    // the bare key "title" would hit the history entry, whose title is "old" and which comes
    // earlier in the text.
    const auto at = text.find(from);
    if (at == std::string::npos) {
        // A pattern that no longer occurs in kGood would hand back the payload unaltered, and a
        // case in the table of valid payloads would then pass without testing anything.
        // ADD_FAILURE records this and carries on, which a function returning a string needs,
        // since the fatal assertions return without a value.
        ADD_FAILURE() << "no " << from << " in the payload";
    } else {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Reads by way of a full tree and serves as the yardstick for the other readers. A refusal becomes
// nullopt, so both readers can be compared as optionals.
std::optional<VaultPayload> treeRead(std::string_view text) {
    try {
        // Syntax errors come from the parse and shape errors from the conversion; the one handler
        // below takes both.
        return vaultPayloadFromJson(VaultJson::parse(text));
    } catch (const json::JsonError&) {
        // Only JsonError counts as a refusal. An exception of another type leaves this function
        // and fails the test that called it.
        return std::nullopt;
    }
}

// An empty result stands for a refusal, but also for a document left to the tree reader, so on its
// own it does not prove the text bad.
std::optional<VaultPayload> onePassRead(std::string_view text) {
    return json::readDocument(text, VaultJsonStream::payload);
}

struct Case {
    const char* name;
    // Owns its bytes and their length, which lets a case be glued together from pieces and carry a
    // NUL in the middle.
    std::string text;
};

// Covers both layers of refusal: text that is not JSON, and JSON that does not have the shape of a
// payload. Faults placed under unknown keys matter as much as the others, because a reader that
// skips a value must still check it.
TEST(PayloadReadersTest, MalformedPayloadsFailInBothReaders) {
    // The 600 opening and 600 closing brackets balance, so the nesting depth is the only reason to
    // refuse this value.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    // Nearly all cases change one spot of kGood, so a refusal can be traced to that spot. The
    // values 10.0 and 1e1 both equal ten, yet an integer key takes neither, and
    // 9223372036854775808 is one more than a signed 64-bit integer holds. With a repeated key the
    // last one decides: "Mail" followed by 5 fails. The NUL case passes the length 18 (13
    // characters up to the colon, the NUL, then "true"), because a string built from the bare
    // pointer would end at the NUL.
    const Case kCases[] = {
        {"empty text", ""},
        {"blanks only", "  \n"},
        {"not an object", "[]"},
        {"a text", R"("payload")"},
        {"cut short", kGood.substr(0, kGood.size() - 1)},
        {"trailing text", kGood + " x"},
        {"a second document", kGood + "{}"},
        {"trailing comma in an object", altered(R"("travelSafe":true})", R"("travelSafe":true,})")},
        {"trailing comma in an array", altered(R"(["mail"])", R"(["mail",])")},
        {"missing comma", altered(R"("name":"Personal","symbol")", R"("name":"Personal" "symbol")")},
        {"missing colon", altered(R"("name":"Personal")", R"("name" "Personal")")},
        {"single quotes", altered(R"("title":"Mail")", R"('title':'Mail')")},
        {"raw control character in a text", altered(R"("title":"Mail")", "\"title\":\"Ma\til\"")},
        {"raw line break in a key", altered(R"("title":"Mail")", "\"ti\ntle\":\"Mail\"")},
        {"unknown escape", altered(R"("title":"Mail")", R"("title":"Ma\xil")")},
        {"short unicode escape", altered(R"("title":"Mail")", R"("title":"\u00e")")},
        {"lone high surrogate", altered(R"("title":"Mail")", R"("title":"\ud800")")},
        {"lone low surrogate", altered(R"("title":"Mail")", R"("title":"\udc00x")")},
        {"high surrogate then a letter", altered(R"("title":"Mail")", R"("title":"\ud800\u0041")")},
        {"ill-formed UTF-8 in a text", altered(R"("title":"Mail")", "\"title\":\"Ma\xC3\x28il\"")},
        {"overlong UTF-8 in a text", altered(R"("title":"Mail")", "\"title\":\"\xC0\xAF\"")},
        {"ill-formed UTF-8 in an unknown key", altered(R"({"autoLockMinutes")", "{\"\xFF\":1,\"autoLockMinutes\"")},
        {"ill-formed UTF-8 outside texts", altered(R"("travelSafe":true)", "\"travelSafe\":true\xFF")},
        {"bad number in an unknown key: leading zero", altered(R"({"autoLockMinutes")", R"({"x":01,"autoLockMinutes")")},
        {"bad number in an unknown key: bare minus", altered(R"({"autoLockMinutes")", R"({"x":-,"autoLockMinutes")")},
        {"bad number in an unknown key: no digits after the point",
         altered(R"({"autoLockMinutes")", R"({"x":1.,"autoLockMinutes")")},
        {"bad number in an unknown key: plus sign", altered(R"({"autoLockMinutes")", R"({"x":+1,"autoLockMinutes")")},
        {"bad number in an unknown key: overflow", altered(R"({"autoLockMinutes")", R"({"x":1e400,"autoLockMinutes")")},
        {"NaN in an unknown key", altered(R"({"autoLockMinutes")", R"({"x":NaN,"autoLockMinutes")")},
        {"bad literal in an unknown key", altered(R"({"autoLockMinutes")", R"({"x":tru,"autoLockMinutes")")},
        {"capitalised literal in an unknown key", altered(R"({"autoLockMinutes")", R"({"x":True,"autoLockMinutes")")},
        {"unknown key nested past the depth limit", altered(R"({"autoLockMinutes")", "{\"x\":" + deep + ",\"autoLockMinutes\"")},
        {"no settings", altered(R"("settings":{"autoLockMinutes":10},)", "")},
        {"settings null", altered(R"({"autoLockMinutes":10})", "null")},
        {"no vaults", altered(R"(,"vaults":[{"id":"0D3C6A0E-5B1F-4F5E-9C61-2F4B9E0A7D11","name":"Personal","symbol":"house","travelSafe":true}])", "")},
        {"items not an array", altered(R"("items":[{)", R"("items":{"a":{)") },
        {"an item that is not an object", altered(R"("items":[{)", R"("items":[1,{)")},
        {"vault without travelSafe", altered(R"(,"travelSafe":true)", "")},
        {"vault travelSafe as text", altered(R"("travelSafe":true)", R"("travelSafe":"true")")},
        {"vault id not a UUID", altered(R"("id":"0D3C6A0E-5B1F-4F5E-9C61-2F4B9E0A7D11","name")", R"("id":"personal","name")")},
        {"auto-lock as text", altered(R"("autoLockMinutes":10)", R"("autoLockMinutes":"10")")},
        {"auto-lock with a fraction", altered(R"("autoLockMinutes":10)", R"("autoLockMinutes":10.0)")},
        {"auto-lock with an exponent", altered(R"("autoLockMinutes":10)", R"("autoLockMinutes":1e1)")},
        {"auto-lock beyond 64 bits", altered(R"("autoLockMinutes":10)", R"("autoLockMinutes":9223372036854775808)")},
        {"auto-lock as true", altered(R"("autoLockMinutes":10)", R"("autoLockMinutes":true)")},
        {"item without id", altered(R"("id":"6E1D7F40-9A3B-4C2D-8E5F-10A2B3C4D5E6",)", "")},
        {"item vaultId null", altered(R"("vaultId":"0D3C6A0E-5B1F-4F5E-9C61-2F4B9E0A7D11"})", R"("vaultId":null})")},
        {"item title as a number", altered(R"("title":"Mail")", R"("title":7)")},
        {"item favorite as text", altered(R"("agentAccess":false)", R"("agentAccess":false,"favorite":"yes")")},
        {"item tag that is not text", altered(R"(["mail"])", R"(["mail",3])")},
        {"item date with a fraction", altered(R"("createdAt":"2026-03-05T14:07:00Z")", R"("createdAt":"2026-03-05T14:07:00.5Z")")},
        {"item date as a number", altered(R"("createdAt":"2026-03-05T14:07:00Z")", R"("createdAt":1772719620)")},
        {"item date without a zone", altered(R"("createdAt":"2026-03-05T14:07:00Z")", R"("createdAt":"2026-03-05T14:07:00")")},
        {"field of an unknown kind", altered(R"("kind":"concealed")", R"("kind":"secret")")},
        {"field without a value", altered(R"(,"value":"hunter2")", "")},
        {"field value null", altered(R"("value":"hunter2")", R"("value":null)")},
        {"field fileName as a number", altered(R"("kind":"concealed")", R"("fileName":1,"kind":"concealed")")},
        {"version without savedAt", altered(R"(,"savedAt":"2026-03-01T00:00:00Z")", "")},
        {"last of two titles is bad", altered(R"("title":"Mail")", R"("title":"Mail","title":5)")},
        {"last of two settings is null", altered(R"("settings":{"autoLockMinutes":10},)", R"("settings":{},"settings":null,)")},
        {"escaped key twice, last bad", altered(R"("title":"Mail")", R"("title":"Mail","\u0074itle":false)")},
        {"a NUL byte inside the document", altered(R"("travelSafe":true)", std::string("\"travelSafe\":\0true", 18))},
    };
    // The checks are EXPECTs, so one wrong case does not hide the rest, and the trace puts the
    // case name into each failure message.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(treeRead(c.text)) << "the tree reader read it";
        EXPECT_FALSE(onePassRead(c.text)) << "the one-pass reader read it";
        // The reader in use must report the refusal as a JsonError; another exception type, or a
        // value, fails the case.
        EXPECT_THROW(decodePayload(c.text), json::JsonError);
    }
}

// The counterpart of the test above: odd spellings that must be read, and to the same value by
// each reader that accepts them. Together the two tables mark the border between valid and
// invalid, so a change in what is accepted should move a case from one to the other.
TEST(PayloadReadersTest, UnusualButValidPayloadsReadAlikeInBothReaders) {
    // Each case is read up to three times, and a running clock could give each reading a different
    // default date, which would break the comparison.
    FixedClock clock(*parseISO8601("2026-04-01T08:00:00Z"));  // for a missing createdAt
    // Declared after the clock and so destroyed before it; the override ends with this test.
    ScopedClockOverride fixed(clock);
    // The blanks case cuts 9 characters, exactly {"items": at the start of kGood, and writes them
    // again with blanks between. The offset date 16:07+02:00 is the same instant as 14:07Z. An
    // integer too large for 64 bits, 18446744073709551616, is fine under an unknown key, while a
    // known integer key may go as far as the two signed 64-bit extremes. For a repeated key 5
    // followed by "Mail" reads, since the last one counts. The final case gives the length 8 for
    // the NUL and seven letters; without it the NUL would end the string and nothing would follow
    // the document.
    const Case kCases[] = {
        {"the engine's own form", kGood},
        {"blanks around and between", " \n\t{ \"items\" :" + kGood.substr(9) + "\r\n"},
        {"a byte order mark", "\xEF\xBB\xBF" + kGood},
        {"keys in another order", altered(R"("agentAccess":false,"category":"login")", R"("category":"login","agentAccess":false)")},
        {"escaped key", altered(R"("title":"Mail")", R"("t\u0069tle":"Mail")")},
        {"every escape", altered(R"("title":"Mail")", R"("title":"\"\\\/\b\f\n\r\t\u00e9\u20ac\ud83d\ude00\u0000")")},
        {"unescaped slash and non-ASCII", altered(R"("title":"Mail")", "\"title\":\"a/b \xC3\xA9 \xF0\x9F\x98\x80\"")},
        {"nulls read as defaults", altered(R"("tags":["mail"])", R"("tags":null,"favorite":null,"trashedAt":null)")},
        {"missing optional keys", altered(R"("agentAccess":false,"category":"login","createdAt":"2026-03-05T14:07:00Z",)", "")},
        {"unknown category", altered(R"("category":"login")", R"("category":"spaceship")")},
        {"category of another type", altered(R"("category":"login")", R"("category":{"a":[1,2.5e3,-0,true,null]})")},
        {"category null", altered(R"("category":"login")", R"("category":null)")},
        {"unknown keys of every kind",
         altered(R"({"autoLockMinutes")", R"({"a":{"b":[[],{},"\u00e9",-1.5E-3,18446744073709551616,false,null]},"autoLockMinutes")")},
        {"an offset date", altered(R"("createdAt":"2026-03-05T14:07:00Z")", R"("createdAt":"2026-03-05T16:07:00+02:00")")},
        {"lower-case UUIDs", altered(R"("id":"6E1D7F40-9A3B-4C2D-8E5F-10A2B3C4D5E6")", R"("id":"6e1d7f40-9a3b-4c2d-8e5f-10a2b3c4d5e6")")},
        {"negative zero", altered(R"("autoLockMinutes":10)", R"("autoLockMinutes":-0)")},
        {"the 64-bit extremes", altered(R"({"autoLockMinutes":10})", R"({"autoLockMinutes":-9223372036854775808,"clipboardClearSeconds":9223372036854775807})")},
        {"first of two titles is bad, the last counts", altered(R"("title":"Mail")", R"("title":5,"title":"Mail")")},
        {"a NUL byte after the document", kGood + std::string("\0garbage", 8)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto tree = treeRead(c.text);
        // Fatal, because the next lines dereference the result; the remaining cases are then not
        // run.
        ASSERT_TRUE(tree) << "the tree reader refused it";
        // Holds whichever way the payload was read: the caller must not be able to tell the
        // readers apart by the value.
        EXPECT_EQ(decodePayload(c.text), *tree);
        // The one-pass reader may leave a document to the tree reader, never read it otherwise.
        if (const auto onePass = onePassRead(c.text)) {
            EXPECT_EQ(*onePass, *tree);
        }
    }
}

// Here an empty result is not excused: what encodePayload writes has to be read without the tree
// reader. Without this test the one-pass reader could turn down every document and the comparisons
// above would still pass.
TEST(PayloadReadersTest, TheEnginesOwnFormIsReadInOnePass) {
    // Dereferenced unchecked, so kGood itself must stay readable; the first case of the table
    // above covers that.
    VaultPayload payload = *treeRead(kGood);
    Item item = payload.items.front();
    // Mixes characters the writer has to escape (line break, quote, backslash, slash) with a
    // two-byte and a four-byte UTF-8 character, so that both kinds pass through the one-pass
    // reader in a single text.
    item.notes = "line one\nline \"two\" \\ \u00e9 / \U0001F600";
    // Adds a key that kGood lacks. The date was read from text in whole seconds, so it survives
    // the encoding and the final comparison can be exact.
    item.trashedAt = item.createdAt;
    // No field of kGood has a file name, so this brings the optional fileName key into the encoded
    // text.
    item.fields.push_back(Field::make("scan.pdf", "JVBERi0=", FieldKind::file, "scan.pdf"));
    // The copy keeps the id of the first item; both are expected back, in this order.
    payload.items.push_back(item);
    const std::string text = encodePayload(payload);
    const auto onePass = onePassRead(text);
    ASSERT_TRUE(onePass);
    EXPECT_EQ(*onePass, payload);
}

TEST(PayloadReadersTest, ErrorTextNeverQuotesThePayload) {
    // A bad byte right after a password: the library's own message would end in "last read: '…'".
    const std::string kSecret = "hunter2-correct-horse";
    // Each case breaks the document in or straight after the secret, where a message quoting the
    // last text read would show it. The bare word and the huge number put the unwanted text in the
    // place of the value itself, outside quotes.
    const Case kCases[] = {
        {"bad escape after the secret", altered(R"("value":"hunter2")", R"("value":")" + kSecret + R"(\q")")},
        {"bad literal after the secret", altered(R"("value":"hunter2")", R"("value":")" + kSecret + R"(" x)")},
        {"control character in the secret", altered(R"("value":"hunter2")", "\"value\":\"" + kSecret + "\x01\"")},
        {"ill-formed UTF-8 in the secret", altered(R"("value":"hunter2")", "\"value\":\"" + kSecret + "\xFF\"")},
        {"secret as a bare word", altered(R"("value":"hunter2")", R"("value":)" + kSecret)},
        {"secret as an overflowing number", altered(R"("value":"hunter2")", R"("value":1e99999)")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        try {
            decodePayload(c.text);
            ADD_FAILURE() << "read without error";
        } catch (const json::JsonError& e) {
            // The check looks for the first part of the secret, so a message that cut the
            // quotation short after "hunter2" would be caught too. The next check does the same
            // for the digits of 1e99999.
            EXPECT_THAT(e.what(), Not(HasSubstr("hunter2")));
            EXPECT_THAT(e.what(), Not(HasSubstr("99999")));
            // Pins the wording that replaces the library's message, so the two checks above cannot
            // pass on some unrelated error.
            EXPECT_THAT(e.what(), HasSubstr("Unreadable JSON"));
        }
    }
    // Where it went wrong is still said.
    try {
        decodePayload(altered(R"("value":"hunter2")", R"("value":")" + kSecret + R"(\q")"));
    } catch (const json::JsonError& e) {
        EXPECT_THAT(e.what(), HasSubstr("line 1, column"));
    }
}

}  // namespace
}  // namespace quenvar
