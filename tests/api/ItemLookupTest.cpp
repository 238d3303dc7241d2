#include "api/ItemLookup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ApiFixture.h"
#include "platform/Clock.h"
#include "support/ModelPrinters.h"

namespace quenvar {
namespace {

using testing::expectAPIError;
using ::testing::ElementsAre;

struct Named {
    std::string id;
    std::string title;
};

// Flattens a match into one string, so that its kind and the matched titles, in order, are
// compared together, as in "several:Bank;bank;".
std::string pickResult(const std::vector<Named>& list, std::string_view query) {
    // The explicit reference return types matter: without them each lambda would return a
    // temporary copy of the string.
    const auto match = ItemLookup::pick(
        list, query, [](const Named& n) -> const std::string& { return n.id; },
        [](const Named& n) -> const std::string& { return n.title; });
    using Kind = ItemLookup::Match<Named>::Kind;
    if (match.kind == Kind::none) return "none";
    std::string out = match.kind == Kind::one ? "one:" : "several:";
    for (const Named& n : match.elements) out += n.title + ";";
    return out;
}

TEST(ItemLookupPickTest, IdThenExactTitleThenTitlePrefixThenIdPrefix) {
    // The first two ids share a long prefix, and Bank and bank differ only in case, which gives
    // both ambiguous ids and ambiguous titles.
    const std::vector<Named> list = {
        {"0A1B2C3D-0000-4000-8000-000000000001", "Git"},
        {"0A1B2C3D-0000-4000-8000-000000000002", "GitHub"},
        {"AB000000-0000-4000-8000-000000000003", "Bank"},
        {"CD000000-0000-4000-8000-000000000004", "bank"},
        {"E0000000-0000-4000-8000-000000000005", "Work Mail"},
        {"E1000000-0000-4000-8000-000000000006", "Work VPN"},
        {"F0000000-0000-4000-8000-000000000007", "Abacus"},
        {"F1000000-0000-4000-8000-000000000008", "\u00c9t\u00e9"},
    };
    struct Case {
        std::string query;
        std::string want;
    };
    // The first level with a match ends the search. "git" equals one title and so gives Git alone,
    // although GitHub begins with it too; "gi" equals none and falls through to the prefixes,
    // giving both. Blanks around a query are dropped, and a query of nothing but blanks matches
    // nothing instead of being a prefix of everything. Case is ignored for accented letters as
    // well.
    const Case kCases[] = {
        {"git", "one:Git;"},
        {"gith", "one:GitHub;"},
        {"gi", "several:Git;GitHub;"},
        {"BANK", "several:Bank;bank;"},
        {"work", "several:Work Mail;Work VPN;"},
        {"work m", "one:Work Mail;"},
        {"  WORK MAIL  \n", "one:Work Mail;"},
        {"0a1b2c3d-0000-4000-8000-000000000002", "one:GitHub;"},
        {"e1000000", "one:Work VPN;"},
        {"E100", "one:Work VPN;"},
        // "ab" begins the title Abacus and the id of Bank: the title wins.
        {"ab", "one:Abacus;"},
        // No title begins with "cd", so the id prefix decides.
        {"cd", "one:bank;"},
        // Every id begins with a hex digit, but "0a1b" begins two.
        {"0a1b", "several:Git;GitHub;"},
        {"\u00c9T\u00c9", "one:\u00c9t\u00e9;"},
        {"\u00e9t", "one:\u00c9t\u00e9;"},
        {"   ", "none"},
        {"", "none"},
        {"zzz", "none"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(pickResult(list, c.query), c.want);
    }
}

class LocateTest : public testing::ApiTest {};

TEST_F(LocateTest, AmbiguousNamesTheFirstTenAsTitleAndId) {
    std::vector<Item> made;
    // Twelve items match, but the message lists only the first ten, in stored order, and does not
    // mention the rest.
    for (int i = 0; i < 12; ++i) made.push_back(put("Test " + std::to_string(i)));
    std::string want = "Several items match \u201Ctest\u201D: ";
    for (int i = 0; i < 10; ++i) want += (i ? ", " : "") + made[i].title + " (" + made[i].id.upper() + ")";
    expectAPIError([&] { api::locate(*store, "test", std::nullopt, cli); }, 409, want);
}

TEST_F(LocateTest, NoMatchQuotesTheReferenceAsSent) {
    put("Mail");
    // Matching ignores the blanks, while the message repeats them unchanged.
    expectAPIError([&] { api::locate(*store, "   ", std::nullopt, cli); }, 404, "No item matches \u201C   \u201D.");
    expectAPIError([&] { api::locate(*store, "Bank", std::nullopt, cli); }, 404, "No item matches \u201CBank\u201D.");
}

TEST_F(LocateTest, AgentsNamingAHiddenUntrashedItemByIdAreToldWhy) {
    const Vault other = addVault("Other");
    const Item off = put("Private");
    const Item archived = put("Archived", ItemCategory::login, true);
    stored(archived.id).archived = true;
    const Item trashed = put("Trashed", ItemCategory::login, true);
    stored(trashed.id).trashedAt = now();
    const Item elsewhere = put("Elsewhere", ItemCategory::login, true);
    // Moves the item to the other vault, so that a lookup limited to Personal excludes it although
    // agent access is on.
    stored(elsewhere.id).vaultId = other.id;

    // One message serves all three hidden items, whether the cause is the access switch, the
    // archive or the vault filter.
    auto hidden = [](const std::string& title) {
        return "AI agent access is off for \u201C" + title +
               "\u201D. Ask the user to turn on \u201CAllow AI agents\u201D for it in Quenvar.";
    };
    expectAPIError([&] { api::locate(*store, off.id.upper(), std::nullopt, agent); }, 403, hidden("Private"));
    expectAPIError([&] { api::locate(*store, archived.id.lower(), std::nullopt, agent); }, 403, hidden("Archived"));
    // The item is shared with agents and only the vault filter rules it out, yet naming it by id
    // still gives the 403 and not a 404.
    expectAPIError([&] { api::locate(*store, elsewhere.id.upper(), "Personal", agent); }, 403, hidden("Elsewhere"));
    expectAPIError([&] { api::locate(*store, trashed.id.upper(), std::nullopt, agent); }, 404,
                   "No item matches \u201C" + trashed.id.upper() + "\u201D.");
    // By title an agent learns nothing of the hidden item.
    expectAPIError([&] { api::locate(*store, "Private", std::nullopt, agent); }, 404,
                   "No item matches \u201CPrivate\u201D.");
    // Other clients see the item, or get a plain 404.
    EXPECT_EQ(api::locate(*store, off.id.upper(), std::nullopt, cli).title, "Private");
    EXPECT_EQ(api::locate(*store, "private", std::nullopt, extension).title, "Private");
    expectAPIError([&] { api::locate(*store, archived.id.upper(), std::nullopt, cli); }, 404,
                   "No item matches \u201C" + archived.id.upper() + "\u201D.");
}

TEST_F(LocateTest, VaultFilterFindsTheVaultFirst) {
    const Vault other = addVault("Work");
    put("Mail");
    // The copy keeps the id that put assigned, so it still identifies the item after the move to
    // Work.
    const Item workMail = put("Mail");
    stored(workMail.id).vaultId = other.id;
    expectAPIError([&] { api::locate(*store, "Mail", std::nullopt, cli); }, 409,
                   "Several items match \u201CMail\u201D: Mail (" + store->payload().items[0].id.upper() + "), Mail (" +
                       workMail.id.upper() + ")");
    // An empty vault name acts as no filter, so both items still match.
    expectAPIError([&] { api::locate(*store, "Mail", std::string_view(""), cli); }, 409,
                   "Several items match \u201CMail\u201D: Mail (" + store->payload().items[0].id.upper() + "), Mail (" +
                       workMail.id.upper() + ")");
    // The vault is matched without regard to case, and within it only one Mail is left.
    EXPECT_EQ(api::locate(*store, "Mail", "work", cli).id, workMail.id);
    // An unknown vault fails the lookup before any item is considered.
    expectAPIError([&] { api::locate(*store, "Nothing", "Home", cli); }, 404, "No vault matches \u201CHome\u201D.");
}

TEST_F(LocateTest, FindVaultAmongVisibleVaultsNamesEveryMatch) {
    addVault("Work");
    addVault("Workshop");
    addVault("work");
    // Two exact matches rule out Workshop, which only begins with the query. Unlike the message
    // for items, this one lists names without ids.
    expectAPIError([&] { api::findVault(*store, "WORK"); }, 409, "Several vaults match \u201CWORK\u201D: Work, work");
    EXPECT_EQ(api::findVault(*store, "works").name, "Workshop");
    // A blank name is an error here, although locate treats a blank vault filter as absent.
    expectAPIError([&] { api::findVault(*store, ""); }, 404, "No vault matches \u201C\u201D.");
    const Uuid first = store->payload().vaults[0].id;
    EXPECT_EQ(api::findVault(*store, first.lower()).id, first);
    // Travel mode hides vaults that are not marked travel safe, and addVault leaves that mark off
    // by default, so Workshop can no longer be found.
    store->payload().settings.travelMode = true;
    expectAPIError([&] { api::findVault(*store, "Workshop"); }, 404, "No vault matches \u201CWorkshop\u201D.");
}

TEST_F(LocateTest, CandidatesAreActiveItemsAndForAgentsOnlyShared) {
    const Vault hidden = addVault("Hidden");
    // The first vault needs this mark before travel mode goes on, or its items would be hidden too
    // and the lists below would be empty.
    store->payload().vaults[0].travelSafe = true;
    store->payload().settings.travelMode = true;
    const Item shared = put("Shared", ItemCategory::login, true);
    const Item plain = put("Plain");
    stored(put("Trashed").id).trashedAt = now();
    stored(put("Archived").id).archived = true;
    // Away is shared with agents but lies in a vault hidden by travel mode, so no client gets it.
    stored(put("Away", ItemCategory::login, true).id).vaultId = hidden.id;

    auto titles = [](const std::vector<const Item*>& items) {
        std::vector<std::string> out;
        for (const Item* item : items) out.push_back(item->title);
        return out;
    };
    EXPECT_THAT(titles(api::candidates(*store, cli)), ElementsAre("Shared", "Plain"));
    EXPECT_THAT(titles(api::candidates(*store, extension)), ElementsAre("Shared", "Plain"));
    EXPECT_THAT(titles(api::candidates(*store, agent)), ElementsAre("Shared"));
}

class ListItemsTest : public testing::ApiTest {
protected:
    // A null client stands for cli, because a default argument cannot refer to a non-static
    // member.
    std::vector<std::string> list(const api::ItemFilter& filter, const APIClient* client = nullptr) {
        std::vector<std::string> out;
        for (const Item* item : api::listItems(*store, client ? *client : cli, filter)) out.push_back(item->title);
        return out;
    }
};

TEST_F(ListItemsTest, CategoryFilterReadsEachPieceLeniently) {
    put("Login");
    put("Note", ItemCategory::secureNote);
    put("Card", ItemCategory::creditCard);
    struct Case {
        std::optional<std::string> categories;
        std::vector<std::string> want;
    };
    // An absent or empty filter lets everything through. A filter that has text but names no known
    // category, such as "," or "cards", matches nothing. Pieces are trimmed, so the blank after
    // the comma in "login, secure note" does no harm.
    const Case kCases[] = {
        {std::nullopt, {"Login", "Note", "Card"}},
        {"", {"Login", "Note", "Card"}},
        {"login, secure note", {"Login", "Note"}},
        {"cards", {}},
        {"card", {"Card"}},
        {",", {}},
        {"nonsense", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.categories.value_or("(absent)"));
        api::ItemFilter filter;
        filter.categories = c.categories;
        EXPECT_EQ(list(filter), c.want);
    }
}

TEST_F(ListItemsTest, TagFilterIgnoresCaseAndBlanks) {
    stored(put("A").id).tags = {"work"};
    stored(put("B").id).tags = {"WORK", "x"};
    stored(put("C").id).tags = {"Home"};
    stored(put("D").id).tags = {"other"};
    put("E");
    struct Case {
        std::string tags;
        std::vector<std::string> want;
    };
    // One shared tag is enough for a match. As with categories, an empty string means no filter,
    // while a filter made only of commas and blanks matches no item.
    const Case kCases[] = {
        {"Work, home", {"A", "B", "C"}},
        {" , ,", {}},
        {"", {"A", "B", "C", "D", "E"}},
        {"OTHER", {"D"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.tags);
        api::ItemFilter filter;
        filter.tags = c.tags;
        EXPECT_EQ(list(filter), c.want);
    }
}

TEST_F(ListItemsTest, SiteQueryVaultAndAgentRules) {
    const Vault work = addVault("Work");
    // The reference points into the store's list of items, which a later put may move, so Mail is
    // completed before Bank is added.
    Item& mail = stored(put("Mail").id);
    mail.urls = {"https://mail.example.com"};
    mail.agentAccess = true;
    stored(put("Bank").id).urls = {"https://bank.test"};
    Item& wiki = stored(put("Wiki").id);
    wiki.vaultId = work.id;
    wiki.notes = "example notes";

    api::ItemFilter site;
    // A site also matches its subdomains, here mail.example.com.
    site.url = "example.com";
    site.query = "Bank";  // ignored beside a url
    EXPECT_EQ(list(site), std::vector<std::string>{"Mail"});
    // A url that is present but empty matches nothing, unlike the empty category and tag filters.
    site.url = "";
    EXPECT_TRUE(list(site).empty());

    api::ItemFilter query;
    // The text is found in Mail's url and in Wiki's notes, so the search reaches beyond titles.
    query.query = "example";
    EXPECT_EQ(list(query), (std::vector<std::string>{"Mail", "Wiki"}));
    // Wiki matches as well but has no agent access, so the agent's list leaves it out.
    EXPECT_EQ(list(query, &agent), std::vector<std::string>{"Mail"});
    query.vault = "work";
    EXPECT_EQ(list(query), std::vector<std::string>{"Wiki"});
    // An unknown vault makes the whole listing fail instead of returning an empty list.
    query.vault = "Nowhere";
    expectAPIError([&] { list(query); }, 404, "No vault matches \u201CNowhere\u201D.");
}

class DocumentTest : public testing::ApiTest {};

TEST_F(DocumentTest, ByLabelOrFileNameAndNeverAnEmptyFile) {
    Item item = put("Passport", ItemCategory::document);
    // The first field is an empty file, so a lookup that simply took the first file field would
    // pick the wrong one.
    item.fields = {Field::make("file", "", FieldKind::file), Field::make("Passport scan", "AAAA", FieldKind::file, "Scan.PDF"),
                   Field::make("Back", "QUJD", FieldKind::file)};
    // This name matches the file name Scan.PDF, not the label, and case is ignored.
    EXPECT_EQ(api::document(item, "scan.pdf").label, "Passport scan");
    EXPECT_EQ(api::document(item, "BACK").label, "Back");
    // Without a name, or with an empty one, the first file that has content is returned.
    EXPECT_EQ(api::document(item, std::nullopt).label, "Passport scan");
    EXPECT_EQ(api::document(item, std::string_view("")).label, "Passport scan");
    expectAPIError([&] { api::document(item, "file"); }, 404, "No file \u201Cfile\u201D on \u201CPassport\u201D.");
    // Only the empty file is left, and the message now says that the item has no file at all,
    // without naming one.
    item.fields.resize(1);
    expectAPIError([&] { api::document(item, std::nullopt); }, 404, "\u201CPassport\u201D has no attached file.");
}

TEST_F(LocateTest, ResolveReadsTheReferencedFieldOrNamesWhatIsMissing) {
    Item& mail = stored(put("Mail").id);
    mail.setField("password", "hunter2", FieldKind::concealed);
    mail.setField("Login/api", "k-1", FieldKind::text);
    // The parse result is dereferenced directly, so each text passed in has to be a well-formed
    // reference.
    const auto value = [&](const std::string& text) {
        return api::resolve(*SecretReference::parse(text), *store, cli).value;
    };
    // A reference that names only an item yields its password.
    EXPECT_EQ(value("qvr://Mail"), "hunter2");
    // Four parts are read as vault, item, section and field, and the last two find the label
    // "Login/api".
    EXPECT_EQ(value("qvr://Personal/Mail/Login/api"), "k-1");
    expectAPIError([&] { value("qvr://Personal/Mail/Login/pin"); }, 404, "No field \u201CLogin/pin\u201D on \u201CMail\u201D.");
    // Two parts are read as item and field, so the message names just the field, where the one
    // above joins section and field.
    expectAPIError([&] { value("qvr://Mail/pin"); }, 404, "No field \u201Cpin\u201D on \u201CMail\u201D.");
    // With three parts the first is the vault, and its failure is reported although Mail has a
    // password.
    expectAPIError([&] { value("qvr://Home/Mail/password"); }, 404, "No vault matches \u201CHome\u201D.");
}

}  // namespace
}  // namespace quenvar
