#pragma once
// The lookup tables of the LastPass reader: LastPass keeps structured secure notes (cards, bank
// accounts, servers…) as "Key:value" lines led by a "NoteType" line.

#include <string>
#include <string_view>

#include "model/FieldKind.h"
#include "model/ItemCategory.h"

namespace quenvar::Importer {

/// The category of a note type ("Credit Card" → creditCard, "" → secureNote, unknown → custom);
/// exact, case-sensitive.
ItemCategory lastPassCategory(std::string_view noteType);

/// The field label of a note key ("Name on Card" → "cardholder name"); a key the table lacks gives
/// itself lower-cased.
std::string lastPassLabel(std::string_view key);

/// The field kind of a note key ("Number" → concealed, "Expiration Date" → monthYear); text for a
/// key the lists lack.
FieldKind lastPassKind(std::string_view key);

}  // namespace quenvar::Importer
