#pragma once
// Share files: one item sealed under a passphrase instead of the vault's keys, with an optional
// expiry bound into the encryption so that it cannot be moved without breaking the file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/Item.h"

namespace quenvar::Sharing {

/// Associated data of every share box, followed by the expiry text. Part of the file format:
/// only systems using the same label can open each other's files.
inline constexpr std::string_view kShareLabel = "quenvar qvrshare";
/// PBKDF2 rounds of new share files.
inline constexpr std::int64_t kIterations = 200'000;
inline constexpr std::size_t kSaltBytes = 16;
/// Most rounds a file may ask for: 50 times ours, so a hostile file cannot tie the host up for
/// hours deriving a key (this many take a few seconds).
inline constexpr std::int64_t kMaxIterations = 10'000'000;

/// The share file's bytes for `item` (history emptied, agent access off), expiring after
/// `expiresInDays` days from now when given. Throws VaultError: invalidArgument when the expiry
/// date is out of range; crypto from key derivation or sealing.
std::string seal(const Item& item, std::string_view passphrase, std::optional<std::int64_t> expiresInDays);

/// The item sealed in a share file. Throws VaultError: badFormat ("unreadable JSON …") for bytes
/// that are not a share file or a plaintext that is not an item; io ("This share expired on …")
/// once the expiry has passed, badFormat ("salt", "iterations" or "ciphertext") for a damaged
/// record, crypto from key derivation, wrongPassword for a wrong passphrase or any change to the
/// box or the expiry.
Item open(std::string_view fileBytes, std::string_view passphrase);

/// Four lower-case words of the passphrase list joined by "-".
std::string makePassphrase();

}  // namespace quenvar::Sharing
