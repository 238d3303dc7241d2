// Reads an Enpass JSON export: each item's category word gives its category, its typed fields
// become fields (web addresses its URLs), its folders groups and tags, its attachments file fields.

#include <algorithm>
#include <unordered_map>

#include "text/Base64.h"
#include "text/Unicode.h"
#include "transfer/CsvReader.h"
#include "transfer/ImportError.h"
#include "transfer/ItemBuilders.h"
#include "transfer/ReaderSupport.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

using json::Json;

// The word must match an entry exactly, letter case included. An unknown or missing word gives
// custom, so the item is still imported rather than refused.
ItemCategory categoryOf(std::string_view word) {
    struct Entry {
        std::string_view word;
        ItemCategory category;
    };
    static constexpr Entry kCategories[] = {
        {"login", ItemCategory::login},       {"password", ItemCategory::password},
        {"creditcard", ItemCategory::creditCard}, {"identity", ItemCategory::identity},
        {"note", ItemCategory::secureNote},   {"finance", ItemCategory::bankAccount},
        {"license", ItemCategory::softwareLicense}, {"travel", ItemCategory::passport},
        {"computer", ItemCategory::server},
    };
    for (const Entry& e : kCategories) {
        if (e.word == word) return e.category;
    }
    return ItemCategory::custom;
}

// The first test wins, so a sensitive field is concealed whatever its type: a sensitive phone
// number becomes concealed, not phone. Types not named here fall through to plain text.
FieldKind kindOf(std::string_view type, bool sensitive) {
    if (type == "password" || type == "pin" || type == "ccCvc" || sensitive) return FieldKind::concealed;
    if (type == "totp") return FieldKind::totp;
    if (type == "email") return FieldKind::email;
    if (type == "phone") return FieldKind::phone;
    if (type == "date") return FieldKind::date;
    return FieldKind::text;
}

// Reads a flag that the export writes as a number. A key without an integer counts as 0, so an
// item or field that lacks the flag is kept.
bool isSet(const Json& object, std::string_view key) { return integerOf(object, key).value_or(0) != 0; }

// An earlier value of a password field, from Enpass's per-field history.
struct EarlierPassword {
    std::string label;
    std::string value;
    Timestamp savedAt;
};

// Only gathers values into out. enpassJSON turns them into versions later, because a version
// copies the whole item and the item is not complete while its fields are still being read.
void collectHistory(const Json& field, const std::string& label, const std::string& current,
                    std::vector<EarlierPassword>& out) {
    for (const Json* old : objectsOf(field, "history")) {
        std::string value = textOf(*old, "value");
        // Values Enpass kept encrypted cannot be read here.
        if (value.empty() || value == current || isTrue(*old, "encrypted")) continue;
        const std::optional<std::int64_t> at = integerOf(*old, "updated_at");
        // A value without a time gets second 0, so it sorts behind the dated ones and is among the
        // first to go when the history is cut to its limit.
        out.push_back({label, std::move(value), timestampFromSeconds(static_cast<double>(at.value_or(0)))});
    }
}

// Attachments carry their bytes as base64; stored as file fields in the standard form.
void addAttachments(Item& item, const Json& entry, std::vector<std::string>& warnings) {
    for (const Json* attachment : objectsOf(entry, "attachments")) {
        std::string name = textOf(*attachment, "name");
        std::string data = textOf(*attachment, "data");
        // Base64 may be wrapped over several lines, so white space goes before decoding. Data made
        // of nothing but white space becomes empty and is reported below.
        std::erase_if(data, [](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; });
        const std::optional<text::Bytes> bytes = text::base64Decode(data);
        // Empty data is tested on its own, so it is reported whatever the decoder makes of an
        // empty text. Only the attachment is lost; the item and its other attachments go on.
        if (data.empty() || !bytes) {
            warnings.push_back(quotedTitle(item) + ": the attachment \xE2\x80\x9C" + name +
                               "\xE2\x80\x9D holds no readable content and was not imported.");
            continue;
        }
        // Set after the warning above, which therefore shows the name as the export has it, even
        // an empty one.
        if (name.empty()) name = "attachment";
        // Appended directly, so two attachments of the same name both stay.
        item.fields.push_back(Field::make(name, text::base64Encode(*bytes), FieldKind::file, name));
    }
}

}  // namespace

