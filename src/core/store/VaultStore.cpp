/*
 * Keeps one vault decrypted in memory and mirrors it to one encrypted file. create and unlock turn
 * a password and a Secret Key into a key-encryption key, which seals or opens the random vault
 * key, which in turn seals or opens the payload. Views read the payload through the travel-mode,
 * archive and trash filters; edits change it in place and call save, which reseals and rewrites
 * the whole file. touch is the exception: it marks its stamp as pending for a later save. The
 * searches fill caches from const methods.
 */
#include "store/VaultStore.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "crypto/VaultCrypto.h"
#include "crypto/VaultError.h"
#include "model/DomainMatcher.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Random.h"
#include "store/FuzzyMatch.h"
#include "store/TextMatch.h"
#include "text/Base64.h"
#include "text/SecureText.h"
#include "text/Unicode.h"

namespace quenvar {
namespace {

// The vault file's directory holds nothing but the owner's secrets.
constexpr mode_t kDirectoryMode = 0700;
constexpr mode_t kFileMode = 0600;

// KDFParams carries its salt as text, so the 32 random bytes are base64-encoded before they go
// into the record.
std::string newSalt() {
    SecureBytes salt(32);
    secureRandomFill(salt.span());
    return text::base64Encode(salt.span());
}

// Authentication comes first, then parsing. vaultId must be the text the box was sealed with,
// because it is the associated data; the same box under another vault's id does not open.
VaultPayload openPayload(const SealedBoxData& box, const SecureBytes& vaultKey, std::string_view vaultId) {
    const SecureBytes plaintext = VaultCrypto::open(box, vaultKey.span(), vaultId);
    // decodePaddedPayload reads ahead of the text it parses. This ties the room VaultCrypto::open
    // leaves behind the plaintext to what the parser needs, so a change to either constant stops
    // the build instead of causing reads past the buffer.
    static_assert(VaultCrypto::kPlaintextPadding >= json::kReadPadding);
    try {
        return decodePaddedPayload(plaintext.view());
    } catch (const json::JsonError& e) {
        // Callers of the store handle VaultError, so the parser's own exception type does not
        // leave this function.
        throw VaultError::badFormat(VaultJson::badFormatDetail(e));
    }
}

// Checked before any derivation: PBKDF2 would run as long as the file asks.
void checkStoredRoundCount(const KDFParams& kdf) {
    // The limit itself is accepted; one round more is refused. The count comes from the file here,
    // so the error is badFormat, whereas checkNewRoundCount blames the caller's argument.
    if (kdf.iterations > VaultStore::kMaxIterations) throw VaultError::badFormat("iterations");
}

// Keeps the store from writing a count that checkStoredRoundCount would refuse at the next unlock,
// which would lock the owner out of a vault made here.
void checkNewRoundCount(std::int64_t iterations) {
    if (iterations > VaultStore::kMaxIterations) {
        throw VaultError::invalidArgument("A vault can use at most " + std::to_string(VaultStore::kMaxIterations) +
                                          " key-derivation rounds, not " + std::to_string(iterations) + ".");
    }
}

// Missing lastUsedAt counts as the earliest date, so never-used items follow every used one.
Timestamp lastUse(const Item& item) { return item.lastUsedAt.value_or(Timestamp::min()); }

// Detaches results from the payload: the pointers lead into payload_.items and go stale as soon as
// that vector grows, shrinks or is replaced. The pointers must not be null.
std::vector<Item> copies(const std::vector<const Item*>& items) {
    std::vector<Item> out;
    out.reserve(items.size());
    for (const Item* item : items) out.push_back(*item);
    return out;
}

// The best score over the item's candidate texts; none when none scores.
std::optional<std::int64_t> fuzzyItemScore(const FuzzyMatch::Query& query,
                                           const std::vector<FuzzyCandidateCache::Candidate>& candidates) {
    // Empty rather than 0 at the start, since a real match can score below zero: a prefix match in
    // a text of 1000 characters gives 800 - 1000 = -200. For the query "git", the title "github"
    // scores 800 - 6 = 794 and the tag "my github" scores 600 - 3 - 9/4 = 595, so the item gets
    // 794.
    std::optional<std::int64_t> best;
    for (const auto& c : candidates) {
        const auto s = FuzzyMatch::scoreFolded(query, c.text, c.simple ? nullptr : &c.characters);
        if (s && (!best || *s > *best)) best = s;
    }
    return best;
}

// Compares by canonical equivalence rather than by bytes, so an "é" typed as one code point and
// one typed as a letter plus accent count as the same entry. Tags and dismissed findings both rely
// on this to stay free of such doubles.
bool containsEqualText(const std::vector<std::string>& list, std::string_view text) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return text::canonicallyEqual(s, text); });
}

}  // namespace

