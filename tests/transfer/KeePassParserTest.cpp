/*
 * Checks what KeePassParser collects when readXml feeds it a document: entries with their group
 * names, strings, tags and attachments, plus a count of the attachments it skipped. The parse
 * helper returns parser and outcome together, because the entries stay in the parser while the
 * verdict on the XML is in the outcome. Malformed XML comes back as an outcome, whereas a passed
 * limit leaves as an ImportError. The last two tests give readXml small delegates of their own to
 * pin down encodings and exceptions.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "text/Base64.h"
#include "transfer/ImportError.h"
#include "transfer/ImportLimits.h"
#include "transfer/KeePassParser.h"
#include "transfer/KeePassXmlSamples.h"
#include "transfer/XmlReader.h"
#include "transfer/ZipBuilder.h"

namespace quenvar::Importer {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;
using namespace testing::kdbx;

// entries() gives a reference into the parser held here, so the Parsed object must outlive any use
// of it.
struct Parsed {
    KeePassParser parser;
    XmlOutcome outcome;

    const std::vector<KeePassParser::Entry>& entries() const { return parser.entries(); }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        // An entry without a Title string yields an empty title instead of being left out, so the
        // list matches entries() by index.
        for (const auto& e : parser.entries()) out.push_back(e.string("Title") ? *e.string("Title") : "");
        return out;
    }
};

// The first budget limits the decoded attachments, the second the group names copied into the
// entries. The reader fills the parser inside the result, so whatever was gathered before a fault
// is kept.
Parsed parse(const std::string& xml, UnpackBudget budget = UnpackBudget(), UnpackBudget groupCopies = UnpackBudget()) {
    Parsed p{KeePassParser(budget, groupCopies), {}};
    p.outcome = readXml(xml, p.parser);
    return p;
}

TEST(KeePassParserTest, EntriesCarryTheNamesOfTheirGroups) {
    // A group without a name adds no path element: the third entry gets {"Database"}, not
    // {"Database", ""}. It also shows that "Email" is dropped from the path once that group has
    // closed.
    const auto p = parse(document(group(
        "Database", titled("top") + group("Email", titled("mail")) + "<Group>" + titled("unnamed") + "</Group>")));
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.detail;
    ASSERT_EQ(p.entries().size(), 3u);
    EXPECT_THAT(p.entries()[0].group, ElementsAre("Database"));
    EXPECT_THAT(p.entries()[1].group, ElementsAre("Database", "Email"));
    EXPECT_THAT(p.entries()[2].group, ElementsAre("Database"));
}

TEST(KeePassParserTest, RecycleBinIsSkippedByNameOrByTheUuidMetaNames) {
    struct Case {
        std::string name;
        std::string xml;
        std::vector<std::string> want;
    };
    const std::string binUuid = "6w7wZdhAp0qVlXjkemuCYw==";
    // The name must match exactly; another case or a leading blank makes an ordinary group. In the
    // last case the inner bin closes while the outer one is still open, so skipping that stopped
    // at the first closing bin would let "outer" through.
    const Case kCases[] = {
        {"named Recycle Bin, nested groups included",
         document(group("Root", titled("before") +
                                    group("Recycle Bin", titled("deleted") + group("Inner", titled("deeper"))) +
                                    group("After", titled("after")))),
         {"before", "after"}},
        {"other spellings are ordinary groups",
         document(group("Root", group("recycle bin", titled("lower")) + group(" Recycle Bin", titled("blank")))),
         {"lower", "blank"}},
        {"the group Meta names, whatever it is called",
         document(group("Root", group("Papierkorb", titled("gelöscht"), binUuid) + titled("kept")),
                  "<RecycleBinUUID>" + binUuid + "</RecycleBinUUID>"),
         {"kept"}},
        {"the all-zero UUID names no recycle bin",
         document(group("Root", group("Zero", titled("kept"), "AAAAAAAAAAAAAAAAAAAAAA==")),
                  "<RecycleBinUUID>AAAAAAAAAAAAAAAAAAAAAA==</RecycleBinUUID>"),
         {"kept"}},
        {"a group named Recycle Bin inside the bin does not end it early",
         document(group("Recycle Bin", group("Recycle Bin", titled("inner")) + titled("outer"))),
         {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto p = parse(c.xml);
        ASSERT_TRUE(p.outcome.ok()) << p.outcome.detail;
        EXPECT_EQ(p.titles(), c.want);
    }
}

TEST(KeePassParserTest, HistoryVersionsAddNothingToTheLiveEntry) {
    // The History element sits between two strings of the live entry. "After" is there to show
    // that reading resumes once History has closed.
    const auto p = parse(
        document(group("Root", entry(str("Title", "now") + "<History>" + entry(str("Title", "then") + str("Old", "x")) +
                                     "</History>" + str("After", "still read")))));
    ASSERT_EQ(p.entries().size(), 1u);
    EXPECT_THAT(p.entries()[0].strings, ElementsAre(Pair("Title", "now"), Pair("After", "still read")));
}

TEST(KeePassParserTest, StringsKeepDocumentOrderAndProtection) {
    const auto p = parse(document(group(
        "Root", entry(str("Zeta", "1") + str("PIN", "1234", " Protected=\"True\"") +
                      str("Codes", "a b", " ProtectInMemory=\"True\"") + str("Lower", "x", " Protected=\"true\"") +
                      str("Zeta", "2") + str("Amp", "fish &amp; chips") + str("Data", "<![CDATA[<b>bold</b>]]>") +
                      str("Empty", "")))));
    ASSERT_EQ(p.entries().size(), 1u);
    const auto& e = p.entries()[0];
    // Zeta occurs twice: the later value "2" replaces "1" but keeps the first place in the list.
    // An empty string stays as a key with an empty value.
    EXPECT_THAT(e.strings, ElementsAre(Pair("Zeta", "2"), Pair("PIN", "1234"), Pair("Codes", "a b"), Pair("Lower", "x"),
                                       Pair("Amp", "fish & chips"), Pair("Data", "<b>bold</b>"), Pair("Empty", "")));
    // Both attributes mark a key, but the value has to be spelled "True": Lower carries "true" and
    // is left out.
    EXPECT_THAT(e.protectedKeys, UnorderedElementsAre("PIN", "Codes"));
}

TEST(KeePassParserTest, TagsElementOfTheEntryIsRead) {
    const auto p = parse(document(group("Root", entry(str("Title", "t") + "<Tags>2fa,dev</Tags><History>" +
                                                      entry("<Tags>old</Tags>") + "</History>"))));
    ASSERT_EQ(p.entries().size(), 1u);
    EXPECT_EQ(p.entries()[0].tags, "2fa,dev");
}

TEST(KeePassParserTest, AttachmentsResolveAgainstTheSharedBinaries) {
    const std::string hello = text::base64Encode(std::string_view("hello"));
    const std::string gz = text::base64Encode(testing::gzipBytes("unpacked text"));
    // Ids 0 to 2 are usable: plain, gzipped, and Base64 broken up by blanks and line ends. Id 3 is
    // not Base64, and id 4 is flagged as compressed although its bytes are not gzip data.
    const std::string meta = "<Binaries>" + sharedBinary("0", hello) + sharedBinary("1", gz, true) +
                             sharedBinary("2", "aGVs\n  bG8g\r\n d29y bGQ=") + sharedBinary("3", "not base64!") +
                             sharedBinary("4", hello, true) + "</Binaries>";
    const auto p = parse(document(
        group("Root",
              titled("refs", attachment("a.txt", "0") + attachment("b.txt", "1") + attachment("c.txt", "2") +
                                 "<Binary><Key>by-content.txt</Key><Value>0</Value></Binary>") +
                  titled("broken", attachment("missing.txt", "9") + attachment("bad.txt", "3") +
                                       attachment("notgzip.txt", "4") + "<Binary><Key>empty</Key><Value/></Binary>") +
                  titled("history", "<History>" + entry(attachment("old.txt", "0")) + "</History>") +
                  group("Recycle Bin", titled("gone", attachment("x.txt", "9")))),
        meta));
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.detail;
    ASSERT_EQ(p.entries().size(), 3u);
    using A = KeePassParser::Attachment;
    // Content is handed on as regular Base64 of the unpacked bytes, so c.txt has lost its line
    // breaks. The last attachment gives its id as the text of Value and resolves the same way.
    EXPECT_THAT(
        p.entries()[0].binaries,
        ElementsAre(A{"a.txt", hello}, A{"b.txt", text::base64Encode(std::string_view("unpacked text"))},
                    A{"c.txt", text::base64Encode(std::string_view("hello world"))}, A{"by-content.txt", hello}));
    // Id 9 does not exist, id 3 does not decode, id 4 does not unpack and the empty Value refers
    // to nothing. The entry itself survives without its attachments.
    EXPECT_THAT(p.entries()[1].binaries, IsEmpty());
    EXPECT_THAT(p.entries()[2].binaries, IsEmpty());
    // Four of "broken"; none of the history version's or of the recycle bin's.
    EXPECT_EQ(p.parser.binariesSkipped(), 4);
}

TEST(KeePassParserTest, AttachmentsStopAtTheUnpackBudget) {
    const std::string bomb = text::base64Encode(testing::gzipBytes(std::string(5000, 'z')));
    const std::string small = text::base64Encode(std::string_view("0123456789"));
    const std::string xml =
        document(group("Root", titled("a", attachment("big", "0")) + titled("b", attachment("s", "1")) +
                                   titled("c", attachment("s", "1"))),
                 "<Binaries>" + sharedBinary("0", bomb, true) + sharedBinary("1", small) + "</Binaries>");
    // 4000 bytes per attachment, 15 in all: the bomb does not fit, each small one does once.
    const auto p = parse(xml, UnpackBudget(4000, 15));
    ASSERT_EQ(p.entries().size(), 3u);
    EXPECT_THAT(p.entries()[0].binaries, IsEmpty());
    // This file uses 10 of the 15 bytes, so the refused bomb cannot have used up the total. The 5
    // left are too few for entry "c": a shared binary is charged again for each reference.
    EXPECT_EQ(p.entries()[1].binaries.size(), 1u);
    EXPECT_THAT(p.entries()[2].binaries, IsEmpty());
    EXPECT_EQ(p.parser.binariesSkipped(), 2);
}

TEST(KeePassParserTest, EntriesAndTheirGroupCopiesAreBounded) {
    // Every entry copies its group names: "Outer" and "Inner" cost 10 bytes per entry.
    auto entries = [](int n) {
        std::string body;
        for (int i = 0; i < n; ++i) body += "<Entry/>";
        return document(group("Outer", group("Inner", body)));
    };
    // Three entries cost 3 * 10 = 30 bytes and exactly fill the total, which is still allowed; a
    // fourth makes 40 and must throw.
    EXPECT_EQ(parse(entries(3), UnpackBudget(), UnpackBudget(100, 30)).entries().size(), 3u);
    try {
        parse(entries(4), UnpackBudget(), UnpackBudget(100, 30));
        ADD_FAILURE() << "parsed";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.code(), ImportError::Code::tooLarge);
        EXPECT_STREQ(e.what(),
                     "That file is too large to import: its group names, repeated for every entry, pass 512 MB.");
    }

    // Empty entries are a few bytes each but some hundred bytes once collected.
    std::string many;
    // "<Entry/>" has 8 characters, hence the factor. The loop includes the limit itself and so
    // adds one entry too many.
    many.reserve((kMaxImportEntries + 1) * 8);
    for (std::size_t i = 0; i <= kMaxImportEntries; ++i) many += "<Entry/>";
    try {
        parse(document(many));
        ADD_FAILURE() << "parsed";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.code(), ImportError::Code::tooLarge);
        EXPECT_STREQ(e.what(), "That file is too large to import: it has more than 1000000 entries.");
    }
}

TEST(KeePassParserTest, BrokenDocumentKeepsTheEntriesBeforeTheFault) {
    const std::string whole = document(group("Root", titled("one") + titled("two") + titled("three") + titled("four")));
    // The cut falls inside the title of the fourth entry, and the appended end tags do not match
    // the element open there. That entry is never finished, so it must not appear among the
    // titles.
    const std::string broken = whole.substr(0, whole.find("four")) + "</Key></String>";
    const auto p = parse(broken);
    EXPECT_EQ(p.outcome.kind, XmlOutcome::Kind::malformed);
    EXPECT_THAT(p.outcome.detail, ::testing::HasSubstr("mismatched tag"));
    EXPECT_EQ(p.titles(), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(XmlReaderTest, DocumentFaultsAndEntityDeclarations) {
    struct Case {
        std::string name;
        std::string xml;
        XmlOutcome::Kind want;
    };
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol1 "
        "\"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]><KeePassFile>&lol1;</KeePassFile>";
    // One declaration is enough for entityDeclared, even of an entity that is not used. Using an
    // undeclared entity is an ordinary fault and gives malformed.
    const Case kCases[] = {
        {"well-formed", "<KeePassFile/>", XmlOutcome::Kind::complete},
        {"a DOCTYPE without entities", "<!DOCTYPE KEEPASSX_DATABASE><database/>", XmlOutcome::Kind::complete},
        {"CDATA", "<a><![CDATA[x]]></a>", XmlOutcome::Kind::complete},
        {"billion laughs", laughs, XmlOutcome::Kind::entityDeclared},
        {"external entity", "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>",
         XmlOutcome::Kind::entityDeclared},
        {"parameter entity", "<!DOCTYPE a [<!ENTITY % p \"\">]><a/>", XmlOutcome::Kind::entityDeclared},
        {"unused entity", "<!DOCTYPE a [<!ENTITY x \"y\">]><a/>", XmlOutcome::Kind::entityDeclared},
        {"undeclared entity", "<a>&x;</a>", XmlOutcome::Kind::malformed},
        {"no root", "<?xml version=\"1.0\"?>", XmlOutcome::Kind::malformed},
        {"empty", "", XmlOutcome::Kind::malformed},
        {"broken nesting", "<a><b></a></b>", XmlOutcome::Kind::malformed},
        {"two roots", "<a/><b/>", XmlOutcome::Kind::malformed},
        {"not XML", "title,url\nx,y\n", XmlOutcome::Kind::malformed},
        {"ill-formed UTF-8", "<a>\xFF</a>", XmlOutcome::Kind::malformed},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The reader judges the XML alone: <database/> is complete here, although the importer
        // refuses such a document as an unknown format.
        KeePassParser parser;
        EXPECT_EQ(readXml(c.xml, parser).kind, c.want);
    }
}

TEST(XmlReaderTest, DeclaredEncodingsArriveAsUtf8) {
    struct Recorder : XmlDelegate {
        std::string text;
        void didStartElement(std::string_view, std::span<const XmlAttribute>) override {}
        void foundCharacters(std::string_view t) override { text += t; }
        void didEndElement(std::string_view) override {}
    };
    Recorder latin1;
    EXPECT_TRUE(readXml("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>M\xFC"
                        "ller</a>",
                        latin1)
                    .ok());
    EXPECT_EQ(latin1.text, "M\xC3\xBCller");

    Recorder utf16;
    // The length is given because a plain C string would end at the first zero byte. It counts the
    // byte order mark and 8 characters of two bytes each: 2 + 8 * 2 = 18.
    const std::string le = std::string("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18);
    EXPECT_TRUE(readXml(le, utf16).ok());
    EXPECT_EQ(utf16.text, "\xC3\xA9");
}

TEST(XmlReaderTest, DelegateExceptionsPassThrough) {
    struct Thrower : XmlDelegate {
        void didStartElement(std::string_view, std::span<const XmlAttribute>) override {
            // This has to cross readXml with its type intact. The parser's limits depend on that,
            // since their ImportError reaches the caller the same way.
            throw std::length_error("no");
        }
        void foundCharacters(std::string_view) override {}
        void didEndElement(std::string_view) override {}
    } thrower;
    EXPECT_THROW(readXml("<a><b/></a>", thrower), std::length_error);
}

}  // namespace
}  // namespace quenvar::Importer
