// Reads an unencrypted Bitwarden JSON export: folders and collections become groups and tags;
// logins, notes, cards, identities and SSH keys become items; custom fields and a login's
// password history come along.

#include <unordered_map>

#include "platform/Clock.h"
#include "transfer/CsvReader.h"
#include "transfer/ImportError.h"
#include "transfer/ItemBuilders.h"
#include "transfer/ReaderSupport.h"
#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

using json::Json;

// Type numbers that get a branch of their own in bitwardenJSON. Any other number, like a missing
// type, takes the login branch, so a new kind of item needs an entry here and a case there.
enum BitwardenType : std::int64_t { kSecureNote = 2, kCard = 3, kIdentity = 4, kSshKey = 5 };
constexpr std::int64_t kHiddenField = 1;

using GroupNames = std::unordered_map<std::string, std::string>;

// Folders and collections share one map, so groupOf can look up either kind of id the same way. An
// entry without a text id and a text name is skipped, and items that refer to it find no name
// here.
GroupNames groupNames(const Json& doc) {
    GroupNames names;
    for (std::string_view list : {"folders", "collections"}) {
        for (const Json* entry : objectsOf(doc, list)) {
            const Json* id = jsonMember(*entry, "id");
            const Json* name = jsonMember(*entry, "name");
            // A collection read after a folder of the same id names it.
            if (id && id->is_string() && name && name->is_string()) names[id->get<std::string>()] = name->get<std::string>();
        }
    }
    return names;
}

// The folder comes first; an id that names cannot resolve falls through to the collections instead
// of ending the search. Just the first collection is tried: with an unknown folderId and
// collectionIds c1, c2, the result is the name of c1, or empty if c1 is unknown, even when c2 has
// a name.
std::string groupOf(const Json& item, const GroupNames& names) {
    if (const Json* folder = jsonMember(item, "folderId"); folder && folder->is_string()) {
        if (auto it = names.find(folder->get<std::string>()); it != names.end()) return it->second;
    }
    const std::vector<std::string> collections = textsOf(item, "collectionIds");
    if (!collections.empty()) {
        if (auto it = names.find(collections.front()); it != names.end()) return it->second;
    }
    return {};
}

// Month and year are two values in the export but one field here: "4" and "2027" become "4/2027".
std::vector<FieldInput> cardFields(const Json& card) {
    return {
        {"cardholder name", textOf(card, "cardholderName"), FieldKind::text},
        {"number", textOf(card, "number"), FieldKind::concealed},
        {"expiry date", joinNonEmpty({textOf(card, "expMonth"), textOf(card, "expYear")}, "/"), FieldKind::monthYear},
        {"verification number", textOf(card, "code"), FieldKind::concealed},
        {"type", textOf(card, "brand"), FieldKind::text},
    };
}

std::vector<FieldInput> identityFields(const Json& id) {
    // The seven address parts become one field, in this order, so the list below has a single
    // address entry.
    const std::string address =
        joinNonEmpty({textOf(id, "address1"), textOf(id, "address2"), textOf(id, "address3"), textOf(id, "city"),
                      textOf(id, "state"), textOf(id, "postalCode"), textOf(id, "country")},
                     ", ");
    return {
        {"first name", textOf(id, "firstName"), FieldKind::text},
        {"last name", textOf(id, "lastName"), FieldKind::text},
        {"company", textOf(id, "company"), FieldKind::text},
        {"address", address, FieldKind::address},
        {"phone", textOf(id, "phone"), FieldKind::phone},
        {"email", textOf(id, "email"), FieldKind::email},
        {"username", textOf(id, "username"), FieldKind::text},
        {"SSN", textOf(id, "ssn"), FieldKind::concealed},
        {"passport number", textOf(id, "passportNumber"), FieldKind::concealed},
        {"license number", textOf(id, "licenseNumber"), FieldKind::concealed},
        // Bitwarden keeps these two as well; after the others, so their order stays as above.
        {"middle name", textOf(id, "middleName"), FieldKind::text},
        {"title", textOf(id, "title"), FieldKind::text},
    };
}

std::vector<FieldInput> sshKeyFields(const Json& key) {
    return {
        {"private key", textOf(key, "privateKey"), FieldKind::sshPrivateKey},
        {"public key", textOf(key, "publicKey"), FieldKind::text},
        {"fingerprint", textOf(key, "keyFingerprint"), FieldKind::text},
    };
}

// Each earlier password becomes one version: the item as it is, with that password in its place.
void addPasswordHistory(Item& item, const Json& entry) {
    for (const Json* old : objectsOf(entry, "passwordHistory")) {
        const Json* password = jsonMember(*old, "password");
        // An entry without a text password makes no version. countPasswords applies the same test,
        // so the number in its warning matches what a login would have kept.
        if (!password || !password->is_string()) continue;
        // The fields alone: a copy of the whole item would copy the history grown so far, each time.
        Item copy;
        // Each version starts again from the item's current fields, and setField then changes the
        // copy alone. The item keeps its present password, and no version inherits the password of
        // the one before.
        copy.fields = item.fields;
        copy.setField("password", password->get<std::string>(), FieldKind::concealed);
        // A date that is missing or cannot be parsed does not cost the password: the version is
        // then stamped with the time of the import.
        const std::optional<Timestamp> saved = parseDateTime(textOf(*old, "lastUsedDate"));
        item.history.push_back(ItemVersion{saved ? *saved : now(), item.title, std::move(copy.fields), item.notes});
    }
}

