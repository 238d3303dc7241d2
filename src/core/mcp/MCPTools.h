#pragma once
// What an MCP client may use: the tool definitions with their input schemas, the prompt
// definitions, and the prompt messages. The descriptions and prompt texts reach the agent's model
// verbatim and steer it (no secrets in chat, ask before changing anything), so they are part of the
// wire and change only on purpose. Built once on first use (safe from any thread), never changed.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json/Json.h"

namespace quenvar::MCPTools {

/// The property schema of every argument that names an item: type and description.
const json::Json& idProp();
/// The property schema of every argument that names a vault: type and description.
const json::Json& vaultProp();

/// The thirteen tool definitions ({name, description, inputSchema}) in catalogue order.
const json::Json& definitions();
/// The four prompt definitions ({name, description, arguments}) in catalogue order.
const json::Json& prompts();

/// The prompts/get result of a prompt ({description, messages: [one user message]}), or none when
/// `name` is not exactly one of the four. Arguments other than the one a prompt reads are ignored;
/// a missing argument gets the prompt's default words, an empty one is inserted as it is.
std::optional<json::Json> prompt(std::string_view name, const std::map<std::string, std::string>& arguments);

}  // namespace quenvar::MCPTools
