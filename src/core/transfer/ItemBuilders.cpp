#include "transfer/ItemBuilders.h"

#include "model/DomainMatcher.h"
#include "platform/Clock.h"
#include "text/Unicode.h"

namespace quenvar::Importer {

Item make(const Uuid& vaultId, ItemCategory category, std::string_view title, std::vector<FieldInput> fields,
          const std::vector<std::string>& urls, std::string notes, std::vector<std::string> tags, bool favorite) {
    Item item;
    item.id = Uuid::random();
    item.vaultId = vaultId;
    item.category = category;
    item.title = text::trimWhitespaceAndNewlines(title);
    item.favorite = favorite;
    item.tags = std::move(tags);
    item.notes = std::move(notes);
    item.createdAt = now();
    item.updatedAt = item.createdAt;
    item.fields.reserve(fields.size());
    for (FieldInput& f : fields) {
        if (!f.value.empty()) item.setField(f.label, std::move(f.value), f.kind);
    }
    for (const std::string& url : urls) {
        std::string trimmed = text::trimWhitespace(url);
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
    fields.push_back({"one-time password", text::trimWhitespace(totp), FieldKind::totp});
    std::vector<std::string> urls;
    if (!url.empty()) urls.emplace_back(url);
    return make(vaultId, ItemCategory::login, chosen, std::move(fields), urls, std::move(notes), std::move(tags),
                favorite);
}

}  // namespace quenvar::Importer
