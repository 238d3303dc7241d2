/*
 * Builds items in memory from a single random generator, which the text helper advances by one
 * draw per character. An item's number decides by remainder its vault, category, one-time
 * password, tags and agent access; the generator supplies the texts, the number of extra fields
 * and the depth of history. Adding or moving one draw therefore changes the random content that
 * follows, while titles and categories stay put.
 */
#pragma once
// A realistic vault for the benchmarks: mostly logins with 3-6 fields (a quarter with a one-time
// password), a tenth secure notes, some with history. Fixed seed, so every run measures the same.

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "model/VaultPayload.h"

namespace quenvar::bench {

inline std::string randomText(std::mt19937_64& rng, std::size_t length) {
    // Has no quote, backslash or control character, so the text needs no escaping inside a JSON
    // string.
    static constexpr std::string_view kChars =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&*+-=?@^_";
    std::string s(length, ' ');
    for (auto& c : s) c = kChars[rng() % kChars.size()];
    return s;
}

/// `count` items spread over `vaults` in turn.
inline std::vector<Item> realisticItems(int count, const std::vector<Vault>& vaults) {
    std::mt19937_64 rng(20260305);
    std::vector<Item> items;
    items.reserve(static_cast<std::size_t>(count));
    const Timestamp base = *parseISO8601("2024-01-01T00:00:00Z");
    for (int i = 0; i < count; ++i) {
        // `vaults` must not be empty when `count` is positive, as its size is the divisor.
        const Uuid& vaultId = vaults[static_cast<std::size_t>(i) % vaults.size()].id;
        const bool note = i % 10 == 9;
        Item item(vaultId, note ? ItemCategory::secureNote : ItemCategory::login, "Site " + std::to_string(i));
        // Items are created an hour apart: number 24 falls on 2024-01-02T00:00:00Z. The product is
        // an int, which holds up to item 596,523.
        item.createdAt = base + std::chrono::seconds(i * 3600);
        item.updatedAt = item.createdAt + std::chrono::hours(24);
        if (note) {
            item.notes = randomText(rng, 200 + rng() % 600);
        } else {
            const std::string domain = "site" + std::to_string(i) + ".example.com";
            item.setField("username", "user" + std::to_string(i) + "@example.com", FieldKind::email);
            item.setField("password", randomText(rng, 20), FieldKind::concealed);
            // Notes have odd numbers, so no multiple of 4 is lost to them and exactly every fourth
            // item gets this field.
            if (i % 4 == 0) {
                item.setField("one-time password", "otpauth://totp/" + domain + "?secret=JBFHX9CSUMMI2IFV",
                              FieldKind::totp);
            }
            // The initializer draws the bound once, giving 0 to 3 extra fields.
            for (int e = 0, n = static_cast<int>(rng() % 4); e < n; ++e) {
                item.fields.push_back(Field::make("security answer " + std::to_string(e), randomText(rng, 12)));
            }
            item.urls = {"https://" + domain + "/login"};
            item.tags = {i % 3 == 0 ? "work" : "personal"};
            if (i % 5 == 0) item.notes = randomText(rng, 80);
            // Up to two password changes, each recorded before the new value replaces the old one.
            for (int v = 0, n = static_cast<int>(rng() % 3); v < n; ++v) {
                item.recordVersion();
                item.setField("password", randomText(rng, 20), FieldKind::concealed);
            }
        }
        // Applies to notes as well: item 49 is a note and is marked.
        item.agentAccess = i % 7 == 0;
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace quenvar::bench
