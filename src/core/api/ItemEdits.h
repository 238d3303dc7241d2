#pragma once
// The item-update rules: how one JSON edit body (REST create and edit, the MCP create and update
// tools) changes an item in memory. Keys, in the order applied: title, username, password, totp,
// notes, url, urls, tags (array, or comma-separated text), favorite, category (read leniently),
// fields (each {label, value, kind, fileName}), removeFields. A key of another JSON type, or an
// array with one element of another type, is ignored; unknown keys are ignored.

#include "json/Json.h"
#include "model/Item.h"

namespace quenvar::api {

/// Applies `body` to `item` in place; never fails. Does not save, stamp updatedAt or record history.
void apply(const json::Json& body, Item& item);

}  // namespace quenvar::api
