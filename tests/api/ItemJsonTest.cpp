/*
 * Checks the JSON that the API sends for items, documents and vaults. An item with one field of
 * every kind is rendered by api::full and compared with the exact reply body, then variants with
 * missing or unusable data show which keys turn null, empty or absent. The vault name and the item
 * counts come from the fixture's store, and the counts also depend on the kind of client asking.
 */
#include "api/ItemJson.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ApiFixture.h"
#include "platform/Clock.h"
#include "server/HttpResponse.h"

namespace quenvar {
namespace {

using json::Json;

class ItemJsonTest : public testing::ApiTest {
protected:
    // One field of every kind, fixed ids and times.
    Item everyKind() {
        Item item;
        item.id = *Uuid::parse("0F8B5C1E-7A4D-4E0B-9C3A-2D1E5F6A7B8C");
        // This is the fixture's own vault, which lets the reply carry a vault name. The summary
        // test swaps in an unknown id and gets an empty name.
        item.vaultId = vaultId;
        item.category = ItemCategory::login;
        item.title = "Mail / Work";
        item.tags = {"work", "m\u00e9l"};
        item.urls = {"https://mail.example.com/login", ""};
        item.notes = "line 1\nline 2";
        item.createdAt = *parseISO8601("2025-03-26T09:41:07Z");
        item.updatedAt = *parseISO8601("2025-03-27T10:00:00Z");
        item.favorite = true;
        // The reply keeps this order in "fields", except that the file field is listed under
        // "documents" instead.
        item.fields = {
            Field::make("username", "ann@example.com", FieldKind::email),
            Field::make("password", "p\"w/1", FieldKind::concealed),
            Field::make("note", "plain", FieldKind::text),
            Field::make("site", "https://example.com/", FieldKind::url),
            Field::make("phone", "+1 555", FieldKind::phone),
            Field::make("born", "2001-02-03", FieldKind::date),
            Field::make("expires", "12/2030", FieldKind::monthYear),
            Field::make("one-time password", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", FieldKind::totp),
            Field::make("home", "1 Road", FieldKind::address),
            Field::make("scan", "QUJD", FieldKind::file, "scan.pdf"),
            Field::make("key", "-----BEGIN KEY-----", FieldKind::sshPrivateKey),
        };
        return item;
    }
};

TEST_F(ItemJsonTest, FullItemRepliesAreCompactSortedWithEscapedSlashes) {
    // At 59 seconds the secret below yields the code 287082 expected under "totp".
    FixedClock clock(timestampFromSeconds(59));
    ScopedClockOverride fixed(clock);
    // A slash in the name shows that values taken from the store are escaped like those of the
    // item.
    store->payload().vaults.front().name = "Home/Family";
    const HTTPResponse reply = HTTPResponse::json(api::full(*store, everyKind()));
    const std::string vault = vaultId.upper();
    // The top-level "totp" holds the computed code while the field entry keeps the secret. The
    // document size is that of the decoded content: the four characters QUJD stand for 3 bytes.
    // The accented letter is sent as plain UTF-8 and sits in an ordinary literal because raw
    // strings do not process escapes.
    EXPECT_EQ(reply.body,
              R"({"agentAccess":false,"category":"login","createdAt":"2025-03-26T09:41:07Z",)"
              R"("documents":[{"fileName":"scan.pdf","label":"scan","size":3}],"favorite":true,)"
              R"("fields":[{"kind":"email","label":"username","value":"ann@example.com"},)"
              R"({"kind":"concealed","label":"password","value":"p\"w\/1"},)"
              R"({"kind":"text","label":"note","value":"plain"},)"
              R"({"kind":"url","label":"site","value":"https:\/\/example.com\/"},)"
              R"({"kind":"phone","label":"phone","value":"+1 555"},)"
              R"({"kind":"date","label":"born","value":"2001-02-03"},)"
              R"({"kind":"monthYear","label":"expires","value":"12\/2030"},)"
              R"({"kind":"totp","label":"one-time password","value":"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"},)"
              R"({"kind":"address","label":"home","value":"1 Road"},)"
              R"({"kind":"sshPrivateKey","label":"key","value":"-----BEGIN KEY-----"}],)"
              R"("hasDocument":true,"hasTotp":true,"id":"0F8B5C1E-7A4D-4E0B-9C3A-2D1E5F6A7B8C",)"
              R"("notes":"line 1\nline 2","password":"p\"w\/1","tags":["work","m)"
              "\xC3\xA9"
              R"(l"],"title":"Mail \/ Work","totp":"287082","updatedAt":"2025-03-27T10:00:00Z",)"
              R"("urls":["https:\/\/mail.example.com\/login",""],"username":"ann@example.com",)"
              R"("vault":"Home\/Family","vaultId":")" +
                  vault + R"("})");
}

