// Reads a 1Password .1pux export: a ZIP archive whose "export.data" describes accounts, vaults and
// items, and whose "files/" members hold attached documents. Everything inside the JSON is read
// tolerantly: a missing key or a value of another type takes its default.

#include "transfer/OnePasswordImporter.h"

#include <algorithm>
#include <cstdio>

#include "json/Json.h"
#include "text/Base64.h"
#include "transfer/ImportError.h"
#include "transfer/ImportLimits.h"
#include "transfer/ItemBuilders.h"
#include "transfer/MiniZip.h"
#include "transfer/ReaderSupport.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

using json::Json;

// Beside ReaderSupport's tolerant access: arrays of any elements, and texts that tell a missing
// key from an empty value.
const Json& array(const Json& parent, std::string_view key) {
    // A reference is returned, so the fallback has to outlive the call; one static empty list
    // serves every caller, and a loop over it simply runs zero times.
    static const Json kEmptyArray = Json::array();
    const Json* v = jsonMember(parent, key);
    return v && v->is_array() ? *v : kEmptyArray;
}

// The pointer leads into the JSON tree and is good only while that tree lives unchanged. Null
// means missing or not a text; an empty text gives a non-null pointer, so callers that want
// content also test empty().
const std::string* text(const Json& parent, std::string_view key) {
    const Json* v = jsonMember(parent, key);
    return v && v->is_string() ? v->get_ptr<const std::string*>() : nullptr;
}

// The fallback stands in only for a missing or non-text value: a key that holds "" yields "", not
// the fallback.
std::string textOr(const Json& parent, std::string_view key, std::string fallback) {
    const std::string* t = text(parent, key);
    return t ? *t : std::move(fallback);
}

// Integers and fractions both come out as double. A number written as text, such as "5", counts as
// none.
std::optional<double> number(const Json& parent, std::string_view key) {
    const Json* v = jsonMember(parent, key);
    return v && v->is_number() ? std::optional<double>(v->get<double>()) : std::nullopt;
}

/// Seconds since 1970 as a time stamp, held to the years 0001-9999 the date texts can carry.
Timestamp fromSeconds(double seconds) {
    // The clamp works on the double, before any conversion: a claimed time of 1e300 becomes the
    // latest time stamp instead of reaching timestampFromSeconds.
    const double lowest = static_cast<double>(secondsSince1970(kEarliestTimestamp));
    const double highest = static_cast<double>(secondsSince1970(kLatestTimestamp));
    return timestampFromSeconds(std::clamp(seconds, lowest, highest));
}

constexpr std::string_view kExportMissing = "export.data missing \xE2\x80\x94 is this a 1Password .1pux export?";

/// The text of a typed section value and the field kind it becomes; an empty text sets nothing.
struct TypedValue {
    std::string text;
    FieldKind kind = FieldKind::text;
};

// The number is read as year times 100 plus month: 202503 gives 202503 % 100 = 3 and 202503 / 100
// = 2025, hence "03/2025". Fractions, texts, zero and negative numbers give an empty text.
std::string monthYear(const Json& value) {
    if (!value.is_number_integer()) return "";
    const auto n = value.get<std::int64_t>();
    if (n < 1) return "";
    // Two digits, the slash, at most 17 digits of a 64-bit number divided by 100 and the closing
    // zero make 21 bytes, so the text is never cut.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02lld/%04lld", static_cast<long long>(n % 100),
                  static_cast<long long>(n / 100));
    return buffer;
}

// Joins the parts in this fixed order, whatever their order in the JSON. With street "1 Main St",
// an empty city and zip "12345" the result is "1 Main St, 12345".
std::string address(const Json& value) {
    std::string out;
    for (const char* part : {"street", "city", "state", "zip", "country"}) {
        const std::string* t = text(value, part);
        if (t == nullptr || t->empty()) continue;
        // Written before a part rather than after it, so skipped parts leave no doubled or
        // trailing comma.
        if (!out.empty()) out += ", ";
        out += *t;
    }
    return out;
}

