/*
 * Collects entries, group names and attachments from a stream of XML events, without building a
 * tree. A start tag pushes its Tag on path_ and clears text_; the end tag uses the gathered text
 * according to the element and its parent, then pops. An entry is built in current_ and moves to
 * entries_ at its end tag, unless it lies in the recycle bin. Group names, the bin's UUID and
 * shared binaries take effect only for what follows them, so the order of the document matters.
 */
#include "transfer/KeePassParser.h"

#include <algorithm>

#include "text/Base64.h"
#include "text/Unicode.h"
#include "transfer/ImportError.h"
#include "transfer/ImportLimits.h"

namespace quenvar::Importer {
namespace {

using Tag = KeePassParser::Tag;

Tag tagOf(std::string_view name) {
    struct Known {
        std::string_view name;
        Tag tag;
    };
    // Names match exactly, with case. An unknown element becomes Tag::other but is still pushed on
    // path_, so nesting stays in step.
    static constexpr Known kKnown[] = {
        {"String", Tag::String},
        {"Key", Tag::Key},
        {"Value", Tag::Value},
        {"Entry", Tag::Entry},
        {"Group", Tag::Group},
        {"Name", Tag::Name},
        {"UUID", Tag::UUID},
        {"History", Tag::History},
        {"Binary", Tag::Binary},
        {"Tags", Tag::Tags},
        {"Meta", Tag::Meta},
        {"Binaries", Tag::Binaries},
        {"RecycleBinUUID", Tag::RecycleBinUUID},
    };
    for (const Known& k : kKnown) {
        if (k.name == name) return k.tag;
    }
    return Tag::other;
}

bool isTrue(std::span<const XmlAttribute> attributes, std::string_view name) {
    const std::string_view* value = findAttribute(attributes, name);
    // Only the exact text "True" counts; a missing attribute or "true" gives false.
    return value != nullptr && *value == "True";
}

/// The all-zero UUID ("AAAAAAAAAAAAAAAAAAAAAA==") is how writers say "no recycle bin".
bool isZeroUuid(std::string_view uuid) {
    return std::all_of(uuid.begin(), uuid.end(), [](char c) { return c == 'A' || c == '='; });
}

std::string withoutAsciiWhitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out.push_back(c);
    }
    return out;
}

}  // namespace

// Null means the entry has no such key, which differs from a key with an empty value. The pointer
// lasts only while strings is unchanged.
const std::string* KeePassParser::Entry::string(std::string_view key) const {
    for (const auto& [k, v] : strings) {
        if (k == key) return &v;
    }
    return nullptr;
}

KeePassParser::KeePassParser(UnpackBudget budget, UnpackBudget groupCopies)
    : budget_(budget), groupCopies_(groupCopies) {}

void KeePassParser::didStartElement(std::string_view name, std::span<const XmlAttribute> attributes) {
    const Tag tag = tagOf(name);
    if (path_.empty()) isKeePassFile_ = name == "KeePassFile";
    // Pushed before the switch, so parent() names the element around this one here just as it does
    // in didEndElement, which pops last.
    path_.push_back(tag);
    text_.clear();
    switch (tag) {
        case Tag::Group:
            groupStack_.push_back({});
            break;
        case Tag::History:
            ++inHistory_;
            break;
        case Tag::Entry:
            // Entries inside History are old versions of the entry around them. Starting one would
            // overwrite current_, which still holds the outer entry.
            if (inHistory_ == 0) {
                if (entries_.size() >= kMaxImportEntries) {
                    throw ImportError::tooLarge("it has more than " + std::to_string(kMaxImportEntries) + " entries");
                }
                current_.emplace();
                currentSkipped_ = 0;
                // Every entry copies its group names: one long name above many small entries
                // would otherwise grow without bound.
                std::size_t groupBytes = 0;
                // The names are counted and charged before any is copied, so an entry that would
                // pass the budget throws without first taking the memory.
                for (const GroupFrame& g : groupStack_) groupBytes += g.name.size();
                groupCopies_.spendOnCopies(groupBytes, "its group names, repeated for every entry,");
                for (const GroupFrame& g : groupStack_) {
                    if (!g.name.empty()) current_->group.push_back(g.name);
                }
            }
            break;
        case Tag::String:
            key_.clear();
            value_.clear();
            isProtected_ = false;
            break;
        case Tag::Value:
            // KeePass marks protected values with Protected in its database XML and with
            // ProtectInMemory in its plain XML export; both mean the value is a secret.
            isProtected_ = isTrue(attributes, "Protected") || isTrue(attributes, "ProtectInMemory");
            if (parent() == Tag::Binary) {
                // A Ref attribute names the shared binary, and then the element's text is ignored,
                // even if Ref is empty. Without Ref the text becomes the id at the end tag.
                const std::string_view* ref = findAttribute(attributes, "Ref");
                binaryHasRef_ = ref != nullptr;
                binaryRef_ = ref ? std::string(*ref) : std::string();
            }
            break;
        case Tag::Binary:
            if (parent() == Tag::Binaries) {
                const std::string_view* id = findAttribute(attributes, "ID");
                poolId_ = id ? std::string(*id) : std::string();
                // An ID met again starts afresh, so neither the earlier content nor its decoding
                // result carries over.
                SharedBinary& binary = pool_[poolId_];
                binary = SharedBinary{};
                binary.compressed = isTrue(attributes, "Compressed");
            } else if (parent() == Tag::Entry) {
                binaryRef_.clear();
                binaryName_.clear();
                binaryHasRef_ = false;
            }
            break;
        default:
            break;
    }
}

// Appends, so text that arrives in several pieces is joined.
void KeePassParser::foundCharacters(std::string_view text) { text_.append(text); }

