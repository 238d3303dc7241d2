#include "model/FieldKind.h"

#include <array>

#include "model/EnumTable.h"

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

const KindInfo& info(FieldKind kind) { return kTable[static_cast<std::size_t>(kind)]; }

}  // namespace

std::span<const FieldKind> allFieldKinds() { return kAll; }

std::string_view rawValue(FieldKind kind) { return info(kind).raw; }
std::string_view title(FieldKind kind) { return info(kind).title; }
bool isSecret(FieldKind kind) { return info(kind).secret; }

std::optional<FieldKind> fieldKindFromRaw(std::string_view raw) { return enumtable::fromRaw(kTable, raw); }

}  // namespace quenvar
