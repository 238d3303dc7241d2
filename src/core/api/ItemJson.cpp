/*
 * Builds the JSON objects the API answers with and changes none of its inputs. The full form
 * starts from the summary and adds to it, so a key added to the summary appears in both. The store
 * supplies what an item does not hold itself, such as its vault's name, and the clock is read only
 * for the one-time code.
 */
#include "api/ItemJson.h"

#include "store/VaultStore.h"
#include "platform/Clock.h"
#include "text/Base64.h"
#include "tools/TOTP.h"

namespace quenvar::api {
namespace {

using json::Json;

// A missing value becomes null, so the key stays in the object and clients need not test for it.
Json optionalText(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// The name of the first vault of the payload with that id; travel mode does not hide it.
std::string vaultName(const VaultStore& store, const Uuid& vaultId) {
    for (const Vault& vault : store.payload().vaults) {
        if (vault.id == vaultId) return vault.name;
    }
    // An id that belongs to no vault gives an empty name instead of an error.
    return {};
}

}  // namespace

bool isPresentDocument(const Field& field) { return field.kind == FieldKind::file && !field.value.empty(); }

// The reference points into `file`, so it must not be kept longer than that field.
const std::string& shownFileName(const Field& file) { return file.fileName ? *file.fileName : file.label; }

std::int64_t documentSize(const Field& file) {
    // Decodes the whole content just to count its bytes: "aGk=" gives 2.
    const auto bytes = text::base64Decode(file.value);
    return bytes ? static_cast<std::int64_t>(bytes->size()) : 0;
}

Json summary(const VaultStore& store, const Item& item) {
    bool hasDocument = false;
    // Once a document has been found, the || skips the test for the remaining fields.
    for (const Field& field : item.fields) hasDocument = hasDocument || isPresentDocument(field);
    return {
        {"id", item.id.upper()},
        {"title", item.title},
        {"category", std::string(rawValue(item.category))},
        {"urls", item.urls},
        {"username", optionalText(item.username())},
        {"hasTotp", item.totpSecret().has_value()},
        {"favorite", item.favorite},
        {"tags", item.tags},
        {"agentAccess", item.agentAccess},
        {"vaultId", item.vaultId.upper()},
        {"vault", vaultName(store, item.vaultId)},
        {"hasDocument", hasDocument},
        {"createdAt", formatISO8601(item.createdAt)},
        {"updatedAt", formatISO8601(item.updatedAt)},
    };
}

Json full(const VaultStore& store, const Item& item) {
    Json object = summary(store, item);
    object["password"] = optionalText(item.password());
    object["notes"] = item.notes;
    Json fields = Json::array();
    Json documents = Json::array();
    for (const Field& field : item.fields) {
        // File fields stay out of `fields`, which keeps their encoded content out of this object.
        // Those with content are listed under `documents` with a name and size; empty ones appear
        // in neither list.
        if (field.kind != FieldKind::file) {
            fields.push_back({{"label", field.label}, {"value", field.value}, {"kind", std::string(rawValue(field.kind))}});
        } else if (!field.value.empty()) {
            documents.push_back({{"label", field.label}, {"fileName", shownFileName(field)}, {"size", documentSize(field)}});
        }
    }
    object["fields"] = std::move(fields);
    object["documents"] = std::move(documents);
    // The key is left out, not null, when there is no secret or it does not parse, so an item can
    // have hasTotp true and still no totp.
    if (auto secret = item.totpSecret()) {
        if (auto totp = TOTP::parse(*secret)) object["totp"] = totp->code(now());
    }
    return object;
}

Json vaultJSON(const VaultStore& store, const Vault& vault, const APIClient& client) {
    std::int64_t count = 0;
    for (const Item* item : store.activeItemPointers()) {
        // Agents are counted by the same rule that candidates uses to list items, so the number
        // agrees with what they can look up.
        if (item->vaultId == vault.id && (client.kind != APIClient::Kind::agent || item->agentAccess)) ++count;
    }
    return {{"id", vault.id.upper()},
            {"name", vault.name},
            {"symbol", vault.symbol},
            {"travelSafe", vault.travelSafe},
            {"items", count}};
}

Json documentJSON(const Uuid& itemId, const Field& file) {
    // The content goes out just as the field holds it, even when it is not valid base64 and the
    // size is therefore 0.
    return {{"itemId", itemId.upper()},
            {"label", file.label},
            {"fileName", shownFileName(file)},
            {"contentBase64", file.value},
            {"size", documentSize(file)}};
}

Json findingJSON(const VaultStore& store, const VudududuzaReport::Finding& finding) {
    // The title is read from the store at this moment, so a rename since the audit shows up here.
    const auto item = store.item(finding.itemId);
    return {{"kind", std::string(rawValue(finding.kind))},
            {"itemId", finding.itemId.upper()},
            {"title", item ? item->title : std::string()},
            {"detail", finding.detail}};
}

Json trashReply(const Item& item) { return {{"id", item.id.upper()}, {"title", item.title}, {"trashed", true}}; }

Json totpReply(std::string code, std::int64_t secondsRemaining) {
    return {{"code", std::move(code)}, {"secondsRemaining", secondsRemaining}};
}

Json fieldReply(std::string_view label, std::string_view value, FieldKind kind, const Uuid& itemId) {
    return {{"label", label}, {"value", value}, {"kind", std::string(rawValue(kind))}, {"itemId", itemId.upper()}};
}

Json readReply(std::string_view value, const Item& item, std::string_view field) {
    return {{"value", value}, {"itemId", item.id.upper()}, {"title", item.title}, {"field", field}};
}

Json shareReply(std::string_view fileName, std::string_view fileBytes, std::string_view passphrase,
                const std::optional<Timestamp>& expiresAt) {
    // Takes raw bytes and encodes them here, whereas documentJSON passes on a value that is
    // already text.
    return {{"fileName", fileName},
            {"contentBase64", text::base64Encode(fileBytes)},
            {"passphrase", passphrase},
            {"expiresAt", expiresAt ? Json(formatISO8601(*expiresAt)) : Json(nullptr)}};
}

}  // namespace quenvar::api