// Takes over its parts without checking them or touching the disk. The caller must pass a vault
// key and a key-encryption key that belong to the file's wrappedKey; file.data may still be empty,
// as it is in create, provided save follows.
VaultStore::VaultStore(std::filesystem::path url, VaultFile file, VaultPayload payload, SecureBytes vaultKey,
                       SecureBytes kek)
    : url_(std::move(url)),
      file_(std::move(file)),
      payload_(std::move(payload)),
      vaultKey_(std::move(vaultKey)),
      kek_(std::move(kek)) {}

// ---- lifecycle ----

std::vector<Item> VaultStore::starterItems(const Uuid& vaultId, std::string_view name) {
    // The note is built from its text alone, so the fields are cleared. The vault name is copied
    // into that text at creation, and a later rename does not change it.
    Item welcome(vaultId, ItemCategory::secureNote, "Welcome to Quenvar");
    welcome.fields.clear();
    welcome.tags = {"Starter Kit"};
    welcome.notes = "This vault (\u201C" + std::string(name) +
                    "\u201D) is one encrypted file on your Mac. A few things worth knowing:\n"
                    "\n"
                    "\u2022 Your Secret Key is in your Emergency Kit and in Settings \u2192 Security. You need it with "
                    "your master password to open this vault on another device.\n"
                    "\u2022 Press \u2318N for a new login, \u21E7\u2318G for the password generator, \u21E7\u2318L to "
                    "lock.\n"
                    "\u2022 Install the browser extension to save and fill logins. Pair it from Settings \u2192 "
                    "Browser & Agents.\n"
                    "\u2022 Right\u2011click a vault in the sidebar to hide it in Travel Mode.\n"
                    "\u2022 Vudududuza (sidebar) tells you which passwords to fix first.\n"
                    "\n"
                    "Delete this note whenever you like.";

    Item identity(vaultId, ItemCategory::identity, "My Identity");
    identity.tags = {"Starter Kit"};
    identity.notes = "Fill this in once and the extension can complete sign\u2011up and checkout forms for you.";
    return {std::move(welcome), std::move(identity)};
}

std::unique_ptr<VaultStore> VaultStore::create(const std::filesystem::path& url, std::string name,
                                               std::string_view password, std::string_view secretKey,
                                               std::int64_t iterations) {
    // Runs before the salt, the keys and the derivation, so a refused count costs nothing and
    // leaves no file behind.
    checkNewRoundCount(iterations);
    VaultFile file;
    // The id has to exist before deriveKEK and seal, because it goes into both the derivation and
    // the associated data. Changing it afterwards would make the wrapped key and the payload
    // impossible to open.
    file.vaultId = Uuid::random().lower();
    file.kdf = KDFParams{"pbkdf2-sha256", iterations, newSalt()};
    SecureBytes kek = VaultCrypto::deriveKEK(password, secretKey, file.kdf, file.vaultId);

    // The vault key is random and independent of the password. Only its wrapping depends on the
    // password, which is what lets rewrap change the password while keeping this key.
    SecureBytes vaultKey(VaultCrypto::kKeyBytes);
    secureRandomFill(vaultKey.span());
    file.wrappedKey = VaultCrypto::seal(vaultKey.span(), kek.span(), file.vaultId);
    file.name = std::move(name);
    file.updatedAt = now();

    VaultPayload payload;
    const Vault personal = Vault::make("Personal", "house", true);
    payload.vaults = {personal};
    // name was moved into the file above, so the text is read from file.name. The items take the
    // id of the vault just made; under another id they would fail the visibility filter and appear
    // in no active list.
    payload.items = starterItems(personal.id, file.name);

    // save() seals the payload into `data`.
    std::unique_ptr<VaultStore> store(
        new VaultStore(url, std::move(file), std::move(payload), std::move(vaultKey), std::move(kek)));
    store->save();
    return store;
}

