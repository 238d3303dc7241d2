#pragma once
// Collects the live entries of a KeePass 2 XML export while readXml walks the document: the group
// path of each entry, its strings (which of them are protected), its tags and its attachments
// resolved against the document's pool of shared binaries. Entries inside an entry's history and
// inside the recycle bin are not collected. It builds no items; the KeePass importer does.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "transfer/Inflate.h"
#include "transfer/XmlReader.h"

namespace quenvar::Importer {

class KeePassParser : public XmlDelegate {
public:
    /// One resolved attachment: its name and its content as standard base64 without line breaks.
    struct Attachment {
        std::string name;
        std::string data;

        friend bool operator==(const Attachment&, const Attachment&) = default;
    };

    struct Entry {
        /// The non-empty names of the enclosing groups when the entry started, outermost first.
        std::vector<std::string> group;
        /// Each String's key and raw value in document order; a repeated key replaces the value.
        std::vector<std::pair<std::string, std::string>> strings;
        /// The keys whose value was marked protected.
        std::set<std::string> protectedKeys;
        /// The text of the entry's Tags element (empty when it has none).
        std::string tags;
        /// The attachments that resolved, in document order.
        std::vector<Attachment> binaries;

        /// The value of the String `key`, or none.
        const std::string* string(std::string_view key) const;
    };

    /// Attachments are decoded (and unpacked when compressed) within `budget`, the group names
    /// every entry copies held within `groupCopies`. An entry start throws ImportError::tooLarge
    /// past kMaxImportEntries entries or when its group names pass `groupCopies`.
    explicit KeePassParser(UnpackBudget budget = UnpackBudget(), UnpackBudget groupCopies = UnpackBudget());

    void didStartElement(std::string_view name, std::span<const XmlAttribute> attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(std::string_view name) override;

    /// The finished live entries, in document order.
    const std::vector<Entry>& entries() const { return entries_; }
    /// Attachments of collected entries that could not be taken: no shared binary of that
    /// reference, content that does not decode, or past the unpack budget.
    int binariesSkipped() const { return binariesSkipped_; }
    /// True when the document's root element is KeePassFile.
    bool isKeePassFile() const { return isKeePassFile_; }

    /// The element names the parser acts on; every other name is `other`.
    enum class Tag : unsigned char {
        other,
        Meta,
        RecycleBinUUID,
        Binaries,
        Group,
        Name,
        UUID,
        Entry,
        History,
        String,
        Key,
        Value,
        Binary,
        Tags,
    };

private:
    struct GroupFrame {
        std::string name;
    };
    struct SharedBinary {
        std::string text;
        bool compressed = false;
        bool decodeTried = false;
        /// Base64 of the content and its byte count, once decoded.
        std::optional<std::string> data;
        std::size_t contentBytes = 0;
    };

    Tag parent() const { return path_.size() >= 2 ? path_[path_.size() - 2] : Tag::other; }
    void enterRecycleBin();
    void takeAttachment();
    const SharedBinary* decoded(SharedBinary& binary);

    std::vector<Entry> entries_;
    std::vector<GroupFrame> groupStack_;
    /// The groupStack_ depth of the recycle-bin group; 0 outside it.
    std::size_t recycleBinDepth_ = 0;
    std::optional<Entry> current_;
    int currentSkipped_ = 0;
    int inHistory_ = 0;
    std::vector<Tag> path_;
    std::string key_;
    std::string value_;
    bool isProtected_ = false;
    std::string text_;
    std::string binaryRef_;
    std::string binaryName_;
    bool binaryHasRef_ = false;
    std::map<std::string, SharedBinary, std::less<>> pool_;
    std::string poolId_;
    int binariesSkipped_ = 0;
    /// The recycle bin's group UUID as Meta names it; empty when none (or the all-zero UUID).
    std::string recycleBinUuid_;
    UnpackBudget budget_;
    UnpackBudget groupCopies_;
    bool isKeePassFile_ = false;
};

}  // namespace quenvar::Importer