ImportResult enpassJSON(std::string_view bytes, const Uuid& vaultId) {
    const Json doc = parseExportJson(bytes);
    const Json* items = jsonMember(doc, "items");
    // One entry that is not an object refuses the whole file, which lets the loop below treat
    // every entry as an object. An empty array passes and gives a result without items.
    if (!items || !items->is_array() ||
        !std::all_of(items->begin(), items->end(), [](const Json& e) { return e.is_object(); })) {
        throw ImportError::unknownFormat();
    }
    // Maps a folder's uuid to its title, since items name their folders by uuid only. Folders
    // without both strings are left out, and a repeated uuid keeps the last title.
    std::unordered_map<std::string, std::string> folders;
    for (const Json* folder : objectsOf(doc, "folders")) {
        const Json* uuid = jsonMember(*folder, "uuid");
        const Json* title = jsonMember(*folder, "title");
        if (uuid && uuid->is_string() && title && title->is_string()) {
            folders[uuid->get<std::string>()] = title->get<std::string>();
        }
    }

    ImportResult result;
    result.source = ImportSource::enpassJSON;
    result.items.reserve(items->size());
    for (const Json& entry : *items) {
        // Items in Enpass's trash were deleted by the user; as with every other source, they stay behind.
        if (isSet(entry, "trashed")) continue;
        // The first folder with a known title becomes the group. With folders x, b and c, of which
        // only b and c are known, the group is b's title; with none known it stays empty.
        std::string group;
        for (const std::string& uuid : textsOf(entry, "folders")) {
            if (auto it = folders.find(uuid); it != folders.end()) {
                group = it->second;
                break;
            }
        }
        std::vector<std::string> tags = groupTags(result, std::move(group));
        Item item = make(vaultId, categoryOf(textOf(entry, "category")), textOf(entry, "title"), {}, {},
                         textOf(entry, "note"), std::move(tags), integerOf(entry, "favorite") == 1);

        std::vector<EarlierPassword> earlier;
        for (const Json* field : objectsOf(entry, "fields")) {
            // A field the user deleted is still listed, marked so.
            if (isSet(*field, "deleted")) continue;
            const Json* label = jsonMember(*field, "label");
            std::string value = textOf(*field, "value");
            // Tested before the type is looked at, so a web address needs a string label too.
            if (value.empty() || !label || !label->is_string()) continue;
            const std::string type = textOf(*field, "type");
            if (type == "url") {
                item.urls.push_back(std::move(value));
                continue;
            }
            // The login fields get fixed names whatever label the export gives them, the same
            // names the CSV reader uses. Other fields keep their own label.
            const std::string name = type == "username"   ? std::string("username")
                                     : type == "password" ? std::string("password")
                                                          : label->get<std::string>();
            // Must run before keepField, which takes value by move: the history is compared with
            // the current password.
            if (type == "password") collectHistory(*field, name, value, earlier);
            // Two fields of one label (two passwords, say) both stay.
            keepField(item, name, std::move(value), kindOf(type, integerOf(*field, "sensitive") == 1));
        }
        addAttachments(item, entry, result.warnings);

        // Newest first, and values of the same time keep their order in the export. Sorting has to
        // precede the cut below, so that the oldest values are the ones dropped.
        std::stable_sort(earlier.begin(), earlier.end(),
                         [](const EarlierPassword& a, const EarlierPassword& b) { return a.savedAt > b.savedAt; });
        if (earlier.size() > Item::kMaxHistory) earlier.resize(Item::kMaxHistory);
        // Each version is the finished item with one password put back, so this runs after all
        // fields and attachments are in. With B saved at 200 and A at 100, the history holds B and
        // then A, both with today's title, notes and other fields.
        for (EarlierPassword& old : earlier) {
            Item copy = item;
            copy.setField(old.label, std::move(old.value), FieldKind::concealed);
            item.history.push_back(ItemVersion{old.savedAt, item.title, std::move(copy.fields), item.notes});
        }
        result.items.push_back(std::move(item));
    }
    return result;
}

}  // namespace quenvar::Importer
