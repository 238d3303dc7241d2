#pragma once
// One open vault file: its record, decrypted payload and keys, with every lifecycle, view and edit
// operation. Each change rewrites the whole file. No lock of its own: callers serialise access.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "crypto/SecureBytes.h"
#include "model/Item.h"
#include "model/Vault.h"
#include "model/VaultPayload.h"
#include "store/FoldedTextCache.h"
#include "store/FuzzyCandidateCache.h"
#include "store/VaultFile.h"
#include "util/Uuid.h"

namespace quenvar {

class VaultStore {
public:
    /// Larger files are refused before reading: no real vault comes near it.
    static constexpr std::size_t kMaxVaultFileBytes = std::size_t{1} << 30;
    /// Most PBKDF2 rounds a vault file may ask for, 150 times the default: a damaged or hostile
    /// file must not tie unlock up for hours (this many take about a minute and a half).
    static constexpr std::int64_t kMaxIterations = 100'000'000;
    /// Trash older than this is removed by purgeOldTrash (30 days).
    static constexpr std::int64_t kTrashRetentionSeconds = 2'592'000;

    // ---- lifecycle ----

    /// Writes a new vault file at `url` (replacing any file there) with the starter content and
    /// returns it open. Throws VaultError (invalidArgument for more than kMaxIterations rounds,
    /// badSecretKey, crypto, io).
    static std::unique_ptr<VaultStore> create(const std::filesystem::path& url, std::string name,
                                              std::string_view password, std::string_view secretKey,
                                              std::int64_t iterations);
    /// The record of the file at `url`, its format tag checked; nothing is decrypted.
    /// Throws VaultError io ("Could not read …") or badFormat.
    static VaultFile readHeader(const std::filesystem::path& url);
    /// Opens the file at `url`. Throws VaultError (io, badFormat, crypto, badSecretKey,
    /// wrongPassword); a payload that does not decode is badFormat ("unreadable JSON at …"), and
    /// a round count above kMaxIterations is badFormat ("iterations") before any derivation.
    static std::unique_ptr<VaultStore> unlock(const std::filesystem::path& url, std::string_view password,
                                              std::string_view secretKey);
    /// The two items of a new vault file: the welcome note naming the file, and an empty identity.
    static std::vector<Item> starterItems(const Uuid& vaultId, std::string_view name);

    VaultStore(const VaultStore&) = delete;
    VaultStore& operator=(const VaultStore&) = delete;

    /// Seals the payload under the vault key and replaces the file atomically, pending uses
    /// included. The new `file().data` and `updatedAt` stay in memory when writing fails. Throws
    /// VaultError (io, crypto).
    void save();
    /// Takes in the file when another writer changed its payload; true when it did (uses stamped
    /// here and not saved yet go with the old payload). Only the payload box is opened, with this
    /// store's vault key. Throws as readHeader and VaultError (badFormat, wrongPassword); the store
    /// is unchanged on failure.
    bool reloadIfChanged();
    /// Re-wraps the vault key under a new master password (new salt, same round count) and saves.
    /// Throws VaultError (badFormat, crypto, badSecretKey, wrongPassword, io); nothing changes
    /// unless the current password and Secret Key are right and the new key was derived.
    void changePassword(std::string_view current, std::string_view secretKey, std::string_view newPassword);
    /// Re-wraps the vault key with a new round count (any count the derivation takes, up to
    /// kMaxIterations) and saves. Throws as changePassword, and VaultError::invalidArgument for a
    /// count above kMaxIterations, which would make a file no unlock opens.
    void strengthen(std::string_view password, std::string_view secretKey, std::int64_t iterations);
    /// Sets the display name as given and saves. Throws VaultError (io, crypto).
    void rename(std::string name);

    const std::filesystem::path& url() const { return url_; }
    const VaultFile& file() const { return file_; }
    const std::string& name() const { return file_.name; }
    const std::string& vaultId() const { return file_.vaultId; }
    /// The decrypted content; changes reach the disk at the next save().
    VaultPayload& payload() { return payload_; }
    const VaultPayload& payload() const { return payload_; }

    // ---- views: computed afresh on every call, in payload order ----

    /// Every vault while travel mode is off; only travel-safe ones while it is on.
    std::vector<Vault> visibleVaults() const;
    /// Items not trashed, not archived, in a visible vault.
    std::vector<Item> activeItems() const;
    /// Every trashed item of every vault.
    std::vector<Item> trashedItems() const;
    /// Archived items that are not trashed, in a visible vault.
    std::vector<Item> archivedItems() const;
    /// The first item with the id, whatever its state or vault.
    std::optional<Item> item(const Uuid& id) const;
    /// Active logins for a website (same host or registrable domain), most recently used first.
    std::vector<Item> logins(std::string_view forURL) const;
    /// Active items whose title, websites, tags, username or notes contain the query (letter case
    /// ignored, canonically equivalent texts equal); every active item for a blank query.
    std::vector<Item> search(std::string_view query) const;
    /// At most `limit` active items ranked by FuzzyMatch over title, username, website host and
    /// tags; for a blank query the most recently used ones.
    std::vector<Item> fuzzySearch(std::string_view query, std::size_t limit) const;
    /// The distinct tags of the active items in code-point order.
    std::vector<std::string> allTags() const;

