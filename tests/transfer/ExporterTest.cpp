/*
 * Pins down the CSV and JSON exports as exact text, then reads them back through format detection,
 * the CSV parser and the payload decoder. The exact comparisons fix column order, quoting and key
 * order, and the round trips show that values survive. The last case covers text that is not valid
 * UTF-8.
 */
#include "transfer/Exporter.h"

#include <gtest/gtest.h>

#include "transfer/CsvReader.h"
#include "transfer/Importer.h"
#include "transfer/TransferSamples.h"

namespace quenvar {
namespace {

using testing::sampleItem;

const Uuid kVault = *Uuid::parse("11111111-2222-4333-8444-555555555555");
// The header is unquoted, while the values in the rows below it are quoted, even empty ones.
constexpr std::string_view kHeader = "title,url,username,password,otpauth,notes,tags,category\n";

TEST(ExporterTest, EmptyListIsTheHeaderLineAlone) { EXPECT_EQ(Exporter::csv({}), kHeader); }

TEST(ExporterTest, CsvLineOfEachItem) {
    Item login = sampleItem(kVault, ItemCategory::login, "say \"hi\"");
    login.fields = {Field::make("email", "me@example.com", FieldKind::email),
                    Field::make("pin", "1234", FieldKind::concealed),  // no "password" field: the first concealed one
                    Field::make("code", "JBSWY3DP", FieldKind::totp)};
    // The empty first address is passed over, so the url column holds the second.
    login.urls = {"", "https://a.example"};
    login.notes = "two\nlines";
    login.tags = {"a", "b"};
    Item card = sampleItem(kVault, ItemCategory::creditCard, "Card");
    // With no user name to export, that column stays empty. The concealed number, "4111", lands in
    // the password column.
    card.fields = {Field::make("cardholder name", "A"), Field::make("number", "4111", FieldKind::concealed)};
    Item note = sampleItem(kVault, ItemCategory::secureNote, "");

    EXPECT_EQ(Exporter::csv({login, card, note}),
              std::string(kHeader) +
                  "\"say \"\"hi\"\"\",\"https://a.example\",\"me@example.com\",\"1234\",\"JBSWY3DP\",\"two\nlines\","
                  "\"a;b\",\"login\"\n"
                  "\"Card\",\"\",\"\",\"4111\",\"\",\"\",\"\",\"creditCard\"\n"
                  "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"secureNote\"\n");
}

TEST(ExporterTest, CsvReadsBackAsTheOwnExport) {
    Item item = sampleItem(kVault, ItemCategory::login, "x");
    item.notes = "a\r\nb, \"c\"";
    const std::string csv = Exporter::csv({item});
    EXPECT_EQ(Importer::detect(csv, "export.csv"), ImportSource::quenvarCSV);
    const auto rows = Importer::parseCSV(csv);
    ASSERT_EQ(rows.size(), 2u);
    // Column 5 is the notes, counting from 0.
    EXPECT_EQ(rows[1][5], "a\r\nb, \"c\"");
    // The CR sits one place after the "a", hence the + 1. Finding it there first shows that the
    // header line ends in a bare LF.
    EXPECT_EQ(csv.find("\r\n"), csv.find("a\r\nb") + 1);  // the only CR LF is inside the value
}

TEST(ExporterTest, JsonIsThePrettyPayloadWithSortedKeys) {
    const VaultPayload empty;
    // A payload without items or vaults still writes its settings with their default values.
    EXPECT_EQ(Exporter::json(empty),
              "{\n  \"items\": [],\n  \"settings\": {\n    \"autoLockMinutes\": 10,\n    \"clipboardClearSeconds\": 90,\n"
              "    \"lockOnSleep\": true,\n    \"travelMode\": false,\n    \"vudududuzaOnline\": true\n  },\n"
              "  \"vaults\": []\n}");
    const VaultPayload sample = testing::samplePayload();
    EXPECT_EQ(decodePayload(Exporter::json(sample)), sample);
}

TEST(ExporterTest, TextThatIsNotUtf8NeverBreaksAnExport) {
    VaultPayload p;
    Item item = sampleItem(kVault, ItemCategory::login, "bad \xFF\xFE text");
    // A lead byte with nothing after it, so the text ends in the middle of a character.
    item.notes = "\xC3";
    p.items = {item};
    EXPECT_NO_THROW(Exporter::json(p));
    // The two invalid bytes are replaced one by one, each with U+FFFD (EF BF BD).
    EXPECT_NE(Exporter::json(p).find("bad \xEF\xBF\xBD\xEF\xBF\xBD text"), std::string::npos);
    EXPECT_NO_THROW(Exporter::csv(p.items));
}

}  // namespace
}  // namespace quenvar