// Needs no password: it reads and parses the whole record, but both boxes stay sealed. unlock and
// reloadIfChanged start here, so they share its size limit, format check and error mapping.
VaultFile VaultStore::readHeader(const std::filesystem::path& url) {
    std::string bytes;
    try {
        // Read with room for the parser to read ahead, so the 20 MB of a large vault are not copied.
        bytes = file::readAll(url, kMaxVaultFileBytes, json::kReadPadding);
    } catch (const std::system_error& e) {
        // System errors become io, with the path and the system's message, while a file that was
        // read but does not parse becomes badFormat below.
        throw VaultError::io("Could not read " + url.string() + ": " + e.code().message());
    }
    VaultFile record;
    try {
        record = VaultFile::decodePadded(bytes);
    } catch (const json::JsonError&) {
        throw VaultError::badFormat("unreadable JSON");
    }
    // decodePadded leaves the tag unchecked, so this is where a record in another format is turned
    // away, before its key-derivation settings are used. The error carries the tag that was found.
    if (record.format != VaultFile::kFormat) throw VaultError::badFormat(record.format);
    return record;
}

// The order matters: format, then round count, then derivation, then the wrapped key, then the
// payload. Each step uses what the one before has established, and a throw at any of them leaves
// no store behind.
std::unique_ptr<VaultStore> VaultStore::unlock(const std::filesystem::path& url, std::string_view password,
                                               std::string_view secretKey) {
    VaultFile file = readHeader(url);
    checkStoredRoundCount(file.kdf);
    SecureBytes kek = VaultCrypto::deriveKEK(password, secretKey, file.kdf, file.vaultId);
    SecureBytes vaultKey = VaultCrypto::open(file.wrappedKey, kek.span(), file.vaultId);
    // Only a foreign or forged file authenticates with a key of another length; never use it.
    if (vaultKey.size() != VaultCrypto::kKeyBytes) throw VaultError::badFormat("ciphertext");
    VaultPayload payload = openPayload(file.data, vaultKey, file.vaultId);
    return std::unique_ptr<VaultStore>(
        new VaultStore(url, std::move(file), std::move(payload), std::move(vaultKey), std::move(kek)));
}

// Writes the complete vault each time, whatever small thing changed. The payload is sealed first,
// since encode copies file_.data into the record, and updatedAt is stamped before encoding so that
// the file carries the time of this save.
void VaultStore::save() {
    {
        // Every secret of the vault at once: wiped as soon as it is sealed.
        const SecureText plain = SecureText::adopt(encodePayload(payload_));
        file_.data = VaultCrypto::seal(plain.view(), vaultKey_.span(), file_.vaultId);
    }
    file_.updatedAt = now();
    const std::string bytes = file_.encode();
    try {
        file::createDirectories(url_.parent_path(), kDirectoryMode);
        // The replacement is atomic, so a reader such as reloadIfChanged in another process finds
        // either the previous record or the new one, not a half-written file.
        file::writeAtomically(url_, bytes, {.permissions = kFileMode});
    } catch (const std::system_error& e) {
        throw VaultError::io("Could not save " + url_.string() + ": " + e.code().message());
    }
    // Cleared last, after the write has succeeded. A save writes the whole payload, touch stamps
    // included, so nothing is pending any more; if a step above throws, the flag stays set and
    // savePendingUse can try again.
    usePending_ = false;
}

