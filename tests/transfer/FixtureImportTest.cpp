// Real exports of other managers and browsers that the generic CSV reader covers, each imported
// through the driver with detection, against the values their sources document.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ModelPrinters.h"
#include "transfer/Fixtures.h"
#include "transfer/Importer.h"

namespace quenvar::Importer {
namespace {

const Uuid kVault = *Uuid::parse("11111111-2222-4333-8444-555555555555");

// The six values on which an imported item is compared with its source. Category, tags and groups
// are not part of it, so tests that care about them check them separately.
struct Entry {
    std::string title, user, password, url, notes, totp;
};

// An absent value and an empty one both become "", so an expected entry cannot tell them apart.
Entry entryOf(const Item& item) {
    return {item.title, item.username().value_or(""), item.password().value_or(""),
            item.primaryURL().value_or(""), item.notes, item.totpSecret().value_or("")};
}

// Serves as both sort key and compared value in `expectEntries`, so a mismatch prints readable
// entries.
std::string describe(const Entry& e) {
    return "{" + e.title + " | " + e.user + " | " + e.password + " | " + e.url + " | " + e.notes + " | " + e.totp + "}";
}

// The path is also the file name that detection sees. A missing file throws, which fails the test
// instead of passing for an empty import.
ImportResult importFixture(const std::string& path) {
    const auto bytes = testing::importFixture(path);
    if (!bytes) throw std::runtime_error("missing fixture " + path);
    return load(*bytes, path, kVault);
}

// Every wanted entry is among the items exactly as many times as it is wanted, and nothing else is.
void expectEntries(const ImportResult& r, std::vector<Entry> want, bool compareTitles = true) {
    std::vector<Entry> got;
    for (const Item& item : r.items) got.push_back(entryOf(item));
    // Blanks the titles on both sides, for files that have none of their own. `want` is a copy, so
    // the caller's list is not changed.
    if (!compareTitles) {
        for (auto* list : {&got, &want})
            for (Entry& e : *list) e.title.clear();
    }
    auto key = [](const Entry& e) { return describe(e); };
    std::vector<std::string> a, b;
    std::transform(got.begin(), got.end(), std::back_inserter(a), key);
    std::transform(want.begin(), want.end(), std::back_inserter(b), key);
    // Sorting both lists makes row order irrelevant. Duplicates are kept, so an entry imported
    // twice still fails.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    EXPECT_TRUE(r.warnings.empty());
}

// The line break inside the text shows whether a cell that spans two lines stays in one row.
const std::string kNote =
    "This is a multiline note entry. Cube shank petroleum guacamole dart mower\n"
    "acutely slashing upper cringing lunchbox tapioca wrongful unbeaten sift.";

// pass-import's shared dataset without "empty entry", which holds nothing but its title.
std::vector<Entry> passImportDataset() {
    // Thirteen entries. Two share the title "ovh.com" and differ in user and password, so a title
    // alone does not identify an entry. "empty password" and "note" cover rows with some login
    // columns blank.
    return {
        {"mastodon.social", "ostqxi", "D<INNeT?#?Bf4%`zA/4i!/'$T", "https://mastodon.social/", "", ""},
        {"twitter.com", "ostqxi", "SoNEwvU,kJ%-cIKJ9[c#S;]jB", "https://twitter.com/", "", ""},
        {"https://news.ycombinator.com", "ostqxi", "1)Btf2EI~Tfb7g2A!Sy',*Sj#", "https://news.ycombinator.com", "", ""},
        {"ovh.com", "jsdkyvbwjn", "^Vr/|o>_H8X%T]7>f}7|:U!Zs", "https://www.ovh.com/manager/web/", "", ""},
        {"ovh.com", "bynbyjhqjz", "3Z-VW!i,j(&!zRGPu(hFe]s'(", "https://www.ovh.com/manager/web/", "", ""},
        {"aib", "dpbx@fner.ws", "ws5T@;_UB[Q|P!8'`~z%XC'JHFUbf#IX _E0}:HF,[{ei0hBg14", "https://onlinebanking.aib.ie", "", ""},
        {"dpbx@afoqwdr.tx", "dpbx", "9KVHnx:.S_S;cF`=CE@e\\p{v6", "https://afoqwdr.tx", "", ""},
        {"dpbx@klivak.xb", "dpbx", "2cUqe}e9}>IVZf)Ye>3C8ZN,r", "", "This is a garbage address", ""},
        {"dpbx@mnyfymt.ws", "dpbx", "rPCkmNkhIa>{izt3C3F823!Go", "https://mail.mnyfymt.ws", "", ""},
        {"dpbx@fner.ws", "dpbx", "mt}h'hSUCY;SU;;A!l[8y3O:8", "", "For financial purpose only!", ""},
        {"space title", "vkeelpbu", "]stDKo{%pk", "https://nhysdo.wg", "", ""},
        {"empty password", "vkeelpbu", "", "https://nhysdo.wg", "", ""},
        {"note", "", "", "", kNote, ""},
    };
}

TEST(FixtureImportTest, PassImportDatasetInEveryLoginListLayout) {
    QUENVAR_REQUIRE_IMPORT_FIXTURES();
    struct Fixture {
        const char* path;
        ImportSource source;
        bool keepsEmptyEntry;  // its row has other columns filled ("autosubmit", "type")
    };
    const Fixture kFixtures[] = {
        {"1password-csv/pass-import__1password8.csv", ImportSource::onePasswordCSV, false},
        {"1password-csv/pass-import__1password4.csv", ImportSource::onePasswordCSV, false},
        {"1password-csv/pass-import__1password.csv", ImportSource::onePasswordCSV, true},
        {"keepass-csv/pass-import__keepass.csv", ImportSource::keePassCSV, false},
        {"keepass-csv/pass-import__keepassx2.csv", ImportSource::keePassCSV, false},
        {"chrome-csv/pass-import__chrome.csv", ImportSource::chromeCSV, false},
        {"generic-csv/pass-import__safeincloud.csv", ImportSource::genericCSV, false},
    };
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.path);
        const ImportResult r = importFixture(f.path);
        EXPECT_EQ(r.source, f.source);
        // Built anew for each file, because the extra entry added below must not carry over to the
        // next one.
        std::vector<Entry> want = passImportDataset();
        // Elsewhere a row with nothing but a title gives no item. Here it does, so fourteen
        // entries are expected instead of thirteen.
        if (f.keepsEmptyEntry) want.push_back({"empty entry", "", "", "", "", ""});
        expectEntries(r, want);
    }
}

