/*
 * Builds a fixed set of items in memory: sampleItem fills in what they share, and samplePayload
 * adds the contents that make each one awkward to export. Item ids are random on every call, so
 * compare results with the payload that was exported, not with a second one.
 */
#pragma once
// A small vault of varied items for the exporter, re-import and round-trip tests.

#include <string>
#include <vector>

#include "model/Item.h"
#include "model/VaultPayload.h"

namespace quenvar::testing {

// The text must be a valid ISO 8601 time, as the result is dereferenced without a check.
inline Timestamp sampleTime(std::string_view iso) { return *parseISO8601(iso); }

// The two times differ, so an export that swaps them is noticed.
inline Item sampleItem(const Uuid& vault, ItemCategory category, std::string title) {
    Item item;
    item.id = Uuid::random();
    item.vaultId = vault;
    item.category = category;
    item.title = std::move(title);
    item.createdAt = sampleTime("2025-01-02T03:04:05Z");
    item.updatedAt = sampleTime("2025-02-03T04:05:06Z");
    return item;
}

/// Two vaults ("Personal", "Work"); a login with everything, a card, a multi-line note with
/// quotes, a trashed login and a Work login with history and a file.
inline VaultPayload samplePayload() {
    VaultPayload p;
    p.vaults = {Vault::make("Personal", "person", true), Vault::make("Work", "briefcase", false)};
    const Uuid personal = p.vaults[0].id, work = p.vaults[1].id;

    Item login = sampleItem(personal, ItemCategory::login, "Mail \"primary\", Ünïcode ✓");
    // The password holds a comma, a quote, a semicolon and a line break, so it survives CSV only
    // if quoted and escaped.
    login.fields = {Field::make("username", "me@example.com", FieldKind::email),
                    Field::make("password", "p,a\"s;s\nword", FieldKind::concealed),
                    Field::make("one-time password", "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV", FieldKind::totp),
                    Field::make("recovery", "codes", FieldKind::concealed)};
    // The empty first entry means that code simply taking the first URL gets nothing.
    login.urls = {"", "https://mail.example.com/login", "https://alt.example.com"};
    login.tags = {"mail", "personal"};
    login.notes = "first line\r\nsecond line";
    login.favorite = true;
    login.lastUsedAt = sampleTime("2025-03-01T00:00:00Z");
    login.agentAccess = true;
    login.dismissedFindings = {"reused"};

    Item card = sampleItem(personal, ItemCategory::creditCard, "Visa");
    card.fields = {Field::make("cardholder name", "A. Person"), Field::make("number", "4111111111111111", FieldKind::concealed),
                   Field::make("expiry date", "04/2030", FieldKind::monthYear)};

    Item note = sampleItem(personal, ItemCategory::secureNote, "Plans");
    note.notes = "He said \"hi\"\nand left,\nquietly";
    // The tag equals the other vault's name, though this note lies in "Personal".
    note.tags = {"Work"};

    Item trashed = sampleItem(personal, ItemCategory::login, "Old");
    trashed.fields = {Field::make("password", "gone", FieldKind::concealed)};
    // The JSON round trip expects this item to be left out, while the CSV one expects it back.
    trashed.trashedAt = sampleTime("2025-03-02T00:00:00Z");

    Item workLogin = sampleItem(work, ItemCategory::login, "VPN");
    workLogin.fields = {Field::make("username", "vpnuser", FieldKind::email),
                        Field::make("password", "new", FieldKind::concealed),
                        Field::make("file", "aGVsbG8=", FieldKind::file, "hello.txt")};
    workLogin.history = {ItemVersion{sampleTime("2025-01-05T00:00:00Z"), "VPN",
                                     {Field::make("password", "old", FieldKind::concealed)}, ""}};
    workLogin.archived = true;

    // The round-trip tests compare items by position, so order matters.
    p.items = {login, card, note, trashed, workLogin};
    p.settings.travelMode = true;
    return p;
}

}  // namespace quenvar::testing
