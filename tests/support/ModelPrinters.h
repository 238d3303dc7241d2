/*
 * gtest finds these overloads by argument-dependent lookup, which is why they sit in quenvar and
 * not in quenvar::testing.
 */
#pragma once
// Readable gtest output for model values.

#include <ostream>

#include "model/Field.h"
#include "model/FieldKind.h"
#include "model/ItemCategory.h"
#include "util/Uuid.h"

namespace quenvar {

inline void PrintTo(const Uuid& id, std::ostream* os) { *os << id.upper(); }
inline void PrintTo(ItemCategory c, std::ostream* os) { *os << rawValue(c); }
inline void PrintTo(FieldKind k, std::ostream* os) { *os << rawValue(k); }
inline void PrintTo(const Field& f, std::ostream* os) {
    *os << "Field{" << f.id.upper() << ", \"" << f.label << "\", \"" << f.value << "\", " << rawValue(f.kind);
    // Left out when unset, so a missing name prints differently from an empty one.
    if (f.fileName) *os << ", \"" << *f.fileName << "\"";
    *os << "}";
}

}  // namespace quenvar
