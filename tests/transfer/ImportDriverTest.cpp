/*
 * Checks what load() does around the format readers, given raw bytes, a file name, a target vault
 * and sometimes a source. It covers the size limit, text decoding, the choice of a reader, the
 * tidying of tags and groups, and the bound on how much one import may add. Most samples are short
 * inline strings, so the expected values can be traced by hand. Failures are told apart by the
 * code of ImportError, or by its text where the reported size matters.
 */
#include <sys/mman.h>

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ModelPrinters.h"
#include "text/Base64.h"
#include "transfer/Fixtures.h"
#include "transfer/ImportError.h"
#include "transfer/ImportLimits.h"
#include "transfer/Importer.h"
#include "transfer/Inflate.h"
#include "transfer/KeePassXmlSamples.h"
#include "transfer/ZipBuilder.h"

namespace quenvar::Importer {
namespace {

const Uuid kVault = *Uuid::parse("11111111-2222-4333-8444-555555555555");

// Returns the code of the ImportError that load() throws. If nothing is thrown, the failure is
// recorded here and zip is returned, a code no caller below expects, so the caller's comparison
// fails as well.
ImportError::Code importErrorCode(std::string_view data, std::string_view name,
                                  std::optional<ImportSource> source = std::nullopt) {
    try {
        load(data, name, kVault, source);
    } catch (const ImportError& e) {
        return e.code();
    }
    ADD_FAILURE() << "no ImportError";
    return ImportError::Code::zip;
}

TEST(ImportDriverTest, UnplaceableFileIsAnUnknownFormat) {
    EXPECT_EQ(importErrorCode("just,some\ncolumns,here\n", "x.csv"), ImportError::Code::unknownFormat);
    EXPECT_EQ(importErrorCode("", "empty.csv"), ImportError::Code::unknownFormat);
    EXPECT_EQ(importErrorCode("[1,2]", "list.json"), ImportError::Code::unknownFormat);
}

TEST(ImportDriverTest, FileOverTheLimitIsRefusedBeforeAnythingIsRead) {
    // Zero pages nobody touches: the size alone must decide.
    const std::size_t size = kMaxImportFileBytes + 1;
    // An anonymous mapping takes address space but no memory until a page is touched, so a buffer
    // one byte past the limit costs next to nothing.
    void* pages = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    const std::string_view big(static_cast<const char*>(pages), size);
    EXPECT_EQ(importErrorCode(big, "big.csv", ImportSource::genericCSV), ImportError::Code::tooLarge);
    // Without a source the content would have to be examined to choose a reader, so this call
    // shows that the size is checked ahead of detection too.
    EXPECT_EQ(importErrorCode(big, "big.csv"), ImportError::Code::tooLarge);
    ::munmap(pages, size);
}

TEST(ImportDriverTest, WhatAnImportMayAddPassesBothTheCeilingAndTheRatioBeforeItIsRefused) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    struct Case {
        const char* what;
        std::size_t added, fileBytes;
        bool refused;
    };
    // Refusal needs both bounds to be passed. A file of 1 MiB may add exactly 100 MiB; one byte
    // more is refused. In the last row a plain 64-bit fileBytes * 100 would wrap to SIZE_MAX - 99,
    // just under the amount added, and refuse a file that only doubled.
    const Case kCases[] = {
        {"at the ceiling, however small the file", kMaxImportAddedBytes, 1, false},
        {"past the ceiling from a small file", kMaxImportAddedBytes + 1, 1024, true},
        {"past the ceiling within the ratio", 100 * kMiB, kMiB, false},
        {"past the ceiling and the ratio", 100 * kMiB + 1, kMiB, true},
        {"a ratio past the size type does not wrap", SIZE_MAX, SIZE_MAX / 2, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        if (c.refused) {
            EXPECT_THROW(requireProportionate(c.added, c.fileBytes), ImportError);
        } else {
            EXPECT_NO_THROW(requireProportionate(c.added, c.fileBytes));
        }
    }
}

TEST(ImportDriverTest, CompressedKeePassBinaryThatWouldMakeAHugeVaultIsRefused) {
    // The readers of uncompressed text cannot grow past the ratio; a compressed binary can.
    namespace kdbx = ::quenvar::testing::kdbx;
    const std::string binary =
        text::base64Encode(::quenvar::testing::gzipBytes(std::string(std::size_t{65} << 20, 'x')));
    const std::string xml =
        kdbx::document(kdbx::group("Root", kdbx::titled("Doc", kdbx::attachment("big.txt", "0"))),
                       "<Binaries><Binary ID=\"0\" Compressed=\"True\">" + binary + "</Binary></Binaries>");
    // Guards the sample itself: the repeated letter has to shrink far enough that the unpacked
    // size is out of proportion to the file.
    ASSERT_LT(xml.size(), std::size_t{1} << 20);
    try {
        load(xml, "db.xml", kVault);
        ADD_FAILURE() << "imported";
    } catch (const ImportError& e) {
        // The decoded bytes are counted, in units of 2^20: 65 << 20 gives 65, while their base64
        // form would come to about 87.
        EXPECT_THAT(e.what(), ::testing::HasSubstr("it would add 65 MB of attachments and text"));
    }
}

TEST(ImportDriverTest, ByteOrderMarkIsDroppedBeforeTheReader) {
    const std::string csv = "\xEF\xBB\xBFname,url,username,password,note\nSite,https://s.example,me,pw,n\n";
    const ImportResult given = load(csv, "x.csv", kVault, ImportSource::chromeCSV);
    ASSERT_EQ(given.items.size(), 1u);
    EXPECT_EQ(given.items[0].title, "Site");  // "name" was recognised as the title column
    EXPECT_EQ(given.source, ImportSource::chromeCSV);
    // Detection sees the mark as part of the first column name: not Chrome, yet read the same.
    const ImportResult detected = load(csv, "x.csv", kVault);
    EXPECT_EQ(detected.source, ImportSource::genericCSV);
    EXPECT_EQ(detected.items[0].title, "Site");
}

TEST(ImportDriverTest, GivenSourceWinsOverTheContent) {
    const std::string chrome = "name,url,username,password,note\nSite,https://s.example,me,pw,n\n";
    EXPECT_EQ(load(chrome, "c.csv", kVault).source, ImportSource::chromeCSV);
    EXPECT_EQ(load(chrome, "c.csv", kVault, ImportSource::genericCSV).source, ImportSource::genericCSV);
}

TEST(ImportDriverTest, EveryItemCarriesTheTargetVault) {
    const ImportResult r = load("title,password\na,1\nb,2\n", "g.csv", kVault);
    ASSERT_EQ(r.items.size(), 2u);
    for (const Item& item : r.items) EXPECT_EQ(item.vaultId, kVault);
    EXPECT_NE(r.items[0].id, r.items[1].id);
}

TEST(ImportDriverTest, TagsAndGroupsLoseEmptiesAndRepeats) {
    // The first row's cell splits at commas and the semicolon into "Work", "", "Work" and "work".
    // The blank and the exact repeat go, but "work" stays because case counts. Groups gather over
    // all rows, so the third row adds nothing new.
    const ImportResult r =
        load("title,password,tags\na,1,\"Work,,Work;work\"\nb,2,B\nc,3,Work\n", "g.csv", kVault);
    ASSERT_EQ(r.items.size(), 3u);
    EXPECT_EQ(r.items[0].tags, (std::vector<std::string>{"Work", "work"}));
    EXPECT_EQ(r.groups, (std::vector<std::string>{"Work", "work", "B"}));
}

TEST(ImportDriverTest, TextInEncodingsOtherThanUtf8) {
    // Latin-1: "é" is the byte E9, which is not UTF-8.
    const ImportResult latin1 = load("title,password\nCaf\xE9,pw\n", "l.csv", kVault);
    ASSERT_EQ(latin1.items.size(), 1u);
    EXPECT_EQ(latin1.items[0].title, "Caf\xC3\xA9");

    // Windows-1252: the euro sign, curly quotes and dashes Windows tools write at 0x80-0x9F.
    const ImportResult cp1252 =
        load(::quenvar::testing::dataFile("windows1252_euro_quotes_dash.csv"), "shop.csv", kVault);
    ASSERT_EQ(cp1252.items.size(), 1u);
    EXPECT_EQ(cp1252.items[0].password(), "pw\u20AC\u201Cx\u201D\u2013");
    EXPECT_EQ(cp1252.items[0].notes, "\u201CQuoted\u201D \u2013 costs 5\u20AC");

    // Widens ASCII to UTF-16 little-endian by putting a zero high byte after each character: "t"
    // becomes 74 00. Only ASCII input gives valid text this way.
    auto utf16le = [](std::string_view ascii, bool bom) {
        std::string out = bom ? "\xFF\xFE" : "";
        for (char c : ascii) {
            out.push_back(c);
            out.push_back('\0');
        }
        return out;
    };
    for (bool bom : {true, false}) {
        SCOPED_TRACE(bom ? "with a byte-order mark" : "by its NUL bytes");
        const ImportResult r = load(utf16le("title,password\nSite,pw\n", bom), "u.csv", kVault);
        ASSERT_EQ(r.items.size(), 1u);
        EXPECT_EQ(r.items[0].title, "Site");
        EXPECT_EQ(r.source, ImportSource::genericCSV);
    }
}

}  // namespace
}  // namespace quenvar::Importer