// The kind alone picks the field kind; the value supplies only the text. A value whose type does
// not suit its kind yields an empty text, never an exception.
TypedValue typedValue(std::string_view kind, const Json& value) {
    const auto asText = [&] { return value.is_string() ? value.get<std::string>() : std::string(); };
    if (kind == "concealed" || kind == "creditCardNumber") return {asText(), FieldKind::concealed};
    if (kind == "totp") return {asText(), FieldKind::totp};
    if (kind == "url") return {asText(), FieldKind::url};
    if (kind == "phone") return {asText(), FieldKind::phone};
    // The address may sit inside an object under "email_address" or be the plain text itself; an
    // object without that key ends as an empty text.
    if (kind == "email") {
        const std::string* inner = text(value, "email_address");
        return {inner ? *inner : asText(), FieldKind::email};
    }
    if (kind == "date") {
        if (!value.is_number()) return {"", FieldKind::date};
        // fromSeconds holds the year to four digits, so the first ten characters are exactly the
        // YYYY-MM-DD part.
        return {formatISO8601(fromSeconds(value.get<double>())).substr(0, 10), FieldKind::date};
    }
    if (kind == "monthYear") return {monthYear(value), FieldKind::monthYear};
    if (kind == "address") return {address(value), FieldKind::address};
    // Kinds not named above become plain text if their value is a text or a number; booleans,
    // lists, objects and null come out empty.
    if (value.is_string()) return {value.get<std::string>(), FieldKind::text};
    if (value.is_number()) return {value.dump(), FieldKind::text};
    return {"", FieldKind::text};
}

// One reader serves the whole import, because the attachment total and the zip's budget run across
// all items. Call read once per item; it appends to the result or, for a trashed item, does
// nothing.
class ItemReader {
public:
    // archiveBytes is the size of the packed archive, the yardstick addAttached measures against.
    ItemReader(MiniZip& zip, ImportResult& result, std::size_t archiveBytes)
        : zip_(zip), result_(result), archiveBytes_(archiveBytes) {}

    void read(const Uuid& vaultId, const Json& raw, const std::string& vaultName, bool severalVaults) {
        // Either mark is enough. Leaving here, before any tag or attachment is handled, means a
        // trashed item costs no budget.
        if (isTrue(raw, "trashed") || textOf(raw, "state") == "trashed") return;
        const Json& overview = objectOf(raw, "overview");
        const Json& details = objectOf(raw, "details");

        std::vector<std::string> tags;
        for (const Json& t : array(overview, "tags")) {
            if (t.is_string()) tags.push_back(t.get<std::string>());
        }
        if (severalVaults) {
            // Copied into every item: one long name above many small items would grow without bound.
            zip_.budget().spendOnCopies(vaultName.size(), "its vault names, repeated for every item,");
            tags.push_back(vaultName);
        }
        const auto favIndex = number(raw, "favIndex");
        // A missing category counts as "001", a login, while a code that is present but unknown
        // becomes custom. Only an index above zero makes a favourite; a missing one or 0 does not.
        Item item = make(vaultId, onePasswordCategory(textOr(raw, "categoryUuid", "001")), textOf(overview, "title"),
                         {}, {}, textOf(details, "notesPlain"), std::move(tags), favIndex && *favIndex > 0);
        // Archived items stay archived rather than reappearing among the active ones.
        item.archived = textOf(raw, "state") == "archived";

        readUrls(item, overview);
        readLoginFields(item, details);
        // Runs after readLoginFields, so a password here takes the place of the designated one.
        // The test for empty keeps a blank entry from wiping that one out.
        if (const std::string* password = text(details, "password"); password && !password->empty()) {
            item.setField("password", *password, FieldKind::concealed);
        }
        // Sections come after the login fields, so that a label already taken is noticed and the
        // section's field goes beside the earlier one.
        for (const Json& section : array(details, "sections")) readSection(item, section);
        readDocument(item, details);
        // Must follow every step that adds fields: each version copies the item's fields as they
        // stand now, and the attachment size is summed from them.
        readHistory(item, details);
        // Without a number the time make() left in the item stays; a 0 is a real value and means
        // 1970.
        if (const auto created = number(raw, "createdAt")) item.createdAt = fromSeconds(*created);
        if (const auto updated = number(raw, "updatedAt")) item.updatedAt = fromSeconds(*updated);
        result_.items.push_back(std::move(item));
    }

private:
    // The main address goes first, so it keeps the first place when the list names it again.
    // Duplicates are found by exact comparison: two addresses that differ only in a final slash
    // both stay.
    static void readUrls(Item& item, const Json& overview) {
        if (const std::string* url = text(overview, "url"); url && !url->empty()) item.urls.push_back(*url);
        for (const Json& entry : array(overview, "urls")) {
            const std::string* url = text(entry, "url");
            if (url == nullptr || url->empty()) continue;
            if (std::find(item.urls.begin(), item.urls.end(), *url) == item.urls.end()) item.urls.push_back(*url);
        }
    }

