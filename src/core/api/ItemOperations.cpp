/*
 * Creates and edits items in the store from JSON bodies, and seals a single item into a share
 * file. Creating and editing both run the body through apply on an item in memory first, so the
 * store is touched only once the item is complete. Sharing works on a copy of the item and leaves
 * the store alone.
 */
#include "api/ItemOperations.h"

#include "api/BodyMembers.h"
#include "api/ItemEdits.h"
#include "api/ItemLookup.h"
#include "model/DomainMatcher.h"
#include "model/ItemCategory.h"
#include "model/VaultJson.h"
#include "platform/Clock.h"
#include "share/SharedItemFile.h"
#include "share/Sharing.h"
#include "store/VaultStore.h"
#include "text/Unicode.h"
#include "tools/GeneratorOptions.h"
#include "tools/PasswordGenerator.h"

namespace quenvar::api {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

Vault targetVault(const VaultStore& store, const json::Json& body, const CreateOptions& options) {
    // A vault given as text must resolve, and findVault's 404 or 409 passes through; only an
    // absent or non-text member falls back to the first visible vault.
    if (const std::string* vault = textMember(body, "vault")) return findVault(store, *vault);
    const auto visible = store.visibleVaults();
    if (visible.empty()) throw APIError(400, options.noVaultMessage);
    return visible.front();
}

std::string fallbackTitle(const Item& item) {
    if (auto url = item.primaryURL()) {
        if (auto host = DomainMatcher::host(*url); host && !host->empty()) return *host;
    }
    return "New " + text::lowercased(title(item.category));
}

// Refuses, before any key derivation, a days count whose expiry the share file cannot carry.
void checkExpiryDays(std::int64_t days) {
    // Tested before the multiplication below, so that only a bounded count is turned into seconds.
    // Negative counts are accepted too: -2 moves the target 172,800 seconds into the past.
    bool inRange = days >= -kMaxShareDays && days <= kMaxShareDays;
    if (inRange) {
        const std::int64_t target = secondsSince1970(now()) + days * kSecondsPerDay;
        inRange = target >= secondsSince1970(kEarliestTimestamp) && target <= secondsSince1970(kLatestTimestamp);
    }
    if (!inRange) {
        throw APIError(400, "expiresDays " + std::to_string(days) +
                                " puts the expiry outside the years 1 to 9999. Give a smaller number of days.");
    }
}

}  // namespace

Item createItem(VaultStore& store, const json::Json& body, const APIClient& client, const CreateOptions& options) {
    const Vault vault = targetVault(store, body, options);
    ItemCategory category = ItemCategory::login;
    // Unrecognised category text leaves the item a login instead of failing.
    if (const std::string* text = textMember(body, "category")) category = parseItemCategory(*text).value_or(category);

    Item item(vault.id, category, "");
    apply(body, item);
    // Has to follow apply, so that a password from the body is kept and one is generated only when
    // there is none.
    if (options.generateLoginPassword && category == ItemCategory::login && !item.password()) {
        item.setField("password", PasswordGenerator::generate(GeneratorOptions{}), FieldKind::concealed);
    }
    // Also after apply, because the fallback title draws on the URL and category set there.
    if (item.title.empty()) item.title = fallbackTitle(item);
    // Without this mark, an agent could not find the item it has just created, since candidates
    // hides unmarked items from agents.
    if (client.kind == APIClient::Kind::agent) item.agentAccess = true;
    store.add(item);
    return item;
}

Item updateItem(VaultStore& store, const Item& item, const json::Json& body) {
    Item edited = item;
    apply(body, edited);
    store.update(edited, true);
    // Returns the item as the store now holds it, or the edited copy if the id is not found there.
    return store.item(edited.id).value_or(edited);
}

SealedShare shareItem(const Item& item, const std::string* passphrase, std::optional<std::int64_t> expiresInDays) {
    return sealShare(item, passphrase, expiresInDays).get();
}

Eventually<SealedShare> sealShare(const Item& item, const std::string* passphrase,
                                  std::optional<std::int64_t> expiresInDays) {
    // Runs during the call itself, so a bad count throws here and not from the deferred work.
    if (expiresInDays) checkExpiryDays(*expiresInDays);
    // A null and an empty passphrase both mean a generated one, which the caller learns from the
    // returned share.
    std::string chosen = passphrase && !passphrase->empty() ? *passphrase : Sharing::makePassphrase();
    // Everything the sealing needs is copied in: it may run on another thread, after the store
    // has moved on.
    return Eventually<SealedShare>::slow([item, chosen = std::move(chosen), expiresInDays] {
        SealedShare share;
        share.passphrase = chosen;
        share.fileBytes = Sharing::seal(item, share.passphrase, expiresInDays);
        // Read back from the sealed bytes, so the reported expiry is the one in the file and not a
        // second calculation from a later clock reading.
        share.expiresAt = SharedItemFile::fromJson(VaultJson::parse(share.fileBytes)).expiresAt;
        return Eventually<SealedShare>::Finish([share = std::move(share)] { return share; });
    });
}

std::string shareFileName(std::string_view title) {
    std::string name(title);
    // A title a/b becomes a-b.qvrshare, keeping the slash from acting as a path separator; a blank
    // title becomes item.qvrshare.
    std::replace(name.begin(), name.end(), '/', '-');
    name = text::trimWhitespace(name);
    if (name.empty()) name = "item";
    return name + ".qvrshare";
}

}  // namespace quenvar::api
