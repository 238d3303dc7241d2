#pragma once
// The two builders of imported items that every reader shares: a fresh id, the target vault, a
// trimmed title, only the non-empty fields given (never the category's template), cleaned URLs.

#include <string>
#include <string_view>
#include <vector>

#include "model/Item.h"

namespace quenvar::Importer {

/// One labelled value for `make`.
struct FieldInput {
    std::string label;
    std::string value;
    FieldKind kind = FieldKind::text;
};

/// A new item of the category: the title trimmed of white space and line breaks; each field whose
/// value is not empty set in order by Item::setField (so a repeated label, ignoring case, replaces
/// the earlier value); URLs trimmed of white space, with "", "http://" and "http://sn" dropped;
/// notes and tags as given; created and updated now.
Item make(const Uuid& vaultId, ItemCategory category, std::string_view title, std::vector<FieldInput> fields,
          const std::vector<std::string>& urls, std::string notes, std::vector<std::string> tags, bool favorite);

/// A login: the title, else the URL's host, else "Login"; the fields "username" (email),
/// "password" (concealed) and "one-time password" (totp, trimmed of white space); `url` as the one
/// URL. Built by `make`, so empty values give no field.
Item login(const Uuid& vaultId, std::string_view title, std::string_view url, std::string user, std::string pass,
           std::string_view totp, std::string notes, std::vector<std::string> tags, bool favorite);

}  // namespace quenvar::Importer
