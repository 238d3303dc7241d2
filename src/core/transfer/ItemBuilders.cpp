#include "transfer/ItemBuilders.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "model/DomainMatcher.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "text/Unicode.h"
#include "transfer/Trim.h"

namespace quenvar::Importer {
namespace {

// Random version-4 ids from the secure source, 256 per draw: drawing each id on its own was half
// the time of a large import. Ids are not secrets; a forked child would repeat the parent's rest of
// the pool, and no importer forks.
Uuid freshId() {
    thread_local std::array<std::uint8_t, 4096> pool;
    thread_local std::size_t used = pool.size();
    if (used == pool.size()) {
        secureRandomFill(pool);
        used = 0;
    }
    Uuid u;
    std::copy_n(pool.begin() + static_cast<std::ptrdiff_t>(used), u.bytes.size(), u.bytes.begin());
    used += u.bytes.size();
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
    return u;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Item::setField's label match (full case folding), without allocating for ASCII labels.
bool sameLabel(std::string_view a, std::string_view b) {
    if (text::isAscii(a) && text::isAscii(b)) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
    }
    return text::equalsIgnoringCase(a, b);
}

}  // namespace

Item make(const Uuid& vaultId, ItemCategory category, std::string_view title, std::vector<FieldInput> fields,
          const std::vector<std::string>& urls, std::string notes, std::vector<std::string> tags, bool favorite) {
    Item item;
    item.id = freshId();
    item.vaultId = vaultId;
    item.category = category;
    item.title = trimSpacesAndLineBreaks(title);
    item.favorite = favorite;
    item.tags = std::move(tags);
    item.notes = std::move(notes);
    item.createdAt = now();
    item.updatedAt = item.createdAt;
    item.fields.reserve(fields.size());
    // As Item::setField: a label met again (ignoring case) replaces the value and keeps the rest.
    for (FieldInput& f : fields) {
        if (f.value.empty()) continue;
        auto same = std::find_if(item.fields.begin(), item.fields.end(),
                                 [&](const Field& existing) { return sameLabel(existing.label, f.label); });
        if (same != item.fields.end()) {
            same->value = std::move(f.value);
        } else {
            item.fields.push_back(Field{freshId(), std::move(f.label), std::move(f.value), f.kind, std::nullopt});
        }
    }
    for (const std::string& url : urls) {
        std::string trimmed = trimSpaces(url);
        if (trimmed.empty() || trimmed == "http://" || trimmed == "http://sn") continue;
        item.urls.push_back(std::move(trimmed));
    }
    return item;
}

Item login(const Uuid& vaultId, std::string_view title, std::string_view url, std::string user, std::string pass,
           std::string_view totp, std::string notes, std::vector<std::string> tags, bool favorite) {
    std::string chosen(title);
    if (chosen.empty()) {
        // The website "www." has an empty host, which is no title either.
        const auto host = DomainMatcher::host(url);
        chosen = host && !host->empty() ? *host : "Login";
    }
    std::vector<FieldInput> fields;
    fields.reserve(3);
    fields.push_back({"username", std::move(user), FieldKind::email});
    fields.push_back({"password", std::move(pass), FieldKind::concealed});
    fields.push_back({"one-time password", trimSpaces(totp), FieldKind::totp});
    std::vector<std::string> urls;
    if (!url.empty()) urls.emplace_back(url);
    return make(vaultId, ItemCategory::login, chosen, std::move(fields), urls, std::move(notes), std::move(tags),
                favorite);
}

}  // namespace quenvar::Importer