    /// activeItems, logins and search as pointers into the payload, for readers that only look
    /// (no copy of every item); valid until the payload next changes.
    std::vector<const Item*> activeItemPointers() const;
    std::vector<const Item*> loginPointers(std::string_view forURL) const;
    std::vector<const Item*> searchPointers(std::string_view query) const;

    // ---- edits: each changes the payload, then saves (a failed save leaves the change in memory) ----

    /// Appends the item as given and saves.
    void add(Item item);
    /// Appends the items as given, in order, with one save (an import). All or nothing: when the
    /// save fails they are taken out again, so no later save writes part of them. Throws VaultError (io, crypto).
    void addItems(std::vector<Item> items);
    /// Stamps lastUsedAt in memory only: the stamp reaches the file with the next save, which
    /// savePendingUse() makes when nothing else saves (a read must not cost a rewrite of the whole
    /// file). A missing item is ignored.
    void touch(const Uuid& id);
    /// True when touch stamped a use that no save has written yet.
    bool hasPendingUse() const noexcept { return usePending_; }
    /// Saves when a stamped use is not in the file yet. Best effort, as marking an item used is:
    /// a failed save is ignored, and the stamp stays pending for the next save.
    void savePendingUse() noexcept;
    /// Stamps trashedAt (again, if already trashed) and saves. Throws VaultError::notFound.
    void trash(const Uuid& id);
    /// Replaces the stored item with the same id, recording the stored state as a version when
    /// `keepHistory` and its title, fields or notes changed; stamps updatedAt. Throws VaultError::notFound.
    void update(Item item, bool keepHistory);
    /// Removes trashedAt of the first item with the id. Throws VaultError::notFound.
    void restore(const Uuid& id);
    /// Removes every item with the id (none is no error) and saves.
    void deleteForever(const Uuid& id);
    /// Appends and returns a copy (new id, " copy" title, no history, no last use, not a
    /// favourite, created now). Throws VaultError::notFound.
    Item duplicate(const Uuid& id);

    // Bulk changes: every item carrying a listed id changes, then one save. Throw
    // VaultError::notFound (and save nothing) when no listed id names an item.
    void trash(const std::vector<Uuid>& ids);
    void restore(const std::vector<Uuid>& ids);
    void setFavorite(const std::vector<Uuid>& ids, bool favorite);
    void setArchived(const std::vector<Uuid>& ids, bool archived);
    /// Marks the items visible to AI agents or hides them again (stamped updated now).
    void setAgentAccess(const std::vector<Uuid>& ids, bool agentAccess);
    void archive(const Uuid& id);
    void unarchive(const Uuid& id);
    /// Also throws VaultError::notFound, changing nothing, when the file holds no vault `vaultId`.
    void move(const std::vector<Uuid>& ids, const Uuid& toVault);
    /// Appends the trimmed tag where missing; a blank tag does nothing at all.
    void addTag(const std::vector<Uuid>& ids, std::string_view tag);
    /// Adds `kind` to (once) or removes every copy from the item's dismissed audit findings.
    void setDismissed(const Uuid& id, std::string_view kind, bool dismissed);

    /// Removes every trashed item and saves (also when there was none).
    void emptyTrash();
    /// Removes items trashed more than 30 days ago; saves only when it removed any; never throws.
    void purgeOldTrash() noexcept;

    /// Appends the vault as given and saves.
    void addVault(Vault vault);
    /// Replaces the first vault with the same id. Throws VaultError::notFound.
    void updateVault(const Vault& vault);
    /// Removes the vault and all its items and saves. Throws VaultError::io ("You need at least
    /// one vault.") when the file holds fewer than two vaults.
    void deleteVault(const Uuid& vaultId);

private:
    VaultStore(std::filesystem::path url, VaultFile file, VaultPayload payload, SecureBytes vaultKey, SecureBytes kek);

    // Re-wraps the vault key under a key derived from `password` and `kdf` (after verifying
    // `verifyPassword` against the stored parameters), committing only once everything succeeded.
    void rewrap(std::string_view verifyPassword, std::string_view secretKey, std::string_view password, KDFParams kdf);
    template <class Change>
    void bulk(const std::vector<Uuid>& ids, Change change);
    std::unordered_set<Uuid> visibleVaultIds() const;
    static bool isActive(const Item& item, const std::unordered_set<Uuid>& visible);

    std::filesystem::path url_;
    VaultFile file_;
    VaultPayload payload_;
    SecureBytes vaultKey_;
    SecureBytes kek_;
    /// The searches' folded texts; caches, so const searches may fill them.
    mutable FoldedTextCache folded_;
    mutable FuzzyCandidateCache fuzzy_;
    /// A lastUsedAt stamped by touch is in memory but not in the file.
    bool usePending_ = false;
};

}  // namespace quenvar