// The name passed in is ignored and the top of path_ decides, so start and end calls must nest
// properly.
void KeePassParser::didEndElement(std::string_view) {
    if (path_.empty()) return;
    const Tag tag = path_.back();
    const Tag up = parent();
    switch (tag) {
        case Tag::Name:
            // The first name that is not empty stays; later ones in the same group are ignored.
            if (up == Tag::Group && !groupStack_.empty() && groupStack_.back().name.empty()) {
                groupStack_.back().name = text_;
                if (text_ == "Recycle Bin") enterRecycleBin();
            }
            break;
        case Tag::UUID:
            // Works only when Meta came before the group, since the bin's UUID is not known
            // earlier. The UUIDs are compared as text, not decoded.
            if (up == Tag::Group && !groupStack_.empty() && !recycleBinUuid_.empty() &&
                text::trimWhitespaceAndNewlines(text_) == recycleBinUuid_) {
                enterRecycleBin();
            }
            break;
        case Tag::RecycleBinUUID:
            if (up == Tag::Meta) {
                recycleBinUuid_ = text::trimWhitespaceAndNewlines(text_);
                if (isZeroUuid(recycleBinUuid_)) recycleBinUuid_.clear();
            }
            break;
        case Tag::Group:
            if (!groupStack_.empty()) {
                // Checked before the pop, while the stack still counts this group. With the bin at
                // depth 2, closing a subgroup at depth 3 changes nothing, and closing the bin
                // itself resets the mark to 0.
                if (groupStack_.size() == recycleBinDepth_) recycleBinDepth_ = 0;
                groupStack_.pop_back();
            }
            break;
        case Tag::History:
            if (inHistory_ > 0) --inHistory_;
            break;
        case Tag::Key:
            if (up == Tag::String) {
                key_ = text_;
            } else if (up == Tag::Binary) {
                binaryName_ = text_;
            }
            break;
        case Tag::Value:
            if (up == Tag::String) {
                value_ = text_;
            } else if (up == Tag::Binary && !binaryHasRef_) {
                binaryRef_ = text_;
            }
            break;
        case Tag::String:
            if (inHistory_ == 0 && current_) {
                auto& strings = current_->strings;
                // A key met again replaces the value and keeps its place in the order. Its
                // protected mark is only ever added, so one protected occurrence is enough.
                auto it = std::find_if(strings.begin(), strings.end(), [&](const auto& s) { return s.first == key_; });
                if (it == strings.end()) {
                    strings.emplace_back(key_, std::move(value_));
                } else {
                    it->second = std::move(value_);
                }
                if (isProtected_) current_->protectedKeys.insert(key_);
            }
            break;
        case Tag::Tags:
            if (up == Tag::Entry && inHistory_ == 0 && current_) current_->tags = text_;
            break;
        case Tag::Binary:
            if (up == Tag::Binaries) {
                // Kept as written; white space inside and around it goes when it is decoded.
                pool_[poolId_].text = std::move(text_);
                text_.clear();
            } else if (up == Tag::Entry && inHistory_ == 0 && current_) {
                // Attachments of history versions are ignored like the rest of the history.
                takeAttachment();
            }
            break;
        case Tag::Entry:
            if (inHistory_ == 0 && current_) {
                // A deleted entry is dropped together with its count of skipped attachments, but
                // what its attachments spent of budget_ is not given back.
                if (recycleBinDepth_ == 0) {
                    entries_.push_back(std::move(*current_));
                    binariesSkipped_ += currentSkipped_;
                }
                current_.reset();
                currentSkipped_ = 0;
            }
            break;
        default:
            break;
    }
    path_.pop_back();
}

void KeePassParser::enterRecycleBin() {
    // Only the outermost bin group sets the depth; a nested match would otherwise end the bin too
    // early. 0 means outside the bin.
    if (recycleBinDepth_ == 0) recycleBinDepth_ = groupStack_.size();
}

// An unknown id, a failed decoding or a lack of room only adds to the skipped count, and the
// import goes on. With UnpackBudget's defaults, a 200 MiB binary referenced three times is taken
// twice; the third finds 112 MiB left and is skipped.
void KeePassParser::takeAttachment() {
    const auto it = pool_.find(binaryRef_);
    const SharedBinary* binary = it == pool_.end() ? nullptr : decoded(it->second);
    // Every reference counts against the budget: many entries can point at one large binary.
    if (binary == nullptr || !budget_.fits(binary->contentBytes)) {
        ++currentSkipped_;
        return;
    }
    budget_.spend(binary->contentBytes);
    current_->binaries.push_back({binaryName_, *binary->data});
}

// Decodes a shared binary at its first reference and keeps the result, failure included, for the
// later ones. Data is held as base64 again, while contentBytes is the size of the raw content,
// which is what the budget counts.
const KeePassParser::SharedBinary* KeePassParser::decoded(SharedBinary& binary) {
    if (!binary.decodeTried) {
        binary.decodeTried = true;
        // Writers break long base64 into lines; the pool keeps the text as written.
        const auto bytes = text::base64Decode(withoutAsciiWhitespace(binary.text));
        if (bytes && !binary.compressed) {
            binary.contentBytes = bytes->size();
            binary.data = text::base64Encode(*bytes);
        } else if (bytes) {
            // A failure for lack of room may be remembered for good, because the room only shrinks
            // and a later try could not succeed.
            if (const auto unpacked = gunzip(text::asText(*bytes), budget_.room())) {
                binary.contentBytes = unpacked->size();
                binary.data = text::base64Encode(*unpacked);
            }
        }
        // The written text is released, as decodeTried keeps it from being needed again.
        binary.text = std::string();
    }
    return binary.data ? &binary : nullptr;
}

}  // namespace quenvar::Importer