    static void readLoginFields(Item& item, const Json& details) {
        // The designated username and password first: another field named like them, wherever it
        // stands, is then kept beside them instead of taking their place.
        for (const Json& field : array(details, "loginFields")) {
            const std::string* value = text(field, "value");
            if (value == nullptr || value->empty()) continue;
            const std::string designation = textOf(field, "designation");
            // An empty value was skipped above, so a blank second "username" cannot clear the
            // first; a non-empty one sets the field again.
            if (designation == "username") item.setField("username", *value, FieldKind::email);
            if (designation == "password") item.setField("password", *value, FieldKind::concealed);
        }
        for (const Json& field : array(details, "loginFields")) {
            const std::string* value = text(field, "value");
            if (value == nullptr || value->empty()) continue;
            const std::string designation = textOf(field, "designation");
            // These were stored by the first pass; without this line they would be added a second
            // time under their form names.
            if (designation == "username" || designation == "password") continue;
            if (const std::string* name = text(field, "name"); name && !name->empty()) {
                keepField(item, *name, *value,
                          textOf(field, "fieldType") == "P" ? FieldKind::concealed : FieldKind::text);
            }
        }
    }

    void readSection(Item& item, const Json& section) {
        const std::string sectionTitle = textOf(section, "title");
        for (const Json& field : array(section, "fields")) {
            // The value is an object whose key names the kind: {"concealed": "abc"} gives kind
            // "concealed" and content "abc". Only the first key is read.
            const Json& value = objectOf(field, "value");
            // Has to precede begin(), which has no element to point at in an empty object.
            if (value.empty()) continue;
            const std::string& kind = value.begin().key();
            const Json& content = value.begin().value();

            // The label falls back from title to id to kind, so it is empty only if the kind's key
            // is too.
            std::string label = textOf(field, "title");
            if (label.empty()) label = textOf(field, "id");
            if (label.empty()) label = kind;
            // The section title is added only when the label is taken: a second "PIN", in section
            // "Card", becomes "Card PIN", while the first stays "PIN". "Password" and "Fields" are
            // never prefixed; keepField alone settles their clashes.
            if (!sectionTitle.empty() && label != "Password" && label != "Fields" && item.field(label)) {
                label = sectionTitle + " " + label;
            }

            if (kind == "reference") continue;
            // One value spreads over four fields with fixed names; the label worked out above is
            // not used.
            if (kind == "sshKey") {
                if (!content.is_object()) continue;
                const Json& metadata = objectOf(content, "metadata");
                item.setField("private key", textOf(content, "privateKey"), FieldKind::sshPrivateKey);
                item.setField("public key", textOf(metadata, "publicKey"), FieldKind::text);
                item.setField("fingerprint", textOf(metadata, "fingerprint"), FieldKind::text);
                item.setField("key type", textOf(metadata, "keyType"), FieldKind::text);
                continue;
            }
            if (kind == "file") {
                attach(item, label, content);
                continue;
            }
            // A field labelled like one the item has (a "username" in a section without a title)
            // sits beside it rather than overwriting it.
            TypedValue typed = typedValue(kind, content);
            keepField(item, label, std::move(typed.text), typed.kind);
        }
    }

