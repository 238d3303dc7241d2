// item get, item list and the lookups every single-item command shares.

#include <algorithm>

#include "ApiClient.h"
#include "Commands/Commands.h"
#include "Console.h"
#include "ItemBody.h"
#include "Output.h"
#include "text/Base64.h"

namespace quenvar::cli {
namespace {

bool isFlagLike(const std::string& word) { return word.starts_with("-"); }

// Accepts both "username,password" and "label=username,label=password"; either gives username and
// password. The search restarts from the front after each removal until no "label=" is left, and a
// name that ends up empty is dropped.
std::vector<std::string> fieldNames(std::string_view list) {
    std::vector<std::string> names;
    for (std::string name : commaList(list)) {
        for (std::size_t at; (at = name.find("label=")) != std::string::npos;) name.erase(at, 6);
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

std::string idOf(const json::Json& item) { return stringMember(item, "id"); }

}  // namespace

// Gives a copy of the first word without a leading "-", or nothing. It cannot tell a flag's value
// from a plain word, so callers take their valued options out of words first. A lone "-" counts as
// a flag.
std::optional<std::string> firstPlainWord(const Words& words) {
    const auto it = std::find_if(words.begin(), words.end(), [](const std::string& w) { return !isFlagLike(w); });
    return it == words.end() ? std::nullopt : std::optional<std::string>(*it);
}

// Gives nothing when the content is missing, is not a string or does not decode; callers turn that
// into their own error message. The string holds raw bytes and need not be text.
std::optional<std::string> decodedContent(const json::Json& reply) {
    const json::Json* content = member(reply, "contentBase64");
    if (!content || !content->is_string()) return std::nullopt;
    const std::optional<text::Bytes> bytes = text::base64Decode(content->get<std::string>());
    return bytes ? std::optional<std::string>(text::asText(*bytes)) : std::nullopt;
}

// The step from what the user typed to an item: callers use the id in the result for their next
// request. It ends the process instead of returning anything but an object.
json::Json fetchItem(const std::string& reference, const std::optional<std::string>& vault) {
    if (reference.empty()) fail("Which item? Pass an id, title or unique title prefix.");
    // The command's own --vault wins over the global one, so callers pass their option on without
    // merging the two.
    const std::optional<std::string> inVault = vault ? vault : globals().vault;
    json::Json item = call("GET", "/v1/items/" + percentEncoded(reference) + queryString({{"vault", inVault}}));
    if (!item.is_object()) fail("Unexpected reply.");
    return item;
}

// Fetches one field with one request. It applies only the global vault, so a caller with a --vault
// of its own has to look the item up first and pass its id.
std::string fieldValue(const std::string& item, const std::string& field) {
    const json::Json reply = call("GET", "/v1/items/" + percentEncoded(item) + "/fields/" + percentEncoded(field) +
                                             queryString({{"vault", globals().vault}}));
    return stringMember(reply, "value");
}

void cmdItemGet(Words words) {
    const std::optional<std::string> vault = option({"--vault"}, words);
    const std::optional<std::string> fields = option({"--fields", "--field"}, words);
    const bool otp = takeFlag("--otp", words);
    const bool reveal = takeFlag("--reveal", words);
    const std::optional<std::string> reference = firstPlainWord(words);
    if (!reference) fail("Usage: qvr item get <item> [--fields a,b] [--otp] [--reveal] [--vault V]");

    // Handled before fields, so --otp wins when both are given. The code is printed whether or not
    // --reveal is set.
    if (otp) {
        const json::Json item = fetchItem(*reference, vault);
        json::Json code = call("GET", "/v1/items/" + idOf(item) + "/totp");
        if (!code.is_object()) code = json::Json::object();
        if (jsonMode()) return printJson(code);
        return outLine(textForm(member(code, "code")));
    }

    if (fields) {
        const std::vector<std::string> names = fieldNames(*fields);
        const json::Json item = fetchItem(*reference, vault);
        const json::Json* id = member(item, "id");
        // The id keeps the field requests on the item just found, even if the reference was a
        // title or prefix. Without a string id the typed reference is used again.
        const std::string target = id && id->is_string() ? id->get<std::string>() : *reference;
        std::vector<std::string> values;
        // One request per name, in the order given, so values[i] belongs to names[i] in both
        // output forms. Fields asked for by name are printed in clear, without --reveal.
        for (const std::string& name : names) values.push_back(fieldValue(target, name));
        if (jsonMode()) {
            json::Json list = json::Json::array();
            for (std::size_t i = 0; i < names.size(); ++i) list.push_back({{"label", names[i]}, {"value", values[i]}});
            return printJson(list);
        }
        std::string line;
        // Puts a comma before each value but the first: "a" and "b" give "a,b". A comma inside a
        // value is not escaped; the JSON form keeps such values apart.
        for (std::size_t i = 0; i < values.size(); ++i) line += (i ? "," : "") + values[i];
        return outLine(line);
    }

    const json::Json item = fetchItem(*reference, vault);
    if (jsonMode()) return printJson(reveal ? item : maskedItem(item));
    printItem(item, reveal);
    if (!reveal) errLine("(secrets hidden — add --reveal, or --fields password)");
}

void cmdItemList(Words words) {
    std::optional<std::string> vault = option({"--vault"}, words);
    if (!vault) vault = globals().vault;
    const std::optional<std::string> categories = option({"--categories", "--category"}, words);
    const std::optional<std::string> tags = option({"--tags", "--tag"}, words);
    const std::optional<std::string> url = option({"--url"}, words);
    std::string search;
    // Several plain words form one search text, so "my bank" needs no quotes. The valued options
    // are already out of words; other flags are skipped.
    for (const std::string& w : words) {
        if (isFlagLike(w)) continue;
        if (!search.empty()) search += ' ';
        search += w;
    }
    json::Json items = call("GET", "/v1/items" + queryString({{"q", search},
                                                                {"vault", vault},
                                                                {"category", categories},
                                                                {"tags", tags},
                                                                {"url", url}}));
    // One element that is not an object empties the whole list, so both the JSON output and the
    // rows below deal with objects only.
    const bool rightShape = items.is_array() && std::all_of(items.begin(), items.end(),
                                                            [](const json::Json& i) { return i.is_object(); });
    if (!rightShape) items = json::Json::array();
    if (jsonMode()) return printJson(items);

    std::vector<std::vector<std::string>> rows;
    rows.reserve(items.size());
    for (const json::Json& item : items) {
        const std::string updated = stringMember(item, "updatedAt");
        // The row's cells must stay in the order of the printTable headings. The last one keeps
        // ten characters of updatedAt, which is the date part of an ISO 8601 timestamp.
        rows.push_back({textForm(member(item, "id")), textForm(member(item, "title")), textForm(member(item, "vault")),
                        textForm(member(item, "category")), stringMember(item, "username"),
                        firstCharacters(updated, 10)});
    }
    printTable({"ID", "TITLE", "VAULT", "CATEGORY", "USERNAME", "UPDATED"}, rows);
}

}  // namespace quenvar::cli