void VaultStore::savePendingUse() noexcept {
    if (!usePending_) return;
    try {
        save();
    } catch (const std::exception&) {
        // Best effort: the stamp stays in memory and pending, and goes out with the next save.
    }
}

// Returns true when the payload was replaced, after which pointers into the old items are stale.
// Throws as readHeader and openPayload do.
bool VaultStore::reloadIfChanged() {
    VaultFile disk = readHeader(url_);
    // Equal sealed boxes mean the same payload, so the common case ends without decrypting. A
    // record that differs in its header alone also counts as unchanged.
    if (disk.data == file_.data) return false;
    // The disk's wrapped key is not needed: re-keying elsewhere keeps the vault key.
    VaultPayload payload = openPayload(disk.data, vaultKey_, file_.vaultId);
    // Reached once the new payload has been opened and parsed. A failure before this point leaves
    // the store's payload and record as they were.
    payload_ = std::move(payload);
    file_ = std::move(disk);
    usePending_ = false;  // the stamps were in the payload just replaced
    return true;
}

// Shared core of changePassword and strengthen. It checks the old password, derives a new
// key-encryption key from the given settings and wraps the unchanged vault key under it. The kdf
// passed in should carry a fresh salt, as both callers arrange.
void VaultStore::rewrap(std::string_view verifyPassword, std::string_view secretKey, std::string_view password,
                        KDFParams kdf) {
    checkStoredRoundCount(file_.kdf);  // a file another writer changed since this store opened it
    checkNewRoundCount(kdf.iterations);
    {
        const SecureBytes current = VaultCrypto::deriveKEK(verifyPassword, secretKey, file_.kdf, file_.vaultId);
        // The opened key is discarded; the call is here for its exception. With a wrong password
        // or Secret Key it throws, and nothing has been changed yet. Without it, anyone at an
        // unlocked store could set a new password without knowing the current one.
        VaultCrypto::open(file_.wrappedKey, current.span(), file_.vaultId);
    }
    // Everything new is built in locals and committed together, so a derivation that fails
    // (a round count it refuses, say) cannot leave kdf and wrappedKey out of step.
    SecureBytes kek = VaultCrypto::deriveKEK(password, secretKey, kdf, file_.vaultId);
    SealedBoxData wrapped = VaultCrypto::seal(vaultKey_.span(), kek.span(), file_.vaultId);
    file_.kdf = std::move(kdf);
    file_.wrappedKey = std::move(wrapped);
    kek_ = std::move(kek);
    save();
}

void VaultStore::changePassword(std::string_view current, std::string_view secretKey, std::string_view newPassword) {
    // Starts from the stored settings, so the algorithm and the round count carry over and just
    // the salt is new.
    KDFParams kdf = file_.kdf;
    kdf.salt = newSalt();
    rewrap(current, secretKey, newPassword, std::move(kdf));
}

void VaultStore::strengthen(std::string_view password, std::string_view secretKey, std::int64_t iterations) {
    KDFParams kdf = file_.kdf;
    kdf.salt = newSalt();
    kdf.iterations = iterations;
    // The same password serves as the proof and as the new one: the owner keeps it while the salt
    // and the round count change.
    rewrap(password, secretKey, password, std::move(kdf));
}

void VaultStore::rename(std::string name) {
    file_.name = std::move(name);
    save();
}

// ---- views ----

std::unordered_set<Uuid> VaultStore::visibleVaultIds() const {
    // With travel mode off every vault's id is returned; with it on, only those marked travelSafe.
    // Given vaults A (marked) and B (unmarked), the result is {A, B} or {A}. An item whose vault
    // is not in the list at all is therefore not visible in either mode.
    std::unordered_set<Uuid> ids;
    for (const Vault& v : payload_.vaults)
        if (!payload_.settings.travelMode || v.travelSafe) ids.insert(v.id);
    return ids;
}

