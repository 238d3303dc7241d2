// item delete (to the Trash) and item share (a passphrase-sealed share file written to disk).

#include "ApiClient.h"
#include "Commands/Commands.h"
#include "Console.h"
#include "ItemBody.h"
#include "Output.h"

namespace quenvar::cli {
namespace {

// Used when the user gives no --out-file and the reply's name is missing or refused by
// shareFileName.
constexpr std::string_view kDefaultShareFile = "item.qvrshare";

// The server's suggested name is used only as a plain file name in the current directory: a
// reply must not choose where on disk the tool writes.
std::string shareFileName(const json::Json& reply) {
    const json::Json* name = member(reply, "fileName");
    if (!name || !name->is_string()) return std::string(kDefaultShareFile);
    const std::string text = name->get<std::string>();
    // "." and ".." name directories, a "/" would lead into another directory, and a NUL would end
    // the path early once it is handed to the system as a C string. Each of them falls back to the
    // default name instead of being repaired.
    if (text.empty() || text == "." || text == ".." || text.find('/') != std::string::npos ||
        text.find('\0') != std::string::npos)
        return std::string(kDefaultShareFile);
    return text;
}

}  // namespace

void cmdItemDelete(Words words) {
    const std::optional<std::string> vault = option({"--vault"}, words);
    const std::optional<std::string> reference = firstPlainWord(words);
    if (!reference) fail("Usage: qvr item delete <item>");
    // The delete request carries no vault of its own. The vault matters only in this lookup, which
    // yields the id to delete.
    const json::Json item = fetchItem(*reference, vault);
    json::Json reply = call("DELETE", "/v1/items/" + stringMember(item, "id"));
    if (!reply.is_object()) reply = json::Json::object();
    if (jsonMode()) return printJson(reply);
    outLine("Moved “" + displayText(textForm(member(reply, "title"))) +
            "” to Trash (restore it in Quenvar within 30 days).");
}

void cmdItemShare(Words words) {
    const std::optional<std::string> vault = option({"--vault"}, words);
    const std::optional<std::string> outFile = option({"--out-file", "-o"}, words);
    const std::optional<std::string> expires = option({"--expires-in", "--expires"}, words);
    const std::optional<std::string> passphrase = option({"--passphrase"}, words);

    json::OrderedJson request = json::OrderedJson::object();
    if (expires) {
        std::string days = *expires;
        // Accepts "7d" as well as "7": each "d" is dropped and the rest is read as a whole number,
        // here 7. Text that is still no whole number leaves expiresDays out of the request.
        std::erase(days, 'd');
        if (const std::optional<std::int64_t> n = wholeNumber(days)) request["expiresDays"] = *n;
    }
    if (passphrase) request["passphrase"] = *passphrase;

    // Read after the four options are gone from words, so that neither a file name nor a
    // passphrase is mistaken for the item.
    const std::optional<std::string> reference = firstPlainWord(words);
    if (!reference) fail("Usage: qvr item share <item> [--out-file F.qvrshare] [--expires-in 7] [--passphrase P]");

    const json::Json item = fetchItem(*reference, vault);
    json::Json reply = call("POST", "/v1/items/" + stringMember(item, "id") + "/share", request);
    if (!reply.is_object()) reply = json::Json::object();
    const std::optional<std::string> bytes = decodedContent(reply);
    // Checked before the path is chosen and written, so a reply without usable content creates no
    // file.
    if (!bytes) fail("Bad share reply.");

    // A path from the user is taken as it stands, directories included; only the server's
    // suggestion goes through shareFileName.
    const std::string path = outFile ? *outFile : shareFileName(reply);
    writeOutput(*bytes, path);

    // Points into reply, which must stay alive and unchanged until the report is built. A missing
    // member becomes null in the JSON report and drops the line from the text one.
    const json::Json* expiresAt = member(reply, "expiresAt");
    if (jsonMode()) {
        json::Json report = {{"file", path},
                             {"passphrase", textForm(member(reply, "passphrase"))},
                             {"expiresAt", expiresAt ? *expiresAt : json::Json(nullptr)}};
        std::string text = json::writePretty(report) + "\n";
        // With the file on standard output, the report goes to standard error so the output stays
        // exactly the share file.
        if (path == "-") return (void)std::fwrite(text.data(), 1, text.size(), stderr);
        return out(text);
    }
    std::string report = "Wrote " + path + "\n";
    // Shows the passphrase of the reply, not the flag's value, so one supplied by the server
    // reaches the user too.
    report += "Passphrase: " + textForm(member(reply, "passphrase")) + "   (send it over a different channel than the file)\n";
    if (expiresAt && expiresAt->is_string()) report += "Expires:    " + expiresAt->get<std::string>() + "\n";
    if (path == "-") {
        std::fwrite(report.data(), 1, report.size(), stderr);
    } else {
        out(report);
    }
}

}  // namespace quenvar::cli
