// document get (an item's attached file) and vault list/get.

#include <algorithm>

#include "ApiClient.h"
#include "Commands/Commands.h"
#include "Console.h"
#include "ItemBody.h"
#include "Output.h"

namespace quenvar::cli {

// Looks the item up through fetchItem first, so that the document request is addressed by the
// item's own id and not by the title or prefix typed. The reply's base64 text is decoded before
// anything is written.
void cmdDocumentGet(Words words) {
    constexpr std::string_view kUsage = "Usage: qvr document get <item> [--out-file F] [--field label]";
    const std::optional<std::string> vault = option({"--vault"}, words);
    const std::optional<std::string> outFile = option({"--out-file", "-o"}, words);
    const std::optional<std::string> field = option({"--field", "--file"}, words);
    // Has to follow the option calls, which take flags and their values out of words. Otherwise
    // "Work" in "--vault Work Lease" would be read as the item.
    const std::optional<std::string> reference = firstPlainWord(words);
    if (!reference) fail(kUsage);

    const json::Json item = fetchItem(*reference, vault);
    const json::Json reply =
        call("GET", "/v1/items/" + stringMember(item, "id") + "/document" + queryString({{"field", field}}));
    const std::optional<std::string> bytes = decodedContent(reply);
    if (!bytes) fail("No file content.");
    writeOutput(*bytes, outFile);
    if (outFile && *outFile != "-")
        errLine("Wrote " + *outFile + " (" + std::to_string(bytes->size()) + " bytes, " +
                textForm(member(reply, "fileName")) + ")");
}

void cmdVaultList(Words) {
    json::Json vaults = call("GET", "/v1/vaults");
    // All or nothing: a single element that is not an object turns the whole list into an empty
    // one, so the loop below can rely on having objects.
    const bool rightShape = vaults.is_array() && std::all_of(vaults.begin(), vaults.end(),
                                                             [](const json::Json& v) { return v.is_object(); });
    if (!rightShape) vaults = json::Json::array();
    if (jsonMode()) return printJson(vaults);
    std::vector<std::vector<std::string>> rows;
    for (const json::Json& v : vaults) {
        const json::Json* items = member(v, "items");
        rows.push_back({textForm(member(v, "id")), textForm(member(v, "name")), items ? textForm(items) : "0"});
    }
    printTable({"ID", "NAME", "ITEMS"}, rows);
}

void cmdVaultGet(Words words) {
    if (words.empty()) fail("Usage: qvr vault get <vault>");
    json::Json vault = call("GET", "/v1/vaults/" + percentEncoded(words[0]));
    if (!vault.is_object()) vault = json::Json::object();
    if (jsonMode()) return printJson(vault);
    for (const char* key : {"id", "name", "items", "travelSafe"}) {
        std::string label = std::string(key) + ":";
        // Pads the label to 12 columns: "id:" gets 9 spaces, "travelSafe:" gets 1. The size test
        // keeps the unsigned subtraction from wrapping for a label longer than 12.
        label.append(label.size() < 12 ? 12 - label.size() : 0, ' ');
        outLine(label + displayText(textForm(member(vault, key))));
    }
}

}  // namespace quenvar::cli