// The three conditions are independent: an item can be both archived and trashed. visible is
// passed in so that a loop over the items builds the set once.
bool VaultStore::isActive(const Item& item, const std::unordered_set<Uuid>& visible) {
    return !item.trashedAt && !item.archived && visible.contains(item.vaultId);
}

std::vector<Vault> VaultStore::visibleVaults() const {
    std::vector<Vault> out;
    for (const Vault& v : payload_.vaults)
        if (!payload_.settings.travelMode || v.travelSafe) out.push_back(v);
    return out;
}

std::vector<Item> VaultStore::activeItems() const { return copies(activeItemPointers()); }

// The pointers lead into payload_.items and hold until that vector is next changed; use them up
// before an edit or a reload.
std::vector<const Item*> VaultStore::activeItemPointers() const {
    const auto visible = visibleVaultIds();
    std::vector<const Item*> out;
    for (const Item& item : payload_.items)
        if (isActive(item, visible)) out.push_back(&item);
    return out;
}

std::vector<Item> VaultStore::trashedItems() const {
    std::vector<Item> out;
    for (const Item& item : payload_.items)
        if (item.trashedAt) out.push_back(item);
    return out;
}

std::vector<Item> VaultStore::archivedItems() const {
    const auto visible = visibleVaultIds();
    std::vector<Item> out;
    // An item that is archived and trashed belongs to the trash, so it is left out here.
    for (const Item& item : payload_.items)
        if (item.archived && !item.trashedAt && visible.contains(item.vaultId)) out.push_back(item);
    return out;
}

std::optional<Item> VaultStore::item(const Uuid& id) const {
    for (const Item& item : payload_.items)
        if (item.id == id) return item;
    return std::nullopt;
}

std::vector<Item> VaultStore::logins(std::string_view forURL) const { return copies(loginPointers(forURL)); }

std::vector<const Item*> VaultStore::loginPointers(std::string_view forURL) const {
    // A text without a recognisable host matches no login, so the answer is an empty list rather
    // than an error.
    const auto pageHost = DomainMatcher::host(forURL);
    if (!pageHost) return {};
    const auto visible = visibleVaultIds();
    std::vector<const Item*> out;
    for (const Item& item : payload_.items) {
        if (!isActive(item, visible) || item.category != ItemCategory::login) continue;
        if (std::any_of(item.urls.begin(), item.urls.end(),
                        [&](const std::string& url) { return DomainMatcher::matches(url, *pageHost); }))
            out.push_back(&item);
    }
    // Most recently used first. The sort is stable, so logins with equal stamps, including those
    // without one, keep their payload order.
    std::stable_sort(out.begin(), out.end(), [](const Item* a, const Item* b) { return lastUse(*a) > lastUse(*b); });
    return out;
}

std::vector<Item> VaultStore::search(std::string_view query) const { return copies(searchPointers(query)); }

std::vector<const Item*> VaultStore::searchPointers(std::string_view query) const {
    const std::string q = foldForSearch(text::trimWhitespace(query));
    // foldedContains requires a non-empty query, so a blank one is answered here with the active
    // items in payload order.
    if (q.empty()) return activeItemPointers();
    auto has = [&](std::string_view text) { return textmatch::foldedContains(text, q, folded_); };
    const auto visible = visibleVaultIds();
    std::vector<const Item*> out;
    for (const Item& item : payload_.items) {
        if (!isActive(item, visible)) continue;
        const auto username = item.username();
        // The checks stop at the first hit, with the notes last. A text that is not plain ASCII is
        // folded through folded_, which keeps the result for the next search.
        if (has(item.title) || std::any_of(item.urls.begin(), item.urls.end(), has) ||
            std::any_of(item.tags.begin(), item.tags.end(), has) || (username && has(*username)) || has(item.notes))
            out.push_back(&item);
    }
    // Comes after the loop, once the cache knows which texts this search used; it drops entries on
    // that basis.
    folded_.endSearch();
    return out;
}

