#pragma once
// Shared by the tests of the other managers' readers: the real exports in the shared fixtures
// folder, and short ways to look at the items a reader made.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Item.h"
#include "support/ModelPrinters.h"
#include "transfer/Fixtures.h"
#include "transfer/ImportError.h"
#include "transfer/ImportResult.h"
#include "util/Uuid.h"

namespace quenvar::Importer::testing {

inline const Uuid kVault = *Uuid::parse("11111111-2222-4333-8444-555555555555");

/// Declares `var` with the bytes of a real export under the shared fixtures folder, or skips the
/// test, saying which file is missing.
#define QUENVAR_EXPORT_OR_SKIP(var, relative)                                                         \
    const std::optional<std::string> var##Bytes = ::quenvar::testing::importFixture(relative);         \
    if (!var##Bytes) GTEST_SKIP() << "real export " << (relative) << " not found; skipped";          \
    const std::string& var = *var##Bytes

using ::quenvar::testing::dataFile;

/// The value of the first field with that label (ignoring case), or "<none>".
inline std::string valueOf(const Item& item, std::string_view label) {
    const std::optional<Field> f = item.field(label);
    return f ? f->value : "<none>";
}

/// The kind of the first field with that label; text when there is none (check valueOf too).
inline FieldKind kindOf(const Item& item, std::string_view label) {
    const std::optional<Field> f = item.field(label);
    return f ? f->kind : FieldKind::text;
}

/// The labels of the item's fields in order.
inline std::vector<std::string> labelsOf(const Item& item) {
    std::vector<std::string> out;
    for (const Field& f : item.fields) out.push_back(f.label);
    return out;
}

/// The values of every field with that exact label, in order.
inline std::vector<std::string> valuesOf(const Item& item, std::string_view label) {
    std::vector<std::string> out;
    for (const Field& f : item.fields) {
        if (f.label == label) out.push_back(f.value);
    }
    return out;
}

/// The one item of a result; fails the test (and gives an empty item) when it holds another number.
inline Item soleItem(const ImportResult& result) {
    EXPECT_EQ(result.items.size(), 1u);
    return result.items.empty() ? Item() : result.items[0];
}

/// The first item with that title; fails the test when there is none.
inline const Item& titled(const ImportResult& result, std::string_view title) {
    for (const Item& item : result.items) {
        if (item.title == title) return item;
    }
    ADD_FAILURE() << "no item titled " << title;
    static const Item kNone;
    return kNone;
}

/// The titles of the items in order.
inline std::vector<std::string> titlesOf(const ImportResult& result) {
    std::vector<std::string> out;
    for (const Item& item : result.items) out.push_back(item.title);
    return out;
}

/// The message of the ImportError `f` throws, with its code; fails when it throws none.
template <class F>
std::pair<ImportError::Code, std::string> importErrorOf(F f) {
    try {
        f();
    } catch (const ImportError& e) {
        return {e.code(), e.what()};
    }
    ADD_FAILURE() << "no ImportError";
    return {ImportError::Code::zip, ""};
}

}  // namespace quenvar::Importer::testing