TEST_F(ItemJsonTest, SummaryHasExactlyFourteenKeysAndNullsForMissingCredentials) {
    Item item = everyKind();
    // The username field is empty but present, so it decides and the email field is not used in
    // its place.
    item.fields = {Field::make("username", "", FieldKind::email), Field::make("email", "e@x", FieldKind::email),
                   Field::make("one-time password", "1890 ?", FieldKind::totp),
                   Field::make("empty file", "", FieldKind::file)};
    // No vault in the store has this id, hence the empty "vault" below.
    item.vaultId = Uuid::random();
    const Json summary = api::summary(*store, item);
    EXPECT_EQ(summary.size(), 14u);
    EXPECT_TRUE(summary["username"].is_null());
    // A stored secret is enough for this flag, even if no code can be made from it.
    EXPECT_EQ(summary["hasTotp"], true);
    EXPECT_EQ(summary["hasDocument"], false);
    EXPECT_EQ(summary["vault"], "");
    const Json full = api::full(*store, item);
    // The full reply above has 19 keys. Here "totp" is left out because there is no code, which
    // leaves 18, while the missing password stays as a null.
    EXPECT_EQ(full.size(), 18u);
    EXPECT_FALSE(full.contains("totp"));
    EXPECT_TRUE(full["password"].is_null());
    EXPECT_EQ(full["documents"], Json::array());
    // Of the four fields the empty file is dropped, so it appears neither here nor among the
    // documents.
    EXPECT_EQ(full["fields"].size(), 3u);
    // With the username field gone altogether, the email field supplies the username.
    item.fields = {Field::make("email", "e@x", FieldKind::email)};
    EXPECT_EQ(api::summary(*store, item)["username"], "e@x");
}

TEST_F(ItemJsonTest, DocumentsOfFileFieldsWithContent) {
    const Item item = everyKind();
    // The line break keeps the content from decoding, so its size is 0, yet the text is passed on
    // unchanged. Having no file name, the document takes its label instead.
    Field unnamed = Field::make("Passport", "QUJD\nREVG", FieldKind::file);
    EXPECT_EQ(api::documentSize(unnamed), 0);
    EXPECT_EQ(api::documentJSON(item.id, unnamed),
              Json({{"itemId", "0F8B5C1E-7A4D-4E0B-9C3A-2D1E5F6A7B8C"},
                    {"label", "Passport"},
                    {"fileName", "Passport"},
                    {"contentBase64", "QUJD\nREVG"},
                    {"size", 0}}));
    // Eight characters with two of padding decode to 6 - 2 = 4 bytes. Without the padding the same
    // data counts as undecodable and gives 0.
    EXPECT_EQ(api::documentSize(Field::make("f", "QUJDRA==", FieldKind::file)), 4);
    EXPECT_EQ(api::documentSize(Field::make("f", "QUJDRA", FieldKind::file)), 0);
}

TEST_F(ItemJsonTest, VaultCountsWhatTheClientMaySee) {
    const Item shared = put("Shared", ItemCategory::login, true);
    put("Plain");
    put("Other");
    // put returns a copy, so the change has to go through stored to reach the item in the store.
    stored(put("Trashed", ItemCategory::login, true).id).trashedAt = now();
    stored(put("Archived", ItemCategory::login, true).id).archived = true;
    const Vault& vault = store->payload().vaults.front();
    EXPECT_EQ(api::vaultJSON(*store, vault, agent),
              Json({{"id", vault.id.upper()}, {"name", "Personal"}, {"symbol", vault.symbol},
                    {"travelSafe", vault.travelSafe}, {"items", 1}}));
    // Shared, Plain and Other are counted; the trashed and archived items are left out for these
    // clients too. The agent above gets 1 because only Shared is both active and open to agents.
    EXPECT_EQ(api::vaultJSON(*store, vault, cli)["items"], 3);
    EXPECT_EQ(api::vaultJSON(*store, vault, extension)["items"], 3);
}

}  // namespace
}  // namespace quenvar