std::vector<Item> VaultStore::fuzzySearch(std::string_view query, std::size_t limit) const {
    const std::string q = foldForSearch(text::trimWhitespace(query));
    // A blank query scores every active item alike: the most recently used come first.
    std::vector<std::pair<std::int64_t, const Item*>> scored;
    // Each item gets score 0, so the sort below is decided by last use alone. The candidate cache
    // is not touched on this path.
    if (q.empty()) {
        for (const Item* item : activeItemPointers()) scored.emplace_back(0, item);
    } else {
        const auto visible = visibleVaultIds();
        const FuzzyMatch::Query prepared = FuzzyMatch::prepare(q);
        // i counts the inactive items too, because fuzzy_ stores its entries by position in the
        // payload. Counting just the active ones would shift positions whenever an item is
        // archived or trashed, and entries would be rebuilt needlessly.
        for (std::size_t i = 0; i < payload_.items.size(); ++i) {
            const Item& item = payload_.items[i];
            if (!isActive(item, visible)) continue;
            if (auto s = fuzzyItemScore(prepared, fuzzy_.candidates(i, item))) scored.emplace_back(*s, &item);
        }
        // After deletions the payload can be shorter than the cache; this drops the entries beyond
        // its end, which hold copies of item texts.
        fuzzy_.keep(payload_.items.size());
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return lastUse(*a.second) > lastUse(*b.second);
    });
    // Cut after sorting, so the best matches survive, and before copying, so items beyond the
    // limit are not copied. A limit of 0 gives an empty list.
    if (scored.size() > limit) scored.resize(limit);
    std::vector<Item> out;
    out.reserve(scored.size());
    for (const auto& [score, item] : scored) out.push_back(*item);
    return out;
}

