/*
 * Builds small archives in memory and checks what MiniZip accepts, lists and unpacks. ZipMember
 * and ZipLayout can declare sizes, offsets and counts that differ from the real data, and buildZip
 * turns them into bytes. Faults of the directory surface when a MiniZip is constructed, as an
 * ImportError; faults of a single member surface later, when file() returns no value. An
 * UnpackBudget limits each member and the sum of all reads, so the order of reads matters in the
 * budget tests. Here testing means quenvar::testing, while ::testing is GoogleTest.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "transfer/Fixtures.h"
#include "transfer/ImportError.h"
#include "transfer/MiniZip.h"
#include "transfer/ZipBuilder.h"

namespace quenvar {
namespace {

using testing::buildZip;
using testing::deflateRaw;
using ::testing::ElementsAre;
using ::testing::Field;
using testing::ZipLayout;
using testing::ZipMember;

/// The message of the ImportError that opening `bytes` throws; "" when it opens.
std::string openError(const std::string& bytes) {
    // Just ImportError is caught; another exception type escapes and fails the test. The code is
    // checked with EXPECT, so the message is still returned for comparison when the code is wrong.
    try {
        MiniZip zip(bytes);
    } catch (const Importer::ImportError& e) {
        EXPECT_EQ(e.code(), Importer::ImportError::Code::zip);
        return e.what();
    }
    return "";
}

TEST(MiniZipTest, DirectoryFaultsAreRefusedWithTheirTexts) {
    const std::string twoMembers = buildZip({ZipMember("a", "1"), ZipMember("b", "2")});
    // The last directory record claims a 65535-byte name.
    std::string nameRunsPastEnd = twoMembers;
    // "PK\1\2" starts a central directory record, so the last hit is the record of "b". The end
    // record has a different signature and is not found here.
    const std::size_t lastRecord = nameRunsPastEnd.rfind("PK\x01\x02");
    // Bytes 28 and 29 of a directory record hold the name length, low byte first. Setting both to
    // FF gives 65535, far more than the bytes that follow.
    nameRunsPastEnd[lastRecord + 28] = '\xFF';
    nameRunsPastEnd[lastRecord + 29] = '\xFF';
    struct Case {
        std::string name;
        std::string bytes;
        std::string want;
    };
    // The texts fall into three stages: fewer than 23 bytes is too small, no usable end record is
    // not a zip file, and an end record whose directory cannot be walked is a bad central
    // directory. Cutting 10 bytes leaves 12 of the 22-byte end record, so that case fails at the
    // second stage. Offset 0 holds a local header, whose signature is not that of a directory
    // record.
    const Case kCases[] = {
        {"empty end record alone (22 bytes)", testing::endRecord(0, 0, 0), "Could not open archive: too small"},
        {"nothing at all", "", "Could not open archive: too small"},
        {"100 bytes without a signature", std::string(100, 'x'), "Could not open archive: not a zip file"},
        {"end record claims 3 records, directory holds 2",
         buildZip({ZipMember("a", "1"), ZipMember("b", "2")}, ZipLayout().count(3)),
         "Could not open archive: bad central directory"},
        {"directory offset past the end", buildZip({ZipMember("a", "1")}, ZipLayout().directoryAt(0xFFFFFFF0)),
         "Could not open archive: bad central directory"},
        {"directory offset at a local header", buildZip({ZipMember("a", "1")}, ZipLayout().directoryAt(0)),
         "Could not open archive: bad central directory"},
        {"a name that runs past the end", nameRunsPastEnd, "Could not open archive: bad central directory"},
        {"an archive cut short", twoMembers.substr(0, twoMembers.size() - 10),
         "Could not open archive: not a zip file"},
        {"a signature further back than the comment allows", testing::endRecord(0, 0, 0) + std::string(65536 + 1, 'c'),
         "Could not open archive: not a zip file"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openError(c.bytes), c.want);
    }
}

TEST(MiniZipTest, SmallestArchivesAndCommentsOpen) {
    // One leading byte makes the empty end record the smallest accepted archive.
    EXPECT_TRUE(MiniZip("x" + testing::endRecord(0, 0, 0)).entries().empty());
    // A count of 0 gives no entries whatever the directory offset says.
    EXPECT_TRUE(MiniZip(testing::endRecord(0, 0, 0xFFFFFFFF) + "x").entries().empty());
    // The largest comment still leaves the record inside the search window.
    MiniZip longComment(buildZip({ZipMember("a", "hello")}, ZipLayout().withComment(std::string(65535, 'c'))));
    // 65535 is the most that the two-byte comment length can express, so a narrower search from
    // the end would miss this record.
    EXPECT_EQ(longComment.file("a"), "hello");
}

TEST(MiniZipTest, FakeEndRecordInsideTheCommentDoesNotHideTheRealOne) {
    // A comment that itself holds an end-record signature (claiming no entries) lies after the real
    // record; the real one is the record whose comment reaches exactly to the end of the archive.
    const std::string fake = testing::endRecord(0, 0, 0);
    // The fake record is followed by the five bytes of " tail". A search from the end that took
    // the first signature it met would stop there and report an archive without entries.
    MiniZip zip(buildZip({ZipMember("export.data", "{}")}, ZipLayout().withComment("note " + fake + " tail")));
    ASSERT_EQ(zip.entries().size(), 1u);
    EXPECT_EQ(zip.file("export.data"), "{}");
}

TEST(MiniZipTest, EntriesComeFromTheCentralDirectory) {
    // 5000 equal letters deflate to well under 100 bytes, so a mix-up of compressed and unpacked
    // size cannot go unnoticed below.
    const std::string text = std::string(5000, 'a') + "tail";
    MiniZip zip(buildZip({ZipMember("stored.txt", "plain", 0), ZipMember("deflated.txt", text, 8)}));
    ASSERT_EQ(zip.entries().size(), 2u);
    EXPECT_EQ(zip.entries()[0].name, "stored.txt");
    EXPECT_EQ(zip.entries()[0].method, 0);
    EXPECT_EQ(zip.entries()[0].csize, 5);
    EXPECT_EQ(zip.entries()[0].usize, 5);
    EXPECT_EQ(zip.entries()[1].method, 8);
    EXPECT_EQ(zip.entries()[1].usize, static_cast<std::int64_t>(text.size()));
    EXPECT_LT(zip.entries()[1].csize, 100);
    // The offset points at the member's local header, counted from the start of the archive. The
    // first member lies before it, with its 30-byte header, the 10 letters of "stored.txt" and the
    // 5 bytes of "plain" in the sum, which comes to 49.
    EXPECT_EQ(zip.entries()[1].offset, 30 + 10 + 4 + 5);
}

TEST(MiniZipTest, MemberReads) {
    const std::string big = std::string(10 << 20, '\0');  // 10 MiB of zeros: about 10 KiB deflated
    const std::string bigDeflated = deflateRaw(big);
    struct Case {
        std::string name;
        ZipMember member;
        // No value means the read was refused, whereas "" is a successful read of an empty member;
        // the two must not be confused.
        std::optional<std::string> want;
    };
    // A stored member comes back as its data, whatever unpacked size it declares. A deflated one
    // must decode to exactly the declared size: the ten digits are refused when declared as 4 and
    // also as 11. A deflated member with no data at all is accepted when it declares 0, although
    // that is not a complete DEFLATE stream. In "\xFF\xFF\xFF" the first bits select the reserved
    // block type, so decoding fails at once.
    const Case kCases[] = {
        {"stored", ZipMember("m", "stored bytes", 0), "stored bytes"},
        {"deflated", ZipMember("m", "deflated bytes, deflated bytes", 8), "deflated bytes, deflated bytes"},
        {"stored with a data descriptor", ZipMember("m", "dd", 0).descriptor(), "dd"},
        {"deflated with a data descriptor", ZipMember("m", "descriptor follows", 8).descriptor(), "descriptor follows"},
        {"stored whose declared size differs is returned as stored", ZipMember("m", "abc", 0).usize(99), "abc"},
        {"empty deflated member", ZipMember("m", "", 8), ""},
        {"empty deflated member without any data", ZipMember("m", "", 8).raw(""), ""},
        {"deflated, declared smaller than it decodes", ZipMember("m", "0123456789", 8).usize(4), std::nullopt},
        {"deflated, declared larger than it decodes", ZipMember("m", "0123456789", 8).usize(11), std::nullopt},
        {"deflated, declared 0 but holds data", ZipMember("m", "x", 8).usize(0), std::nullopt},
        {"bomb: 10 MiB behind a declared kilobyte", ZipMember("m", "", 8).usize(1024).raw(bigDeflated), std::nullopt},
        {"bomb: a declared 4 GiB is refused before it is allocated",
         ZipMember("m", "", 8).usize(0xFFFFFFFF).raw(bigDeflated), std::nullopt},
        {"truncated DEFLATE stream", ZipMember("m", "x", 8).usize(10).raw(deflateRaw("0123456789").substr(0, 3)),
         std::nullopt},
        {"not a DEFLATE stream", ZipMember("m", "x", 8).usize(5).raw("\xFF\xFF\xFF"), std::nullopt},
        {"unknown method 12", ZipMember("m", "bzip2?", 12), std::nullopt},
        {"local header past the end", ZipMember("m", "x", 0).offset(0xFFFFFF00), std::nullopt},
        {"data past the end", ZipMember("m", "x", 0).csize(0xFFFFFFF0), std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own archive and so a full budget. Opening must succeed even for
        // members with wrong offsets or sizes, since those are noticed when the member is read.
        MiniZip zip(buildZip({c.member}));
        EXPECT_EQ(zip.file("m"), c.want);
    }
}

TEST(MiniZipTest, BombOfTheDeclaredSizeIsRefusedByTheMemberCap) {
    const std::string zeros(2 << 20, '\0');
    const std::string archive = buildZip({ZipMember("m", zeros, 8)});
    // The first number is the limit for one member, the second the total for the archive. Here the
    // declared size of 2 MiB is honest, so it is the 1 MiB limit that refuses it. The next line
    // shows that a member exactly as large as the limit is allowed.
    EXPECT_FALSE(MiniZip(archive, Importer::UnpackBudget(1 << 20, 8 << 20)).file("m"));
    EXPECT_EQ(MiniZip(archive, Importer::UnpackBudget(2 << 20, 8 << 20)).file("m"), zeros);
}

TEST(MiniZipTest, TotalUnpackedPerArchiveIsCapped) {
    // Every read counts, also of the same member again (many references to one bomb).
    const std::string kilobyte(1000, 'k');
    // The two reads use 2000 of the 2500 bytes, one from a stored member, so stored data counts as
    // well. The third read needs 1000 with 500 left and is refused, although the same member was
    // readable before.
    MiniZip zip(buildZip({ZipMember("a", kilobyte), ZipMember("b", kilobyte, 0)}), Importer::UnpackBudget(1000, 2500));
    EXPECT_EQ(zip.file("a"), kilobyte);
    EXPECT_EQ(zip.file("b"), kilobyte);
    EXPECT_FALSE(zip.file("a"));
}

TEST(MiniZipTest, FailedReadsCountAgainstTheTotal) {
    // A member that claims more than it holds is allocated and decoded at its claimed size on every
    // attempt; many references to it must not repeat that past the budget.
    MiniZip zip(buildZip({ZipMember("liar", "0123456789", 8).usize(1000), ZipMember("ok", "fits", 0)}),
                Importer::UnpackBudget(1000, 2003));
    // Each failed attempt costs the claimed 1000 bytes, not the ten really held: 2003 - 1000 -
    // 1000 leaves 3. The four bytes of "fits" no longer go in; if failures were free, that last
    // read would succeed.
    EXPECT_FALSE(zip.file("liar"));
    EXPECT_FALSE(zip.file("liar"));
    EXPECT_FALSE(zip.file("ok"));  // three bytes left
}

TEST(MiniZipTest, LookupsTakeTheFirstMatchInDirectoryOrder) {
    MiniZip zip(buildZip({ZipMember("export.data", "first"), ZipMember("export.data", "second"),
                          ZipMember("files/abc__x.png", "png", 0), ZipMember("files/abd__y.png", "other", 0)}));
    EXPECT_EQ(zip.file("export.data"), "first");
    // The prefix fits both pictures, and the one listed first is returned. A caller that needs a
    // certain member has to pass a predicate narrow enough, as the next line does.
    EXPECT_EQ(zip.file([](std::string_view n) { return n.starts_with("files/ab"); }), "png");
    EXPECT_EQ(zip.file([](std::string_view n) { return n.starts_with("files/abd"); }), "other");
    EXPECT_FALSE(zip.file([](std::string_view) { return false; }));
    EXPECT_FALSE(zip.file("missing"));
    EXPECT_TRUE(zip.contains("export.data"));
    // contains compares whole names; a prefix of an existing name is not enough.
    EXPECT_FALSE(zip.contains("export"));

    // An unreadable first match hides a readable later one.
    MiniZip broken(buildZip({ZipMember("m", "x", 12), ZipMember("m", "y")}));
    // The first "m" uses an unsupported method. The lookup settles on it and does not try the
    // second one, which would be readable.
    EXPECT_FALSE(broken.file("m"));
}

TEST(MiniZipTest, NamesAreUnicodeText) {
    MiniZip zip(buildZip({ZipMember("caf\x65\xCC\x81.txt", "decomposed"),  // e + combining acute
                          ZipMember("bad\xFF.txt", "invalid")}));
    // The archive spells the letter as e plus U+0301 and the lookup as the single U+00E9. They are
    // equal as Unicode text but not byte by byte, so a plain byte comparison would miss the
    // member.
    EXPECT_EQ(zip.file("caf\xC3\xA9.txt"), "decomposed");  // precomposed é
    // FF cannot occur in UTF-8, so it is replaced by U+FFFD (EF BF BD). The name therefore matches
    // neither the Latin-1 reading nor the name with the byte left out.
    EXPECT_EQ(zip.entries()[1].name, "bad\xEF\xBF\xBD.txt");
    EXPECT_FALSE(zip.file("bad\xC3\xBF.txt"));  // the byte read as Latin-1
    EXPECT_FALSE(zip.file("bad.txt"));
}

TEST(MiniZipTest, RealOnePasswordArchiveMixesStoredAndDeflatedMembers) {
    const auto bytes = testing::importFixture("1pux/keepassxc__1PasswordExport.1pux");
    if (!bytes) GTEST_SKIP() << "import fixtures not found";
    MiniZip zip(*bytes);
    // ElementsAre demands exactly these entries in this order, including the entry for the folder
    // itself.
    EXPECT_THAT(zip.entries(),
                ElementsAre(Field(&MiniZip::Entry::name, "files/oakiw7lqbp53fgqrxrk63su2gu__keepassxc.png"),
                            Field(&MiniZip::Entry::name, "files/hi4lmi4h6jgl5hhubjhcovrhiu.png"),
                            Field(&MiniZip::Entry::name, "export.attributes"),
                            Field(&MiniZip::Entry::name, "export.data"), Field(&MiniZip::Entry::name, "files/")));
    const auto data = zip.file("export.data");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->size(), 53492u);
    EXPECT_EQ(data->front(), '{');
    // The member name goes on after the identifier with "__" and a file name, so it is looked up
    // by its beginning.
    const auto png = zip.file([](std::string_view n) { return n.starts_with("files/oakiw7lqbp53fgqrxrk63su2gu"); });
    ASSERT_TRUE(png);
    EXPECT_EQ(png->size(), 18422u);
    // A PNG file starts with a non-text byte followed by the letters PNG, hence the comparison
    // from index 1.
    EXPECT_EQ(png->substr(1, 3), "PNG");
    // A folder entry reads as an empty member, not as a failed read.
    EXPECT_EQ(zip.file("files/"), "");
}

}  // namespace
}  // namespace quenvar
