/*
 * Answers questions about field kinds from one constant table, where the value of an enumerator is
 * the index of its row with raw text, title and secrecy flag. Text is turned back into a kind by
 * an exact match on the raw value or, for looser input, by folding the spelling and searching a
 * second table of plain words. Both tables are constants, so the views and spans handed out stay
 * valid for the whole run.
 */
#include "model/FieldKind.h"

#include <array>

#include <string>

#include "model/EnumTable.h"
#include "text/Unicode.h"

namespace quenvar {
namespace {

struct KindInfo {
    FieldKind value;
    std::string_view raw;
    std::string_view title;
    bool secret;
};

// The hyphen in "One‑time password" is U+2011 NON-BREAKING HYPHEN.
constexpr KindInfo kTable[] = {
    {FieldKind::text, "text", "Text", false},
    {FieldKind::concealed, "concealed", "Password", true},
    {FieldKind::email, "email", "Email", false},
    {FieldKind::url, "url", "URL", false},
    {FieldKind::phone, "phone", "Phone", false},
    {FieldKind::date, "date", "Date", false},
    {FieldKind::monthYear, "monthYear", "Month / Year", false},
    {FieldKind::totp, "totp", "One\u2011time password", true},
    {FieldKind::address, "address", "Address", false},
    {FieldKind::file, "file", "File", false},
    {FieldKind::sshPrivateKey, "sshPrivateKey", "SSH private key", true},
};
static_assert(enumtable::inDeclarationOrder(kTable), "the table is indexed by the enumeration's value");
constexpr auto kAll = enumtable::allValues(kTable);

// There is no range check: the kind must be a declared enumerator, or the index leaves the table.
const KindInfo& info(FieldKind kind) { return kTable[static_cast<std::size_t>(kind)]; }

// Keys are compared with folded text, so a new one must be lower-case and hold no "_" or "-".
constexpr struct {
    std::string_view key;
    FieldKind value;
} kWords[] = {
    {"password", FieldKind::concealed}, {"secret", FieldKind::concealed}, {"concealed", FieldKind::concealed},
    {"string", FieldKind::text},        {"text", FieldKind::text},        {"otp", FieldKind::totp},
    {"totp", FieldKind::totp},          {"monthyear", FieldKind::monthYear}, {"url", FieldKind::url},
    {"website", FieldKind::url},        {"email", FieldKind::email},      {"phone", FieldKind::phone},
    {"tel", FieldKind::phone},          {"date", FieldKind::date},        {"file", FieldKind::file},
    {"document", FieldKind::file},      {"sshkey", FieldKind::sshPrivateKey},
    {"sshprivatekey", FieldKind::sshPrivateKey}, {"address", FieldKind::address},
};

}  // namespace

std::span<const FieldKind> allFieldKinds() { return kAll; }

std::string_view rawValue(FieldKind kind) { return info(kind).raw; }
std::string_view title(FieldKind kind) { return info(kind).title; }
bool isSecret(FieldKind kind) { return info(kind).secret; }

std::optional<FieldKind> fieldKindFromRaw(std::string_view raw) { return enumtable::fromRaw(kTable, raw); }

std::optional<FieldKind> parseFieldKind(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    if (auto exact = fieldKindFromRaw(*text)) return exact;
    std::string key = text::lowercased(*text);
    std::erase(key, '_');
    std::erase(key, '-');
    // "SSH-Private_Key" arrives here as "sshprivatekey" and gives sshPrivateKey, while "Month /
    // Year" still has its blanks and slash and gives none.
    for (const auto& word : kWords) {
        if (key == word.key) return word.value;
    }
    return std::nullopt;
}

}  // namespace quenvar
