/*
 * Holds the fixed facts about item categories and turns text into a category. One constant table,
 * indexed by the value of the enumerator, gives the raw text, title, symbol, hue and field
 * template. templateFields makes real fields from a template; the Item constructor calls it, while
 * reading a stored item does not, so a changed template reaches new items only. parseItemCategory
 * reduces its input to letters and compares it with keys derived from the same table, then with
 * fixed aliases.
 */
#include "model/ItemCategory.h"

#include <array>
#include <string>
#include <utility>

#include "model/EnumTable.h"
#include "text/Unicode.h"

namespace quenvar {
namespace {

// Label and kind both steer the getters of Item: "password", "username" and "email" are found by
// label, and failing that the first concealed or email-kind field is taken. In a template without
// a "password" label, the order of the concealed rows therefore decides what Item::password()
// gives.
struct TemplateField {
    std::string_view label;
    FieldKind kind;
};

using K = FieldKind;

// The username has kind email but is found by its label. The one-time password is found by its
// kind, so its label can change without affecting Item::totpSecret().
constexpr TemplateField kLogin[] = {{"username", K::email}, {"password", K::concealed}, {"one-time password", K::totp}};
constexpr TemplateField kPassword[] = {{"password", K::concealed}};
// No label here is "password", so Item::password() gives the first concealed field: the number,
// not the verification number or the PIN.
constexpr TemplateField kCreditCard[] = {{"cardholder name", K::text}, {"number", K::concealed},
                                         {"expiry date", K::monthYear}, {"verification number", K::concealed},
                                         {"PIN", K::concealed},           {"type", K::text}};
// Item::username() stops at the "username" field, even a blank one, and does not go on to "email".
// The "website" field is separate from Item::urls, so primaryURL() does not see it.
constexpr TemplateField kIdentity[] = {{"first name", K::text}, {"last name", K::text},  {"birth date", K::date},
                                       {"occupation", K::text}, {"company", K::text},    {"address", K::address},
                                       {"phone", K::phone},     {"email", K::email},     {"username", K::text},
                                       {"website", K::url}};
constexpr TemplateField kDocument[] = {{"file", K::file}};
// sshPrivateKey counts as secret but is a different kind from concealed, so Item::password() gives
// none for these fields.
constexpr TemplateField kSshKey[] = {{"private key", K::sshPrivateKey}, {"public key", K::text},
                                     {"fingerprint", K::text},          {"key type", K::text}};
// Labels are compared whole, so "password" is found and "router admin password" is not mistaken
// for it.
constexpr TemplateField kWifi[] = {{"network name", K::text}, {"password", K::concealed},
                                   {"security type", K::text}, {"router admin password", K::concealed}};
constexpr TemplateField kApiCredential[] = {{"username", K::text}, {"credential", K::concealed}, {"type", K::text},
                                            {"hostname", K::url},  {"expires", K::date}};
// The account number stands before the PIN and is thus what Item::password() gives.
constexpr TemplateField kBankAccount[] = {{"bank name", K::text},      {"name on account", K::text},
                                          {"account type", K::text},   {"routing number", K::text},
                                          {"account number", K::concealed}, {"SWIFT", K::text},
                                          {"IBAN", K::text},           {"PIN", K::concealed}};
constexpr TemplateField kPassport[] = {{"type", K::text},          {"issuing country", K::text},
                                       {"number", K::concealed},   {"full name", K::text},
                                       {"sex", K::text},           {"nationality", K::text},
                                       {"date of birth", K::date}, {"place of birth", K::text},
                                       {"issued on", K::date},     {"expiry date", K::date}};
// The expiry date is a monthYear here, while the passport template uses a full date under the same
// label.
constexpr TemplateField kDriverLicense[] = {{"full name", K::text},     {"address", K::address},
                                            {"date of birth", K::date}, {"height", K::text},
                                            {"number", K::concealed},   {"license class", K::text},
                                            {"state", K::text},         {"country", K::text},
                                            {"expiry date", K::monthYear}};
// The registered email is the only email-kind field and no label is "username" or "email", so
// Item::username() gives this one.
constexpr TemplateField kSoftwareLicense[] = {{"version", K::text},          {"license key", K::concealed},
                                              {"licensed to", K::text},      {"registered email", K::email},
                                              {"company", K::text},          {"download page", K::url},
                                              {"publisher", K::text},        {"order number", K::text}};
constexpr TemplateField kServer[] = {{"URL", K::url},
                                     {"username", K::text},
                                     {"password", K::concealed},
                                     {"admin console URL", K::url},
                                     {"admin console username", K::text},
                                     {"admin console password", K::concealed}};
constexpr TemplateField kDatabase[] = {{"type", K::text},     {"server", K::text},   {"port", K::text},
                                       {"database", K::text}, {"username", K::text}, {"password", K::concealed},
                                       {"SID", K::text},      {"connection options", K::text}};
// There is no "username" label, so Item::username() goes on to the "email" label and gives the
// address.
constexpr TemplateField kEmail[] = {{"email", K::email},
                                    {"password", K::concealed},
                                    {"IMAP server", K::text},
                                    {"SMTP server", K::text},
                                    {"port", K::text}};
constexpr TemplateField kMembership[] = {{"group", K::text},           {"website", K::url},
                                         {"telephone", K::phone},      {"member name", K::text},
                                         {"member since", K::monthYear}, {"expiry date", K::monthYear},
                                         {"member ID", K::text},       {"PIN", K::concealed}};
constexpr TemplateField kMedical[] = {{"date", K::date},       {"location", K::text},
                                      {"healthcare professional", K::text},
                                      {"patient", K::text},    {"reason for visit", K::text},
                                      {"medication", K::text}, {"dosage", K::text},
                                      {"notes", K::text}};
// The private key has kind concealed, not sshPrivateKey, so Item::password() gives it. The label
// "user name" has a blank and does not match "username", so Item::username() gives none.
constexpr TemplateField kPasskey[] = {{"relying party", K::url}, {"user name", K::text},
                                      {"user handle", K::text},  {"credential id", K::text},
                                      {"private key", K::concealed}, {"created", K::date}};

// The views and the span point at string literals and at the constant arrays above, so they stay
// valid for the whole run. An empty span stands for a category without template fields, as with
// secureNote and custom.
struct CategoryInfo {
    ItemCategory value;
    std::string_view raw;
    std::string_view title;
    std::string_view symbol;
    double hue;
    std::span<const TemplateField> fields;
};

using C = ItemCategory;

// The hyphen in "Wi‑Fi Router" is U+2011 NON-BREAKING HYPHEN.
constexpr CategoryInfo kTable[] = {
    {C::login, "login", "Login", "person.crop.circle", 0.68, kLogin},
    {C::password, "password", "Password", "key", 0.58, kPassword},
    {C::creditCard, "creditCard", "Credit Card", "creditcard", 0.10, kCreditCard},
    {C::identity, "identity", "Identity", "person.text.rectangle", 0.82, kIdentity},
    {C::secureNote, "secureNote", "Secure Note", "note.text", 0.14, {}},
    {C::document, "document", "Document", "doc", 0.60, kDocument},
    {C::sshKey, "sshKey", "SSH Key", "terminal", 0.00, kSshKey},
    {C::wifi, "wifi", "Wi\u2011Fi Router", "wifi", 0.50, kWifi},
    {C::apiCredential, "apiCredential", "API Credential", "chevron.left.forwardslash.chevron.right", 0.72,
     kApiCredential},
    {C::bankAccount, "bankAccount", "Bank Account", "building.columns", 0.36, kBankAccount},
    {C::passport, "passport", "Passport", "airplane", 0.55, kPassport},
    {C::driverLicense, "driverLicense", "Driver License", "car", 0.08, kDriverLicense},
    {C::softwareLicense, "softwareLicense", "Software License", "app.badge", 0.78, kSoftwareLicense},
    {C::server, "server", "Server", "server.rack", 0.62, kServer},
    {C::database, "database", "Database", "cylinder", 0.45, kDatabase},
    {C::email, "email", "Email Account", "envelope", 0.56, kEmail},
    {C::membership, "membership", "Membership", "person.2", 0.90, kMembership},
    {C::medical, "medical", "Medical Record", "cross.case", 0.98, kMedical},
    {C::custom, "custom", "Custom", "square.grid.2x2", 0.00, {}},
    {C::passkey, "passkey", "Passkey", "person.badge.key", 0.40, kPasskey},
};
// A new category needs its row at the same position as its enumerator, since info() finds rows by
// position alone.
static_assert(enumtable::inDeclarationOrder(kTable), "the table is indexed by the enumeration's value");
constexpr auto kAll = enumtable::allValues(kTable);

// There is no range check, so text from outside has to go through itemCategoryFromRaw or
// parseItemCategory rather than a cast from a number.
const CategoryInfo& info(ItemCategory category) { return kTable[static_cast<std::size_t>(category)]; }

// Common words for a category that neither its raw value nor its title gives.
constexpr struct {
    // Compared with the result of lettersKey, so a key may hold lower-case letters only: "api key"
    // with its blank would never match.
    std::string_view key;
    ItemCategory value;
} kAliases[] = {
    {"note", C::secureNote},          {"securenotes", C::secureNote},     {"card", C::creditCard},
    {"creditcards", C::creditCard},   {"apikey", C::apiCredential},       {"apicredentials", C::apiCredential},
    {"wireless", C::wifi},            {"wifirouter", C::wifi},            {"wirelessrouter", C::wifi},
    {"ssh", C::sshKey},               {"licence", C::softwareLicense},    {"license", C::softwareLicense},
    {"emailaccount", C::email},       {"driverslicense", C::driverLicense}, {"driverslicence", C::driverLicense},
};

// The text lower-cased with everything but letters removed. A user-perceived character counts as
// a letter when its first code point is one, so its combining marks stay with it.
std::string lettersKey(std::string_view text) {
    // The parameter named text does not hide the namespace here, because a name before :: is
    // looked up only among namespaces, types and templates.
    const std::string lower = text::lowercased(text);
    std::string key;
    // Plain ASCII needs no splitting into clusters. "API-Key 2" becomes "apikey": the hyphen, the
    // blank and the digit all drop out.
    if (text::isAscii(lower)) {
        for (char c : lower)
            if (c >= 'a' && c <= 'z') key.push_back(c);
        return key;
    }
    // The title of the wifi category comes through here because its hyphen is not ASCII. The
    // hyphen and the blank do not begin with a letter and are left out, which gives "wifirouter".
    for (const std::string& cluster : text::graphemeClusters(lower)) {
        const std::u32string points = text::toCodePoints(cluster);
        if (!points.empty() && text::isLetter(points.front())) key += cluster;
    }
    return key;
}

// Per category, the keys of its raw value and of its title, worked out once.
const std::array<std::pair<std::string, std::string>, std::size(kTable)>& categoryKeys() {
    // Built on the first call and shared from then on. The language guarantees a single
    // initialisation even when first calls run at the same time, and the array is constant
    // afterwards.
    static const auto keys = [] {
        std::array<std::pair<std::string, std::string>, std::size(kTable)> out;
        for (std::size_t i = 0; i < std::size(kTable); ++i) {
            // The raw value is only lower-cased, which is enough while raw values consist of
            // letters. One with a digit or hyphen would never match here, because the input has
            // lost such characters.
            out[i] = {text::lowercased(kTable[i].raw), lettersKey(kTable[i].title)};
        }
        return out;
    }();
    return keys;
}

}  // namespace

std::span<const ItemCategory> allCategories() { return kAll; }

std::string_view rawValue(ItemCategory category) { return info(category).raw; }
std::string_view title(ItemCategory category) { return info(category).title; }
std::string_view symbol(ItemCategory category) { return info(category).symbol; }
double hue(ItemCategory category) { return info(category).hue; }

std::optional<ItemCategory> itemCategoryFromRaw(std::string_view raw) { return enumtable::fromRaw(kTable, raw); }

std::vector<Field> templateFields(ItemCategory category) {
    std::vector<Field> fields;
    fields.reserve(info(category).fields.size());
    // Field::make runs once per row on every call, so two items of the same category never share
    // field ids.
    for (const auto& f : info(category).fields) fields.push_back(Field::make(std::string(f.label), "", f.kind));
    return fields;
}

std::optional<ItemCategory> parseItemCategory(std::string_view text) {
    const std::string key = lettersKey(text);
    // Input without a letter, such as "123" or an empty text, ends here.
    if (key.empty()) return std::nullopt;
    const auto& keys = categoryKeys();
    // Table keys go before aliases, so an alias cannot take over a raw value or title. "Driver's
    // License" becomes "driverslicense", which differs from the key "driverlicense" and is found
    // only among the aliases.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (key == keys[i].first || key == keys[i].second) return kTable[i].value;
    }
    for (const auto& alias : kAliases) {
        if (key == alias.key) return alias.value;
    }
    return std::nullopt;
}

}  // namespace quenvar