    // Both keys are tested here because attach warns when it finds nothing: an item without a
    // document would otherwise earn a warning.
    void readDocument(Item& item, const Json& details) {
        const Json& document = objectOf(details, "documentAttributes");
        if (text(document, "documentId") == nullptr || text(document, "fileName") == nullptr) return;
        attach(item, "file", document);
    }

    /// Appends the archive member of `reference` ({documentId, fileName}) as a file field, or warns.
    void attach(Item& item, const std::string& label, const Json& reference) {
        const std::string* id = text(reference, "documentId");
        const std::string* fileName = text(reference, "fileName");
        std::optional<std::string> bytes;
        // An empty id would match the first member under files/ (the folder entry, an avatar).
        if (id != nullptr && fileName != nullptr && !id->empty()) {
            const std::string prefix = "files/" + *id;
            // Takes the first match in directory order, whatever follows the id in the member's
            // name.
            bytes = zip_.file([&](std::string_view name) { return name.starts_with(prefix); });
        }
        // Reached for a missing or empty id, a missing file name, no matching member, and a member
        // that cannot be decoded or exceeds the budget. The item is kept and the import goes on.
        if (!bytes) {
            result_.warnings.push_back("Attachment missing for \xE2\x80\x9C" + item.title + "\xE2\x80\x9D.");
            return;
        }
        // Counted before encoding, so an archive over the limit is refused before the base64 copy
        // is built.
        addAttached(bytes->size());
        // Appended directly instead of set by label, so several files with the same label all
        // remain.
        item.fields.push_back(Field::make(label, text::base64Encode(*bytes), FieldKind::file, *fileName));
    }

    /// Counts attachment bytes the items will hold; refuses the archive as soon as they alone are
    /// more than it may add to the vault, before more members are unpacked (the driver checks the whole).
    void addAttached(std::size_t size) {
        // The total is never reset between items: many small attachments weigh as much as one
        // large one.
        attached_ += size;
        requireProportionate(attached_, archiveBytes_);
    }

    void readHistory(Item& item, const Json& details) {
        // Each version holds every current field, attachments included: a few bytes of history
        // would otherwise copy one large attachment without end.
        std::size_t attached = 0;
        for (const Field& f : item.fields) {
            // Base64 holds three bytes in four characters, so 4000 characters count as 3000 bytes,
            // in line with the raw sizes attach counts.
            if (f.kind == FieldKind::file) attached += f.value.size() / 4 * 3;
        }
        for (const Json& entry : array(details, "passwordHistory")) {
            const std::string* value = text(entry, "value");
            if (value == nullptr) continue;
            // Each version is charged before it is copied: with 3000 attached bytes, ten versions
            // add 30000. Items without attachments are not charged.
            if (attached > 0) {
                zip_.budget().spendOnCopies(attached, "the attachments copied into its password history");
                addAttached(attached);
            }
            Item copy = item;
            // Set on the copy, so the item keeps its current password while the version shows the
            // old one among otherwise present-day fields.
            copy.setField("password", *value, FieldKind::concealed);
            // An entry without a time is dated 1970 rather than dropped. Title and notes are the
            // current ones, since only a password and a time are read from an entry.
            item.history.push_back(ItemVersion{fromSeconds(number(entry, "time").value_or(0)), item.title,
                                               std::move(copy.fields), item.notes});
        }
    }