TEST(FixtureImportTest, FirefoxRowsAreNamedByTheirWebsite) {
    QUENVAR_REQUIRE_IMPORT_FIXTURES();
    // pass-import's Firefox file has no titles and no notes; its websites are the other files' titles.
    const ImportResult r = importFixture("firefox-csv/pass-import__firefox.csv");
    EXPECT_EQ(r.source, ImportSource::firefoxCSV);
    std::vector<Entry> want;
    // The dataset's title moves to the URL position and its own URL is dropped, because the
    // website column holds the titles here. Notes are blank for the same reason: the file has
    // none.
    for (const Entry& e : passImportDataset()) want.push_back({"", e.user, e.password, e.title, "", ""});
    // Its website column is filled, so this row does give an item, unlike in most of the
    // title-only layouts above.
    want.push_back({"", "", "", "empty entry", "", ""});
    expectEntries(r, want, /*compareTitles=*/false);
    ASSERT_FALSE(r.items.empty());
    // The comparison above ignored titles, so the naming by website is checked here.
    EXPECT_EQ(r.items[0].title, "mastodon.social");
    // Firefox's internal columns must not turn up as fields of the item.
    for (const Item& item : r.items) EXPECT_FALSE(item.field("guid") || item.field("httprealm")) << item.title;
}

