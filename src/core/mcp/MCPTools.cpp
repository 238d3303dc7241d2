/*
 * Describes the tools and prompts on offer as JSON and composes the message of a chosen prompt; it
 * runs no tool itself. Small helpers build the fragments, two build functions collect them into
 * arrays, and definitions() and prompts() each keep one finished array for the rest of the
 * program. prompt() works apart from those arrays: it matches the name itself and builds a new
 * reply on each call. Tool and prompt names are plain literals repeated in the lists, in the
 * branches of prompt() and in the prompt wording, so a rename has to be made in each place.
 */
#include "mcp/MCPTools.h"

#include <initializer_list>
#include <utility>

namespace quenvar::MCPTools {
namespace {

using json::Json;

// The double braces matter: nlohmann-json makes an object of a list whose elements are all pairs
// starting with a string. typed("integer") gives {"type":"integer"}; with single braces it would
// be the array ["type","integer"].
Json typed(const char* type) { return {{"type", type}}; }
Json stringList() { return {{"type", "array"}, {"items", typed("string")}}; }
// The descriptions of create_login and update_item spell out the same three keys, so change them
// together with this schema. `kind` is declared as a plain string; the values it may take are
// listed only in the text of create_login.
Json fieldList() {
    return {{"type", "array"},
            {"items",
             {{"type", "object"},
              {"properties", {{"label", typed("string")}, {"value", typed("string")}, {"kind", typed("string")}}}}}};
}

// An input schema: `required` appears only for tools that have a required argument.
Json inputSchema(std::initializer_list<std::pair<const char*, Json>> properties,
                 std::initializer_list<const char*> required = {}) {
    // Starts as an object because a default Json is null: a tool without arguments, such as
    // list_vaults, then gets "properties":{}. Members come out sorted by name whatever the order
    // in the call, and a name given twice keeps its last schema.
    Json props = Json::object();
    for (const auto& [name, schema] : properties) props[name] = schema;
    Json schema = {{"type", "object"}, {"properties", std::move(props)}};
    if (required.size() > 0) {
        // The names go beside `properties`, not inside them: {"id"} for get_item becomes
        // "required":["id"]. Nothing checks that a name listed here is also a property, so the
        // caller has to keep the two in step.
        Json names = Json::array();
        for (const char* name : required) names.push_back(name);
        schema["required"] = std::move(names);
    }
    return schema;
}

Json tool(const char* name, const char* description, Json schema) {
    return {{"name", name}, {"description", description}, {"inputSchema", std::move(schema)}};
}

// Runs once, as the initializer of the static in definitions(). It must not call definitions()
// itself, since re-entering the initialization of a local static is undefined behaviour. The tools
// keep the order in which they are pushed.
Json buildDefinitions() {
    const Json& id = idProp();
    const Json& vault = vaultProp();
    const Json text = typed("string");
    Json tools = Json::array();
    tools.push_back(tool("search_items",
                         "Search the user's Quenvar vault for logins and other items. Returns titles, usernames and "
                         "URLs, never passwords. Pass `url` to find logins for a website, or `query` for free text.",
                         inputSchema({{"query", text}, {"url", text}})));
    // `category` and `tag` are single strings that hold comma-separated values, unlike the `tags`
    // of create_login and update_item, which is an array of strings.
    tools.push_back(tool("list_items",
                         "List agent-visible items with filters: vault (id or name), category (login, password, "
                         "secureNote, creditCard, identity, document, sshKey, wifi, apiCredential, …; "
                         "comma-separated), tag (comma-separated), query. No secrets.",
                         inputSchema({{"vault", vault}, {"category", text}, {"tag", text}, {"query", text}})));
    tools.push_back(tool("get_item",
                         "Get the full item including password, one-time code and custom fields. Only works for items "
                         "the user marked “Allow AI agents”.",
                         inputSchema({{"id", id}, {"vault", vault}}, {"id"})));
    tools.push_back(tool("get_totp", "Current one-time (2FA) code for an item.", inputSchema({{"id", id}}, {"id"})));
    tools.push_back(tool("read_reference",
                         "Resolve a secret reference like qvr://Item/field, qvr://Vault/Item/field, "
                         "qvr://Vault/Item/section/field (op://… works too). Fields: password, username, totp, notes, "
                         "url or any custom field label. Returns only the value.",
                         inputSchema({{"reference", text}}, {"reference"})));
    // No argument is listed as required, so a call with no arguments at all fits this schema.
    tools.push_back(tool("generate_password",
                         "Generate a strong random password (or a memorable passphrase when `words` is given).",
                         inputSchema({{"length", typed("integer")},
                                      {"symbols", typed("boolean")},
                                      {"digits", typed("boolean")},
                                      {"words", typed("integer")}})));
    tools.push_back(tool("create_login",
                         "Save a new item in the user's vault (default category login; a strong password is "
                         "generated for logins if none is given). Custom fields: fields=[{label, value, kind}] with "
                         "kind text|concealed|email|url|phone|date|totp.",
                         inputSchema({{"title", text},
                                      {"username", text},
                                      {"password", text},
                                      {"url", text},
                                      {"notes", text},
                                      {"category", text},
                                      {"vault", vault},
                                      {"tags", stringList()},
                                      {"fields", fieldList()}})));
    // Only `id` is required, which lets a caller leave out whatever should stay unchanged.
    // `removeFields` takes bare labels, while `fields` takes whole objects.
    tools.push_back(tool("update_item",
                         "Change an agent-visible item: title, username, password, url, notes, tags, custom fields "
                         "(fields=[{label,value,kind}]) or removeFields=[labels]. Only the given properties change.",
                         inputSchema({{"id", id},
                                      {"vault", vault},
                                      {"title", text},
                                      {"username", text},
                                      {"password", text},
                                      {"url", text},
                                      {"notes", text},
                                      {"tags", stringList()},
                                      {"fields", fieldList()},
                                      {"removeFields", stringList()}},
                                     {"id"})));
    tools.push_back(tool("trash_item",
                         "Move an agent-visible item to the Trash (recoverable in the app for 30 days).",
                         inputSchema({{"id", id}, {"vault", vault}}, {"id"})));
    tools.push_back(tool("get_document",
                         "Download a file attached to an agent-visible item (base64 content plus file name). Pass "
                         "`field` to pick one of several files.",
                         inputSchema({{"id", id}, {"field", text}}, {"id"})));
    tools.push_back(tool("share_item",
                         "Create an encrypted .qvrshare file for an agent-visible item. Returns the file (base64) and "
                         "a passphrase to send separately.",
                         inputSchema({{"id", id}, {"expires_days", typed("integer")}, {"passphrase", text}}, {"id"})));
    tools.push_back(tool("list_vaults", "List vaults and how many agent-visible items each has.", inputSchema({})));
    // The audit_passwords prompt tells the model to call this tool by name, so the two must agree.
    tools.push_back(tool("vudududuza_summary",
                         "Security health summary (weak, reused, compromised passwords) of agent-visible items.",
                         inputSchema({})));
    return tools;
}

// Here `required` is a boolean on the argument itself, whereas a tool's input schema lists the
// names of its required arguments.
Json argument(const char* name, const char* description, bool required) {
    return {{"name", name}, {"description", description}, {"required", required}};
}

// `arguments` has to be a JSON array of argument() objects, built with Json::array even when it is
// empty, because a default Json would be written as null instead of [].
Json promptDefinition(const char* name, const char* description, Json arguments) {
    return {{"name", name}, {"description", description}, {"arguments", std::move(arguments)}};
}

// Each name here needs a branch in prompt(), and each argument name must be the key that branch
// looks up. Like buildDefinitions, this runs once, inside the static of prompts().
Json buildPrompts() {
    Json list = Json::array();
    list.push_back(promptDefinition(
        "audit_passwords", "Audit my passwords: review Vudududuza findings for agent-visible items and propose fixes.",
        Json::array()));
    list.push_back(promptDefinition("find_login", "Find the login for a website and get its credentials ready.",
                                    Json::array({argument("site", "Website URL or name", true)})));
    list.push_back(promptDefinition(
        "rotate_password", "Rotate an item's password: generate a new one, update the item and explain where to change it.",
        Json::array({argument("item", "Item title or id", true)})));
    // `site` is optional here, and prompt() drops the whole phrase about the site when it is
    // missing.
    list.push_back(promptDefinition("save_credentials", "Save credentials the user just created as a new login.",
                                    Json::array({argument("site", "Website", false)})));
    return list;
}

// The reply of one prompt: its description and exactly one user message.
Json msg(std::string text, const char* description) {
    Json content = {{"type", "text"}, {"text", std::move(text)}};
    Json message = {{"role", "user"}, {"content", std::move(content)}};
    // Json::array states that `messages` is a list although it holds one element; `content` above
    // stays a single object.
    return {{"description", description}, {"messages", Json::array({std::move(message)})}};
}

// Presence decides, not content: an argument sent empty is inserted empty.
std::string argumentOr(const std::map<std::string, std::string>& arguments, const char* key, const char* fallback) {
    // The map is const, so operator[], which inserts missing keys, cannot be used. The result is a
    // copy and does not depend on the caller's map.
    auto it = arguments.find(key);
    return it == arguments.end() ? std::string(fallback) : it->second;
}

}  // namespace

// buildDefinitions copies this into every schema that takes an `id`, so the wording is the same in
// each. As a local static it is built on first use, which makes it ready even for a call during
// another file's static initialization.
const Json& idProp() {
    static const Json prop = {{"type", "string"}, {"description", "Item id, exact title, or a unique title prefix."}};
    return prop;
}

// No tool lists `vault` among its required arguments, which is what the "(optional)" in the text
// relies on.
const Json& vaultProp() {
    static const Json prop = {{"type", "string"}, {"description", "Vault id or name (optional)."}};
    return prop;
}

// The first call builds the list and later calls return the same object; if threads arrive
// together, one builds while the others wait. The reference stays valid until static objects are
// destroyed at exit.
const Json& definitions() {
    static const Json tools = buildDefinitions();
    return tools;
}

const Json& prompts() {
    static const Json list = buildPrompts();
    return list;
}

// Names are compared exactly, including case, and an unknown one gives nullopt rather than an
// exception. Argument values go into the text unchanged, and arguments a prompt does not use are
// ignored.
std::optional<Json> prompt(std::string_view name, const std::map<std::string, std::string>& arguments) {
    if (name == "audit_passwords") {
        return msg("Audit my passwords. Call vudududuza_summary, then list_items, and for each weak, reused or "
                   "compromised item explain the risk in one line and propose a concrete fix (new password via "
                   "generate_password, enable 2FA, etc.). Do not print any password values. Ask before changing "
                   "anything.",
                   "Audit agent-visible passwords");
    }
    if (name == "find_login") {
        return msg("Find my login for " + argumentOr(arguments, "site", "the site") +
                       ": call search_items with the url, pick the best match, and tell me the username and whether "
                       "it has a one-time code. Only reveal the password if I ask.",
                   "Find a login");
    }
    // A missing `item` is not refused here although the prompt list marks it as required: the text
    // then reads "Rotate the password for the item: get_item to confirm…".
    if (name == "rotate_password") {
        return msg("Rotate the password for " + argumentOr(arguments, "item", "the item") +
                       ": get_item to confirm it is the right one, generate_password (20+ characters), then "
                       "update_item with the new password, and tell me where to paste it on the website. Do not "
                       "print the old password.",
                   "Rotate a password");
    }
    if (name == "save_credentials") {
        auto site = arguments.find("site");
        // argumentOr does not fit because the word "for" has to go along with the value. With site
        // "Forum" the text reads "just created for Forum with create_login"; without the argument
        // it reads "just created with create_login".
        const std::string forSite = site == arguments.end() ? std::string() : " for " + site->second;
        return msg("Save the credentials I just created" + forSite +
                       " with create_login (title, url, username, password). If I did not give a password, generate "
                       "one and tell me you did.",
                   "Save a new login");
    }
    return std::nullopt;
}

}  // namespace quenvar::MCPTools