std::vector<std::string> VaultStore::allTags() const {
    const auto visible = visibleVaultIds();
    // Canonically equivalent spellings are one tag, keyed and ordered by their NFC form.
    std::vector<std::pair<std::string, std::string>> tags;  // (NFC, first spelling seen)
    std::unordered_set<std::string> seen;
    for (const Item& item : payload_.items) {
        if (!isActive(item, visible)) continue;
        for (const std::string& tag : item.tags) {
            std::string key = text::nfc(tag);
            // insert copies the key into seen before emplace_back moves it away. The first
            // spelling met in payload order is the one shown.
            if (seen.insert(key).second) tags.emplace_back(std::move(key), tag);
        }
    }
    // Orders by the bytes of the NFC key, not by language rules: "Zoo" comes before "apple"
    // because Z is 0x5A and a is 0x61. Keys are unique, so an unstable sort still gives one fixed
    // order.
    std::sort(tags.begin(), tags.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    out.reserve(tags.size());
    for (auto& [key, tag] : tags) out.push_back(std::move(tag));
    return out;
}

// ---- single-item edits ----

void VaultStore::add(Item item) {
    payload_.items.push_back(std::move(item));
    save();
}

void VaultStore::addItems(std::vector<Item> items) {
    const std::size_t before = payload_.items.size();
    payload_.items.insert(payload_.items.end(), std::make_move_iterator(items.begin()),
                          std::make_move_iterator(items.end()));
    try {
        save();
    } catch (...) {
        // The new items were appended, so cutting back to the old size removes exactly those: 10
        // items plus 3 imported ones return to the first 10 when the save fails. The caller can
        // then retry without creating doubles.
        payload_.items.resize(before);
        throw;
    }
}

// An unknown id is ignored, unlike in the edits below that throw notFound. The pending flag is
// what makes savePendingUse write the stamp later.
void VaultStore::touch(const Uuid& id) {
    auto it = std::find_if(payload_.items.begin(), payload_.items.end(), [&](const Item& i) { return i.id == id; });
    if (it == payload_.items.end()) return;
    // No save here: a read would rewrite the whole file (tens of megabytes for a large vault),
    // and a stamp lost in a crash costs nothing.
    it->lastUsedAt = now();
    usePending_ = true;
}

void VaultStore::trash(const Uuid& id) {
    auto it = std::find_if(payload_.items.begin(), payload_.items.end(), [&](const Item& i) { return i.id == id; });
    if (it == payload_.items.end()) throw VaultError::notFound();
    // Trashing an item that is already in the trash restarts its retention period, since
    // purgeOldTrash counts from this stamp.
    it->trashedAt = now();
    save();
}

void VaultStore::update(Item item, bool keepHistory) {
    auto it = std::find_if(payload_.items.begin(), payload_.items.end(),
                           [&](const Item& i) { return i.id == item.id; });
    if (it == payload_.items.end()) throw VaultError::notFound();
    // A version is recorded for a change of fields, title or notes; a change of tags or favourite
    // alone adds none.
    if (keepHistory && (it->fields != item.fields || it->title != item.title || it->notes != item.notes)) {
        Item previous = *it;
        previous.recordVersion();
        // The history is built from the stored item and replaces whatever the caller's copy
        // carried, so a caller holding an outdated copy cannot drop versions. When no version is
        // recorded, the caller's history is stored as passed.
        item.history = std::move(previous.history);
    }
    item.updatedAt = now();
    *it = std::move(item);
    save();
}

void VaultStore::restore(const Uuid& id) {
    auto it = std::find_if(payload_.items.begin(), payload_.items.end(), [&](const Item& i) { return i.id == id; });
    if (it == payload_.items.end()) throw VaultError::notFound();
    // The archived flag is left alone, so an item trashed from the archive goes back to the
    // archive.
    it->trashedAt.reset();
    save();
}

void VaultStore::deleteForever(const Uuid& id) {
    // Removes the item whether or not it is in the trash. An unknown id is no error, and the file
    // is still rewritten.
    std::erase_if(payload_.items, [&](const Item& i) { return i.id == id; });
    save();
}

Item VaultStore::duplicate(const Uuid& id) {
    auto original = item(id);
    if (!original) throw VaultError::notFound();
    Item copy = std::move(*original);
    // The copy needs its own id, because item, update and trash look items up by id and stop at
    // the first match.
    copy.id = Uuid::random();
    copy.title += " copy";
    copy.history.clear();
    copy.createdAt = now();
    copy.updatedAt = copy.createdAt;
    copy.lastUsedAt.reset();
    copy.favorite = false;
    payload_.items.push_back(copy);
    save();
    return copy;
}

// ---- bulk changes ----

template <class Change>
void VaultStore::bulk(const std::vector<Uuid>& ids, Change change) {
    // Shared by the list edits: one pass over the items and one save, however many ids are given.
    // Repeated ids collapse in the set, so change runs once per item. Unknown ids are skipped as
    // long as one id matches; if none does, as with an empty list, it throws notFound without
    // saving.
    const std::unordered_set<Uuid> wanted(ids.begin(), ids.end());
    bool found = false;
    for (Item& item : payload_.items) {
        if (!wanted.contains(item.id)) continue;
        change(item);
        found = true;
    }
    if (!found) throw VaultError::notFound();
    save();
}

void VaultStore::trash(const std::vector<Uuid>& ids) {
    const Timestamp at = now();  // one instant for the whole list
    bulk(ids, [&](Item& item) { item.trashedAt = at; });
}

void VaultStore::restore(const std::vector<Uuid>& ids) {
    bulk(ids, [](Item& item) { item.trashedAt.reset(); });
}

void VaultStore::setFavorite(const std::vector<Uuid>& ids, bool favorite) {
    bulk(ids, [&](Item& item) { item.favorite = favorite; });
}

void VaultStore::setArchived(const std::vector<Uuid>& ids, bool archived) {
    bulk(ids, [&](Item& item) { item.archived = archived; });
}

void VaultStore::setAgentAccess(const std::vector<Uuid>& ids, bool agentAccess) {
    // Unlike favourite and archive changes, this one also moves updatedAt, with a single instant
    // for the whole list.
    const Timestamp at = now();
    bulk(ids, [&](Item& item) {
        item.agentAccess = agentAccess;
        item.updatedAt = at;
    });
}

void VaultStore::archive(const Uuid& id) { setArchived(std::vector<Uuid>{id}, true); }

void VaultStore::unarchive(const Uuid& id) { setArchived(std::vector<Uuid>{id}, false); }

void VaultStore::move(const std::vector<Uuid>& ids, const Uuid& toVault) {
    // Checked before any item changes: items given the id of a vault that does not exist would
    // vanish from the active and archived lists.
    if (std::none_of(payload_.vaults.begin(), payload_.vaults.end(), [&](const Vault& v) { return v.id == toVault; }))
        throw VaultError::notFound();
    bulk(ids, [&](Item& item) { item.vaultId = toVault; });
}

void VaultStore::addTag(const std::vector<Uuid>& ids, std::string_view tag) {
    const std::string trimmed = text::trimWhitespace(tag);
    // A blank tag is dropped before bulk runs, so there is neither a save nor a notFound for
    // unknown ids.
    if (trimmed.empty()) return;
    bulk(ids, [&](Item& item) {
        if (!containsEqualText(item.tags, trimmed)) item.tags.push_back(trimmed);
    });
}

void VaultStore::setDismissed(const Uuid& id, std::string_view kind, bool dismissed) {
    bulk(std::vector<Uuid>{id}, [&](Item& item) {
        auto& list = item.dismissedFindings;
        if (dismissed) {
            if (!containsEqualText(list, kind)) list.emplace_back(kind);
        } else {
            // Removes every canonically equal spelling, matching the test used when adding, so a
            // finding dismissed under one spelling can be brought back under another.
            std::erase_if(list, [&](const std::string& s) { return text::canonicallyEqual(s, kind); });
        }
    });
}

// ---- trash and vaults ----

void VaultStore::emptyTrash() {
    std::erase_if(payload_.items, [](const Item& i) { return i.trashedAt.has_value(); });
    save();
}

void VaultStore::purgeOldTrash() noexcept {
    try {
        // The comparison is strict: an item trashed exactly at the cutoff stays until a later run.
        // The file is rewritten only if something was removed.
        const Timestamp cutoff = now() - std::chrono::seconds(kTrashRetentionSeconds);
        const auto removed =
            std::erase_if(payload_.items, [&](const Item& i) { return i.trashedAt && *i.trashedAt < cutoff; });
        if (removed > 0) save();
    } catch (const std::exception&) {
        // Best effort: what was removed stays removed in memory and goes out with the next save.
    }
}

void VaultStore::addVault(Vault vault) {
    payload_.vaults.push_back(std::move(vault));
    save();
}

void VaultStore::updateVault(const Vault& vault) {
    auto it = std::find_if(payload_.vaults.begin(), payload_.vaults.end(), [&](const Vault& v) { return v.id == vault.id; });
    if (it == payload_.vaults.end()) throw VaultError::notFound();
    *it = vault;
    save();
}

void VaultStore::deleteVault(const Uuid& vaultId) {
    // Tested before anything is erased, so a vault list of two can shrink to one but not to none.
    if (payload_.vaults.size() < 2) throw VaultError::io("You need at least one vault.");
    std::erase_if(payload_.vaults, [&](const Vault& v) { return v.id == vaultId; });
    // The vault's items go with it, bypassing the trash; left behind, they would point to a vault
    // that no longer exists.
    std::erase_if(payload_.items, [&](const Item& i) { return i.vaultId == vaultId; });
    save();
}

}  // namespace quenvar
