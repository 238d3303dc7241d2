// item create and item edit: one request body from label=value words and flags.

#include <algorithm>

#include "ApiClient.h"
#include "Commands/Commands.h"
#include "Console.h"
#include "ItemBody.h"
#include "Output.h"
#include "model/ItemCategory.h"

namespace quenvar::cli {
namespace {

// Twenty characters, not the server's default, for a new or changed item's password.
constexpr int kGeneratedLength = 20;

// Asks the server for a password and puts it in body, replacing one that an assignment may have
// set. Both commands call it after body() and the flags have filled the request.
void generatePassword(json::OrderedJson& body) {
    json::OrderedJson request = json::OrderedJson::object();
    request["length"] = kGeneratedLength;
    const json::Json reply = call("POST", "/v1/generate", request);
    if (const json::Json* password = member(reply, "password"); password && password->is_string()) {
        body["password"] = password->get<std::string>();
    } else {
        // Without a string in the reply no password is sent at all, not even one typed as an
        // assignment.
        body.erase("password");
    }
}

// The valued flags both commands read, taken out of the words before any word is read as an
// assignment, so that a flag's value ("--notes user=x") never sets a field as well.
struct TextFlags {
    std::optional<std::string> title, url, notes, tags;

    static TextFlags take(Words& words) {
        TextFlags f;
        f.title = option({"--title"}, words);
        f.url = option({"--url"}, words);
        f.notes = option({"--notes"}, words);
        f.tags = option({"--tags"}, words);
        return f;
    }

    // Runs after the assignments are in body, so a flag wins over an assignment to the same key. A
    // flag that was not given leaves its key untouched; tags go out as a list, the others as plain
    // text.
    void apply(json::OrderedJson& body) const {
        if (title) body["title"] = *title;
        if (url) body["url"] = *url;
        if (notes) body["notes"] = *notes;
        if (tags) body["tags"] = commaList(*tags);
    }
};

std::string allCategoryNames() {
    std::string out;
    for (ItemCategory c : allCategories()) {
        if (!out.empty()) out += ", ";
        out += rawValue(c);
    }
    return out;
}

// The reply is the saved item, secrets in clear: its JSON form is masked as item get masks it.
void printSaved(std::string_view verb, json::Json reply, bool reveal) {
    if (!reply.is_object()) reply = json::Json::object();
    // Only the chosen branch is evaluated and the function returns here, so moving reply away
    // cannot affect the text form below.
    if (jsonMode()) return printJson(reveal ? reply : maskedItem(std::move(reply)));
    outLine(std::string(verb) + " " +
            displayText(textForm(member(reply, "title")) + " (" + textForm(member(reply, "id")) + ")"));
}

}  // namespace

void cmdItemCreate(Words words) {
    const std::optional<std::string> category = option({"--category"}, words);
    // These flags and --vault must leave words before assignments() reads them.
    const TextFlags flags = TextFlags::take(words);
    std::optional<std::string> vault = option({"--vault"}, words);
    if (!vault) vault = globals().vault;

    json::OrderedJson request = body(assignments(words));
    if (category) {
        const std::optional<ItemCategory> parsed = parseItemCategory(*category);
        if (!parsed) fail("Unknown category “" + *category + "”. One of: " + allCategoryNames());
        // Sends the category's own raw value instead of the spelling the user typed.
        request["category"] = std::string(rawValue(*parsed));
    }
    flags.apply(request);
    if (vault) request["vault"] = *vault;
    if (takeFlag("--favorite", words)) request["favorite"] = true;
    const bool reveal = takeFlag("--reveal", words);

    if (takeFlag("--generate-password", words)) {
        generatePassword(request);
    } else {
        // --generate is weaker than --generate-password: it acts only for a login and only when no
        // password is set yet. A request without a category counts as a login here, so "--generate
        // password=x" keeps x, while "--generate-password password=x" asks for a new one.
        const bool login = !request.contains("category") || request["category"] == "login";
        if (login && !request.contains("password") && takeFlag("--generate", words)) generatePassword(request);
    }
    printSaved("Created", call("POST", "/v1/items", request), reveal);
}

void cmdItemEdit(Words words) {
    const TextFlags flags = TextFlags::take(words);
    const std::optional<std::string> vault = option({"--vault"}, words);
    const std::optional<std::string> removed = option({"--remove-field"}, words);

    json::OrderedJson request = body(assignments(words));
    flags.apply(request);
    if (takeFlag("--favorite", words)) request["favorite"] = true;
    if (takeFlag("--generate-password", words)) generatePassword(request);
    if (removed) request["removeFields"] = commaList(*removed);
    const bool reveal = takeFlag("--reveal", words);

    // firstPlainWord would not do here, because assignments stand among the words: in "user=x
    // Bank" the item is Bank. A reference that contains "=" is therefore not found as an item.
    const auto reference = std::find_if(words.begin(), words.end(), [](const std::string& w) {
        return !w.starts_with("-") && w.find('=') == std::string::npos;
    });
    if (reference == words.end())
        fail("Usage: qvr item edit <item> [field=value…] [--title T] [--url U] [--tags a,b]");
    // Tested before the lookup, so an edit without changes sends no item request. A --remove-field
    // alone is enough to pass, since it has already put removeFields in the request.
    if (request.empty()) fail("Nothing to change. Pass field=value, --title, --url, --notes or --tags.");

    // The lookup applies the vault and turns the typed reference into the id that the PUT is
    // addressed to.
    const json::Json item = fetchItem(*reference, vault);
    printSaved("Updated", call("PUT", "/v1/items/" + stringMember(item, "id"), request), reveal);
}

}  // namespace quenvar::cli
