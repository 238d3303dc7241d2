/*
 * Exports a sample payload with Exporter::json and reads it back with quenvarJSON, so most
 * expectations come from the sample itself. The tests change a payload before exporting it, to
 * reach cases such as an unknown vault or a repeated vault id. Calls to quenvarJSON show what the
 * reader does alone, and calls to load show what the driver adds afterwards, such as dropping a
 * tag that occurs twice.
 */
#include <gtest/gtest.h>

#include "json/Json.h"
#include "support/ModelPrinters.h"
#include "transfer/Exporter.h"
#include "transfer/ImportError.h"
#include "transfer/Importer.h"
#include "transfer/Readers.h"
#include "transfer/TransferSamples.h"

namespace quenvar::Importer {
namespace {

// A fixed id, so that the expected items can be given the same vault as the imported ones.
const Uuid kTarget = *Uuid::parse("11111111-2222-4333-8444-555555555555");

TEST(OwnJsonImporterTest, ItemsKeepEverythingButIdAndVaultAndGainTheirVaultsName) {
    const VaultPayload p = testing::samplePayload();
    const ImportResult r = quenvarJSON(Exporter::json(p), kTarget);
    EXPECT_EQ(r.source, ImportSource::quenvarJSON);
    EXPECT_EQ(r.groups, (std::vector<std::string>{"Personal", "Work"}));
    EXPECT_TRUE(r.warnings.empty());
    ASSERT_EQ(r.items.size(), 4u);  // the trashed one stays behind
    // Positions in the sample of the items that should arrive. Index 3 is the trashed one, so
    // imported item 3 is sample item 4, the one that belongs to "Work".
    const std::vector<std::size_t> from = {0, 1, 2, 4};
    for (std::size_t i = 0; i < r.items.size(); ++i) {
        Item want = p.items[from[i]];
        SCOPED_TRACE(want.title);
        // Has to come before the next line, which copies the new id into the expected item. After
        // that the two ids are equal and a kept id could no longer be noticed.
        EXPECT_NE(r.items[i].id, want.id);
        want.id = r.items[i].id;
        want.vaultId = kTarget;
        want.tags.push_back(i == 3 ? "Work" : "Personal");
        EXPECT_EQ(r.items[i], want);  // field ids, dates, history, flags: all as in the file
    }
}

TEST(OwnJsonImporterTest, VaultNameCopiesCountAgainstTheBudget) {
    // Three items of "Personal" and one of "Work": 28 bytes of copies.
    const std::string bytes = Exporter::json(testing::samplePayload());
    // "Personal" has 8 bytes and "Work" has 4, so 3 * 8 + 4 = 28. A budget of exactly 28 is enough
    // and 27 is not. The file's own length does not count here, as it is far more than 28 bytes.
    EXPECT_EQ(quenvarJSON(bytes, kTarget, UnpackBudget(4096, 28)).items.size(), 4u);
    try {
        quenvarJSON(bytes, kTarget, UnpackBudget(4096, 27));
        ADD_FAILURE() << "imported";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.code(), ImportError::Code::tooLarge);
        EXPECT_STREQ(e.what(),
                     "That file is too large to import: its vault names, repeated for every item, pass 512 MB.");
    }
}

TEST(OwnJsonImporterTest, OneVaultAddsNoTagsOrGroupsAndDriverDropsARepeatedTag) {
    VaultPayload p = testing::samplePayload();
    // Items of the removed vault now refer to an id that is not listed. With only one vault left,
    // neither tags nor groups are made from its name.
    p.vaults.resize(1);
    const ImportResult r = quenvarJSON(Exporter::json(p), kTarget);
    EXPECT_TRUE(r.groups.empty());
    EXPECT_EQ(r.items[0].tags, (std::vector<std::string>{"mail", "personal"}));

    VaultPayload two = testing::samplePayload();
    // The reader adds the vault's name without looking for it among the tags, so this item would
    // carry "Work" twice. The driver's tidying leaves one.
    two.items[2].vaultId = two.vaults[1].id;  // the note already has the tag "Work"
    const ImportResult tidied = load(Exporter::json(two), "export.json", kTarget);
    EXPECT_EQ(tidied.items[2].tags, std::vector<std::string>{"Work"});
}

TEST(OwnJsonImporterTest, UnknownVaultRepeatedVaultIdAndOnlyTrashedItems) {
    VaultPayload p = testing::samplePayload();
    // An item whose vault is not listed is still imported, just without a vault tag.
    p.items[0].vaultId = Uuid::random();
    p.vaults.push_back(Vault{p.vaults[1].id, "Work again", "x", false});
    ImportResult r = quenvarJSON(Exporter::json(p), kTarget);
    EXPECT_EQ(r.items[0].tags, (std::vector<std::string>{"mail", "personal"}));
    EXPECT_EQ(r.items[3].tags.back(), "Work");  // the first vault listed with the id names it
    // Groups are taken from the list of vaults and not from the items, so the repeated vault
    // counts too. They also remain when every item is trashed, as the second half shows.
    EXPECT_EQ(r.groups.size(), 3u);

    for (Item& item : p.items) item.trashedAt = testing::sampleTime("2025-01-01T00:00:00Z");
    r = quenvarJSON(Exporter::json(p), kTarget);
    EXPECT_TRUE(r.items.empty());
    EXPECT_EQ(r.groups.size(), 3u);
}

TEST(OwnJsonImporterTest, TwoImportsGiveTwoCopies) {
    const std::string bytes = Exporter::json(testing::samplePayload());
    const ImportResult a = quenvarJSON(bytes, kTarget), b = quenvarJSON(bytes, kTarget);
    EXPECT_NE(a.items[0].id, b.items[0].id);
    // Only the item ids are new. Field ids come from the file, so they are the same in both copies
    // and do not tell fields of different items apart.
    EXPECT_EQ(a.items[0].fields[0].id, b.items[0].fields[0].id);
}

// In turn: a file of another shape, a payload without vaults, an item that has nothing but a
// vaultId, text that is no JSON, and empty input. All must fail as a JsonError, and the driver
// must let that error through unchanged.
TEST(OwnJsonImporterTest, WhatIsNotAPayloadFailsWithTheDecodersError) {
    const char* kCases[] = {
        R"({"data":{"ct":"x","iv":"y"},"format":"quenvar/1","name":"V","vaultId":"x"})",  // a vault file
        R"({"items":[],"settings":{}})",
        R"({"items":[{"vaultId":"11111111-2222-4333-8444-555555555555"}],"settings":{},"vaults":[]})",
        "not json",
        "",
    };
    for (const char* text : kCases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(quenvarJSON(text, kTarget), json::JsonError);
    }
    EXPECT_THROW(load(kCases[0], "vault.json", kTarget), json::JsonError);
}

}  // namespace
}  // namespace quenvar::Importer
