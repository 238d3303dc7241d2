// A vault exported and imported again gives the same items: the CSV export keeps its eight
// columns, the JSON export everything but the ids and the vault.

#include <gtest/gtest.h>

#include "support/ModelPrinters.h"
#include "transfer/Exporter.h"
#include "transfer/Importer.h"
#include "transfer/TransferSamples.h"

namespace quenvar {
namespace {

const Uuid kTarget = *Uuid::parse("11111111-2222-4333-8444-555555555555");

struct Columns {
    std::string title, url, user, password, totp, notes;
    std::vector<std::string> tags;
    ItemCategory category;
    friend bool operator==(const Columns&, const Columns&) = default;
};

Columns columns(const Item& i) {
    return {i.title, i.primaryURL().value_or(""), i.username().value_or(""), i.password().value_or(""),
            i.totpSecret().value_or(""), i.notes, i.tags, i.category};
}

TEST(RoundTripTest, CsvExportReadsBackAsTheSameItems) {
    const VaultPayload p = testing::samplePayload();
    const ImportResult r = Importer::load(Exporter::csv(p.items), "export.csv", kTarget);
    EXPECT_EQ(r.source, ImportSource::quenvarCSV);
    ASSERT_EQ(r.items.size(), p.items.size());
    for (std::size_t i = 0; i < p.items.size(); ++i) {
        SCOPED_TRACE(p.items[i].title);
        EXPECT_EQ(columns(r.items[i]), columns(p.items[i]));
        EXPECT_EQ(r.items[i].vaultId, kTarget);
    }
    EXPECT_TRUE(r.warnings.empty());
}

TEST(RoundTripTest, JsonExportReadsBackLosslessly) {
    VaultPayload p = testing::samplePayload();
    p.vaults.resize(1);  // one vault: no vault names are added as tags
    for (Item& item : p.items) item.vaultId = p.vaults[0].id;
    const ImportResult r = Importer::load(Exporter::json(p), "export.json", kTarget);
    EXPECT_EQ(r.source, ImportSource::quenvarJSON);
    std::vector<Item> want;
    for (const Item& item : p.items) {
        if (item.trashedAt) continue;
        want.push_back(item);
    }
    ASSERT_EQ(r.items.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        want[i].id = r.items[i].id;
        want[i].vaultId = kTarget;
        EXPECT_EQ(r.items[i], want[i]);
    }
}

}  // namespace
}  // namespace quenvar
