// pair, status, whoami, signin/unlock: connecting the tool to the running app.

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "ApiClient.h"
#include "Commands/Commands.h"
#include "Console.h"
#include "Output.h"
#include "platform/File.h"

namespace quenvar::cli {
namespace {

// cmdSignin's timeout message spells this limit out as two minutes, so the two must change
// together.
constexpr std::chrono::seconds kUnlockWait{120};
constexpr std::chrono::seconds kUnlockPoll{1};

// The buffer starts zeroed and gethostname is given one byte less than its size, so the name stays
// terminated even when it fills the space. A failed call or an empty name gives the fixed text
// instead.
std::string defaultClientName() {
    char host[256] = {0};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "qvr CLI on Mac";
    return std::string("qvr CLI on ") + host;
}

// Counts bytes, which equals columns for the ASCII labels used here. A label already at or past
// the width comes back unchanged, with no blank added.
std::string padded(std::string label, std::size_t width) {
    if (label.size() < width) label.append(width - label.size(), ' ');
    return label;
}

void saveToken(const std::string& token) {
    const std::filesystem::path& path = tokenFile();
    if (path.empty()) fail("Could not save token: no home directory (set HOME or XDG_DATA_HOME)");
    // The token is a bearer credential: its directory is the owner's alone, and the file is
    // created owner-only before a byte of it is written, then renamed into place.
    try {
        file::createDirectories(path.parent_path(), 0700);
    } catch (const std::exception&) {
        // The write below reports what matters.
    }
    try {
        file::writeAtomically(path, token, {.permissions = 0600, .durable = true});
    } catch (const std::system_error& e) {
        fail("Could not save token: " + e.code().message());
    }
}

}  // namespace

void cmdPair(Words words) {
    // option takes the flag and its value out of words, so the code is at the front whether it was
    // typed before or after --name. This has to come before the empty check.
    const std::string name = option({"--name"}, words).value_or(defaultClientName());
    if (words.empty()) fail("Usage: qvr pair <code> [--name NAME]");
    json::OrderedJson body = json::OrderedJson::object();
    body["code"] = words.front();
    body["name"] = name;
    body["kind"] = "cli";
    const ApiReply reply = request("POST", "/v1/pair", body, false);
    if (reply.status == 200) {
        const std::optional<json::Json> value = parseReply(reply.body);
        // member returns a pointer into value, so value must stay alive until the token is copied
        // out. A 200 reply without a string token falls through to the error below.
        if (const json::Json* token = value ? member(*value, "token") : nullptr; token && token->is_string()) {
            saveToken(token->get<std::string>());
            outLine("Paired. Token saved to " + tokenFile().string());
            return;
        }
    }
    fail(errorText(reply.body));
}

void cmdStatus() {
    const ApiReply reply = request("GET", "/v1/status", std::nullopt, false);
    const std::optional<json::Json> status = parseReply(reply.body);
    if (!status || !status->is_object()) fail("Quenvar isn't running.", 3);
    if (jsonMode()) return printJson(*status);
    const json::Json* locked = member(*status, "locked");
    const bool isLocked = !(locked && locked->is_boolean()) || locked->get<bool>();
    std::string line = "Quenvar " + textForm(member(*status, "version")) + " — ";
    line += isLocked ? "locked" : "unlocked (vault “" + textForm(member(*status, "vault")) + "”)";
    outLine(displayText(line));
}

void cmdWhoami() {
    json::Json who = call("GET", "/v1/whoami");
    if (!who.is_object()) who = json::Json::object();
    if (jsonMode()) return printJson(who);
    std::string permissions;
    if (const json::Json* list = member(who, "permissions");
        list && list->is_array() &&
        std::all_of(list->begin(), list->end(), [](const json::Json& p) { return p.is_string(); })) {
        for (const json::Json& p : *list) {
            if (!permissions.empty()) permissions += ", ";
            permissions += p.get<std::string>();
        }
    }
    const json::Json* locked = member(who, "locked");
    const bool isLocked = locked && locked->is_boolean() && locked->get<bool>();
    outLine(padded("Client:", 13) +
            displayText(textForm(member(who, "name")) + " (" + textForm(member(who, "kind")) + ")"));
    outLine(padded("Paired:", 13) + displayText(textForm(member(who, "pairedAt"))));
    outLine(padded("Permissions:", 13) + displayText(permissions));
    outLine(padded("Server:", 13) + displayText(textForm(member(who, "server"))) + " — " +
            (isLocked ? "locked" : "unlocked"));
}

void cmdSignin() {
    const ApiReply reply = request("POST", "/v1/unlock-request", std::nullopt, true);
    if (reply.status == 200) return outLine("Already unlocked.");
    if (reply.status == 401) fail("Not paired. Run: qvr pair <code>", 1);
    // Only 202, a request the app has taken on, goes on to the polling loop.
    if (reply.status != 202) fail(errorText(reply.body), 1);

    // Progress goes to standard error, so standard output carries just the result.
    errLine("Asked Quenvar to unlock — enter your master password (or Touch ID) in the app…");
    // The steady clock keeps the wait the same length if the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + kUnlockWait;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kUnlockPoll);
        const ApiReply status = request("GET", "/v1/status", std::nullopt, false);
        const std::optional<json::Json> value = parseReply(status.body);
        // A reply that cannot be parsed or lacks the member is no failure here; the loop simply
        // polls again until the deadline.
        if (const json::Json* locked = value ? member(*value, "locked") : nullptr;
            locked && locked->is_boolean() && !locked->get<bool>()) {
            outLine("Unlocked.");
            return;
        }
    }
    fail("Still locked after two minutes. Unlock Quenvar manually and try again.", 4);
}

}  // namespace quenvar::cli