// Used for the items that are not logins, where the earlier passwords are reported instead of
// stored.
std::size_t countPasswords(const Json& entry) {
    std::size_t n = 0;
    for (const Json* old : objectsOf(entry, "passwordHistory")) {
        if (const Json* p = jsonMember(*old, "password"); p && p->is_string()) ++n;
    }
    return n;
}

void addCustomFields(Item& item, const Json& entry) {
    for (const Json* field : objectsOf(entry, "fields")) {
        const std::string name = textOf(*field, "name");
        if (name.empty()) continue;
        std::string value;
        // Text is taken as it is and a boolean is spelled out, so a ticked box arrives as "true".
        // Any other JSON value, such as null or a number, leaves the text empty.
        if (const Json* v = jsonMember(*field, "value")) {
            if (v->is_string()) value = v->get<std::string>();
            if (v->is_boolean()) value = v->get<bool>() ? "true" : "false";
        }
        // A missing type gives an empty optional, which compares unequal to the constant, so such
        // a field becomes plain text and not a concealed one.
        const bool hidden = integerOf(*field, "type") == kHiddenField;
        // A custom field named like a built-in one ("Password") sits beside it instead of
        // overwriting the value the export holds there.
        keepField(item, name, std::move(value), hidden ? FieldKind::concealed : FieldKind::text);
    }
}

}  // namespace

ImportResult bitwardenJSON(std::string_view bytes, const Uuid& vaultId) {
    const Json doc = parseExportJson(bytes);
    if (!doc.is_object()) throw ImportError::unknownFormat();
    // Checked before any item is read, so that a protected export ends with advice the user can
    // follow and not with an empty or garbled result.
    if (isTrue(doc, "encrypted")) {
        throw ImportError::zip("This Bitwarden export is password-protected. Export again as unencrypted JSON.");
    }
    // Items refer to folders and collections by id, so the map must be complete before the loop
    // starts.
    const GroupNames names = groupNames(doc);

    ImportResult result;
    result.source = ImportSource::bitwardenJSON;
    // These pointers lead into doc, which has to stay alive and unchanged until the loop is done.
    const std::vector<const Json*> entries = objectsOf(doc, "items");
    result.items.reserve(entries.size());
    for (const Json* entryPtr : entries) {
        const Json& entry = *entryPtr;
        std::vector<std::string> tags = groupTags(result, groupOf(entry, names));
        const bool favorite = isTrue(entry, "favorite");
        const std::string name = textOf(entry, "name");
        std::string notes = textOf(entry, "notes");

        Item item;
        const std::optional<std::int64_t> type = integerOf(entry, "type");
        // A missing type counts as 1, which has no case of its own and so reaches the default
        // branch. An unknown number such as 9 ends there too and is imported as a login rather
        // than dropped.
        switch (type.value_or(1)) {
            case kSecureNote:
                item = make(vaultId, ItemCategory::secureNote, name, {}, {}, std::move(notes), std::move(tags), favorite);
                break;
            case kCard:
                item = make(vaultId, ItemCategory::creditCard, name, cardFields(objectOf(entry, "card")), {},
                            std::move(notes), std::move(tags), favorite);
                break;
            case kIdentity:
                item = make(vaultId, ItemCategory::identity, name, identityFields(objectOf(entry, "identity")), {},
                            std::move(notes), std::move(tags), favorite);
                break;
            case kSshKey:
                item = make(vaultId, ItemCategory::sshKey, name, sshKeyFields(objectOf(entry, "sshKey")), {},
                            std::move(notes), std::move(tags), favorite);
                break;
            default: {
                const Json& login = objectOf(entry, "login");
                std::vector<std::string> uris;
                // Addresses are collected in the order of the export, since the first one is also
                // handed to the login builder; entries without a text address are passed over.
                for (const Json* uri : objectsOf(login, "uris")) {
                    if (const Json* u = jsonMember(*uri, "uri"); u && u->is_string()) uris.push_back(u->get<std::string>());
                }
                // The local variable login hides the function of that name, hence the qualified
                // call. The first address is copied here, before the whole list is moved into the
                // item below.
                item = Importer::login(vaultId, name, uris.empty() ? std::string() : uris.front(),
                                       textOf(login, "username"), textOf(login, "password"), textOf(login, "totp"),
                                       std::move(notes), std::move(tags), favorite);
                // Replaces the addresses the builder set from the first one alone with the
                // complete list.
                item.urls = std::move(uris);
                // Needs the finished login, as every version copies its fields, title and notes.
                // Custom fields are added after the switch and so are not part of these versions.
                addPasswordHistory(item, entry);
                if (const Json* passkeys = jsonMember(login, "fido2Credentials");
                    passkeys && passkeys->is_array() && !passkeys->empty()) {
                    result.warnings.push_back(quotedTitle(item) + ": its passkey could not be imported; sign in with "
                                              "the password and add a new passkey.");
                }
                break;
            }
        }
        // Decided by the category of the item built above, so a further kind of item that is not a
        // login gets this warning without a change here.
        if (item.category != ItemCategory::login) {
            if (const std::size_t n = countPasswords(entry)) {
                result.warnings.push_back(quotedTitle(item) + ": " + counted(n, "earlier password", "earlier passwords") +
                                          " of its history could not be kept; only logins keep a password history.");
            }
        }
        // Has to follow the switch: each branch assigns item as a whole, and fields added earlier
        // would be lost.
        addCustomFields(item, entry);
        result.items.push_back(std::move(item));
    }
    return result;
}

}  // namespace quenvar::Importer
