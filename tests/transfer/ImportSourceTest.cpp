/*
 * Checks the fixed facts about import sources, namely their order, raw values, titles and whether
 * they are read as text, and then the wording of import errors. Raw values are tested in both
 * directions, from source to text and back.
 */
#include "transfer/ImportSource.h"

#include <string>

#include <gtest/gtest.h>

#include "transfer/ImportError.h"

namespace quenvar {
namespace {

using Importer::ImportError;

// The count and both ends pin the list, so adding or moving a source at either end means updating
// this test. The round trip also catches two sources sharing one raw value, since the lookup could
// return only one of them.
TEST(ImportSourceTest, NineteenSourcesInDeclarationOrderEachFoundByItsExactRawValue) {
    const auto all = allImportSources();
    ASSERT_EQ(all.size(), 19u);
    EXPECT_EQ(all.front(), ImportSource::onePassword1PUX);
    EXPECT_EQ(all.back(), ImportSource::genericCSV);
    for (ImportSource s : all) {
        SCOPED_TRACE(rawValue(s));
        EXPECT_EQ(importSourceFromRaw(rawValue(s)), s);
    }
    EXPECT_EQ(importSourceFromRaw("quenvarCSV"), ImportSource::quenvarCSV);
    // No near match is accepted: a different first letter, a shortened value and a leading blank
    // all find nothing.
    EXPECT_EQ(importSourceFromRaw("QuenvarCSV"), std::nullopt);
    EXPECT_EQ(importSourceFromRaw("generic"), std::nullopt);
    EXPECT_EQ(importSourceFromRaw(" genericCSV"), std::nullopt);
}

TEST(ImportSourceTest, TitlesAndInputKinds) {
    EXPECT_EQ(title(ImportSource::keePassCSV), "KeePass / KeePassXC (CSV)");
    EXPECT_EQ(title(ImportSource::applePasswordsCSV), "Apple Passwords / Safari / iCloud Keychain");
    EXPECT_EQ(title(ImportSource::onePassword1PUX), "1Password (.1pux)");
    EXPECT_EQ(title(ImportSource::quenvarJSON), "Quenvar (JSON)");
    // The archive, JSON and XML sources do not count as text; the CSV ones sampled below do.
    for (ImportSource s : {ImportSource::onePassword1PUX, ImportSource::bitwardenJSON, ImportSource::keePassXML,
                           ImportSource::enpassJSON, ImportSource::quenvarJSON}) {
        EXPECT_FALSE(readsText(s)) << rawValue(s);
    }
    EXPECT_TRUE(readsText(ImportSource::lastPassCSV));
    EXPECT_TRUE(readsText(ImportSource::genericCSV));
}

// The full sentences are compared, so any rewording has to be made here too. The tooLarge message
// adds its own full stop, so its detail is passed without one, while zip appends the detail as it
// is and keeps the colon even when that is empty.
TEST(ImportErrorTest, MessagesAreTheUsersWords) {
    EXPECT_STREQ(ImportError::zip("too small").what(), "Could not open archive: too small");
    EXPECT_STREQ(ImportError::zip("").what(), "Could not open archive: ");
    EXPECT_EQ(ImportError::zip("x").detail(), "x");
    EXPECT_STREQ(ImportError::unreadable().what(), "That file could not be read as text.");
    EXPECT_STREQ(ImportError::unknownFormat().what(),
                 "This doesn't look like an export from a password manager or browser. Expected a CSV, JSON, XML "
                 "or .1pux file.");
    EXPECT_EQ(ImportError::unknownFormat().code(), ImportError::Code::unknownFormat);
    EXPECT_STREQ(ImportError::tooLarge("it is larger than 256 MB").what(),
                 "That file is too large to import: it is larger than 256 MB.");
}

}  // namespace
}  // namespace quenvar