    // Neither is owned: both belong to onePassword1PUX, which declares them before the reader so
    // that they outlive it.
    MiniZip& zip_;
    ImportResult& result_;
    std::size_t archiveBytes_;
    std::size_t attached_ = 0;
};

}  // namespace

// Codes are compared exactly, leading zeros included: "001" is a login, "1" and "" are custom.
ItemCategory onePasswordCategory(std::string_view code) {
    struct Code {
        std::string_view code;
        ItemCategory category;
    };
    static constexpr Code kCodes[] = {
        {"001", ItemCategory::login},
        {"002", ItemCategory::creditCard},
        {"003", ItemCategory::secureNote},
        {"004", ItemCategory::identity},
        {"005", ItemCategory::password},
        {"006", ItemCategory::document},
        {"100", ItemCategory::softwareLicense},
        {"101", ItemCategory::bankAccount},
        {"102", ItemCategory::database},
        {"103", ItemCategory::driverLicense},
        {"105", ItemCategory::membership},
        {"106", ItemCategory::passport},
        {"109", ItemCategory::wifi},
        {"110", ItemCategory::server},
        {"111", ItemCategory::email},
        {"112", ItemCategory::apiCredential},
        {"113", ItemCategory::medical},
        {"114", ItemCategory::sshKey},
    };
    for (const Code& c : kCodes) {
        if (c.code == code) return c.category;
    }
    return ItemCategory::custom;
}

ImportResult onePassword1PUX(std::string_view bytes, const Uuid& vaultId) {
    return onePassword1PUX(bytes, vaultId, UnpackBudget());
}

// From here on the budget lives in the zip: unpacked members and the copies ItemReader makes draw
// on the same allowance.
ImportResult onePassword1PUX(std::string_view bytes, const Uuid& vaultId, UnpackBudget budget) {
    MiniZip zip(bytes, budget);
    const std::optional<std::string> exportData = zip.file("export.data");
    if (!exportData) {
        // Present but refused (damaged, or unpacking past the limits) is not the same as missing.
        if (zip.contains("export.data")) throw ImportError::zip("export.data could not be unpacked");
        throw ImportError::zip(std::string(kExportMissing));
    }
    // Size and nesting are both bounded, since a small text of nothing but opening brackets could
    // otherwise nest very deeply.
    const Json root = json::parse(*exportData, {.maxBytes = kMaxArchiveMemberBytes, .maxDepth = kMaxJsonDepth});
    // Well-formed JSON that is not an object, such as a list, gets the same message as a missing
    // member.
    if (!root.is_object()) throw ImportError::zip(std::string(kExportMissing));

    // Gathered before any item is read, because the first item already needs to know whether there
    // are several vaults. The pointers lead into root, which must stay alive and unchanged until
    // the loop below ends.
    std::vector<const Json*> vaults;
    for (const Json& account : array(root, "accounts")) {
        for (const Json& vault : array(account, "vaults")) {
            if (vault.is_object()) vaults.push_back(&vault);
        }
    }

    ImportResult result;
    result.source = ImportSource::onePassword1PUX;
    ItemReader reader(zip, result, bytes.size());
    // Counts the vaults of all accounts together, so two accounts with one vault each also get
    // vault tags.
    const bool severalVaults = vaults.size() >= 2;
    for (const Json* vault : vaults) {
        const std::string name = textOf(objectOf(*vault, "attrs"), "name");
        result.groups.push_back(name);
        for (const Json& item : array(*vault, "items")) {
            if (!item.is_object()) continue;
            // Tested before reading, so exactly kMaxImportEntries items are accepted and the next
            // one is refused. Trashed items never reach result.items and do not add to the count.
            if (result.items.size() >= kMaxImportEntries) {
                throw ImportError::tooLarge("it has more than " + std::to_string(kMaxImportEntries) + " items");
            }
            reader.read(vaultId, item, name, severalVaults);
        }
    }
    return result;
}

}  // namespace quenvar::Importer
