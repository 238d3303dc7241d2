#pragma once
// The kinds of vault entry. Items store the raw value; people see the title.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/Field.h"

namespace quenvar {

enum class ItemCategory {
    login,
    password,
    creditCard,
    identity,
    secureNote,
    document,
    sshKey,
    wifi,
    apiCredential,
    bankAccount,
    passport,
    driverLicense,
    softwareLicense,
    server,
    database,
    email,
    membership,
    medical,
    custom,
    passkey,
};

/// The 20 categories in declaration order.
std::span<const ItemCategory> allCategories();

/// The stored and exchanged text: the case name ("creditCard").
std::string_view rawValue(ItemCategory category);
/// The display text ("Credit Card").
std::string_view title(ItemCategory category);
/// The name of the category's icon in the symbol image set ("creditcard").
std::string_view symbol(ItemCategory category);
/// The hue of the category's colour, 0…1.
double hue(ItemCategory category);

/// The category whose raw value is exactly `raw` (case-sensitive, no trimming), or none.
std::optional<ItemCategory> itemCategoryFromRaw(std::string_view raw);

/// The category a person or an agent most likely means ("Credit Card", "secure-notes", "wi fi",
/// "API key"): the text lower-cased and reduced to its letters, matched against each raw value
/// and display title reduced the same way, then a few fixed aliases; none when nothing matches.
std::optional<ItemCategory> parseItemCategory(std::string_view text);

/// The default fields of a new item of the category: a fresh list on every call, each field with a
/// fresh id, an empty value and no file name.
std::vector<Field> templateFields(ItemCategory category);

}  // namespace quenvar