TEST(FixtureImportTest, KeePassXCExportKeepsGroupsOneTimeSecretsAndMultiLineNotes) {
    QUENVAR_REQUIRE_IMPORT_FIXTURES();
    const ImportResult r = importFixture("keepass-csv/generated__keepassxc-2.7.4-export.csv");
    EXPECT_EQ(r.source, ImportSource::keePassCSV);
    // The recycled "Old forum account" is left out, as the XML export of the same database does.
    ASSERT_EQ(r.items.size(), 8u);
    EXPECT_EQ(r.warnings, std::vector<std::string>{"1 entry in the recycle bin was not imported."});
    const auto byTitle = [&](std::string_view title) -> const Item& {
        auto it = std::find_if(r.items.begin(), r.items.end(), [&](const Item& i) { return i.title == title; });
        if (it == r.items.end()) throw std::runtime_error("no item " + std::string(title));
        return *it;
    };
    const Item& github = byTitle("GitHub");
    EXPECT_EQ(github.username(), "alice");
    EXPECT_EQ(github.password(), "gh-Pa55,\"quoted\"\\back");
    EXPECT_EQ(github.primaryURL(), "https://github.com/login");
    EXPECT_NE(github.totpSecret().value_or("").find("secret=JBSWY3DPEHPK3PXP"), std::string::npos);
    EXPECT_EQ(github.tags, (std::vector<std::string>{"Root", "Personal"}));
    EXPECT_NE(github.notes.find("\n\nafter a blank line"), std::string::npos);

    const Item& bank = byTitle("Bank \xE2\x80\x94 \xC3\x9C" "berweisung \xE2\x9C\x93 \xE9\x8A\x80\xE8\xA1\x8C");
    EXPECT_EQ(bank.username(), "j\xC3\xBCrgen.m\xC3\xBCller");
    EXPECT_EQ(bank.password(), "P\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC" "123");
    EXPECT_EQ(bank.primaryURL(), "bank.example.de/online");
    EXPECT_EQ(bank.tags, (std::vector<std::string>{"Root", "Personal", "Banking"}));

    const Item& wifi = byTitle("Wi-Fi at home");
    EXPECT_EQ(wifi.category, ItemCategory::secureNote);
    EXPECT_EQ(wifi.notes, "SSID: HomeNet\nKey: correct horse battery staple");

    // The entry without a title is named by its website.
    EXPECT_EQ(byTitle("untitled.example.org").password(), "untitled-pw");
    EXPECT_NE(byTitle("Legacy TOTP entry").totpSecret().value_or("").find("secret=HXDMVJECJJWSRB3HWIZR4IFUGFTMXBOZ"),
              std::string::npos);
    for (const Item& item : r.items) EXPECT_FALSE(item.field("icon") || item.field("created")) << item.title;
    EXPECT_EQ(r.groups, (std::vector<std::string>{"Root", "Personal", "Banking", "Work", "Servers",
                                                  "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD0\xB8 \xD0\xB8 "
                                                  "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87\xD0\xB8"}));
}

TEST(FixtureImportTest, SmallBrowserAndAppleExports) {
    QUENVAR_REQUIRE_IMPORT_FIXTURES();
    struct Fixture {
        const char* path;
        std::vector<Entry> want;
    };
    const Fixture kFixtures[] = {
        {"apple-csv/bitwarden-clients__safari-simple-password-data.csv",
         {{"example.com (example_user)", "example_user", "example_p@ssword", "https://example.com",
           "Example note\nMore notes on new line", "otpauth://totp/test?secret=examplesecret"}}},
        {"apple-csv/bitwarden-clients__safari-old-simple-password-data.csv",
         {{"example.com (example_user)", "example_user", "example_p@ssword", "https://example.com", "", ""}}},
        {"chrome-csv/bitwarden-clients__chrome-android-data.csv",
         {{"com.xyz.example.app.android", "username@example.com", "Qh6W4Wz55YGFNU",
           "android://N2H9MndUUUt3JuQSWAKexOU9oJLJeHR4nyUGac5E1TXKppkY7xtdRl6l8vKo1hQWCqAEy4gsNLUBIbVxpdmhOP==@"
           "com.xyz.example.app.android/",
           "", ""}}},
        {"firefox-csv/bitwarden-clients__firefox-simple-password-data.csv",
         {{"example.com", "foo", "bar", "https://example.com", "", ""}}},
        {"keepass-csv/bitwarden-clients__keepassx-testdata.csv",
         {{"Example Entry", "testuser", "password123", "https://example.com", "Some notes", ""},
          {"Another Entry", "anotheruser", "anotherpassword", "https://another.com", "Another set of notes",
           "otpauth://totp/Another?secret=ABCD1234EFGH5678"}}},
    };
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.path);
        expectEntries(importFixture(f.path), f.want);
    }
}

TEST(FixtureImportTest, OnePasswordWindowsExportKeepsTheCardWithoutALogin) {
    QUENVAR_REQUIRE_IMPORT_FIXTURES();
    const ImportResult r = importFixture("1password-csv/bitwarden-clients__onepassword-multiple-items.windows.csv");
    ASSERT_EQ(r.items.size(), 4u);
    // The card is found by the field named after its number column, which also shows that the
    // column was kept.
    auto card = std::find_if(r.items.begin(), r.items.end(),
                             [](const Item& i) { return i.field("2: number").has_value(); });
    // Has to be fatal, since the next line dereferences the iterator.
    ASSERT_NE(card, r.items.end());
    // In this CSV the card comes in as a secure note, not as a credit card item.
    EXPECT_EQ(card->category, ItemCategory::secureNote);
    EXPECT_EQ(r.groups, std::vector<std::string>{"Starter Kit"});
}

}  // namespace
}  // namespace quenvar::Importer
