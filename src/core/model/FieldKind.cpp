#include "model/FieldKind.h"

#include <array>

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
constexpr std::size_t kCount = std::size(kTable);

constexpr bool tableIsInDeclarationOrder() {
    for (std::size_t i = 0; i < kCount; ++i) {
        if (static_cast<std::size_t>(kTable[i].value) != i) return false;
    }
    return true;
}
static_assert(tableIsInDeclarationOrder(), "the table is indexed by the enumeration's value");

constexpr std::array<FieldKind, kCount> kAll = [] {
    std::array<FieldKind, kCount> all{};
    for (std::size_t i = 0; i < kCount; ++i) all[i] = kTable[i].value;
    return all;
}();

const KindInfo& info(FieldKind kind) { return kTable[static_cast<std::size_t>(kind)]; }

}  // namespace

std::span<const FieldKind> allFieldKinds() { return kAll; }

std::string_view rawValue(FieldKind kind) { return info(kind).raw; }
std::string_view title(FieldKind kind) { return info(kind).title; }
bool isSecret(FieldKind kind) { return info(kind).secret; }

std::optional<FieldKind> fieldKindFromRaw(std::string_view raw) {
    for (const auto& row : kTable) {
        if (row.raw == raw) return row.value;
    }
    return std::nullopt;
}

}  // namespace quenvar
