// generate: one password from the app's generator; every default is the server's.

#include "ApiClient.h"
#include "Commands/Commands.h"
#include "Console.h"
#include "Output.h"
#include "Startup.h"

namespace quenvar::cli {

// Asks the server for a password, sending only the settings given on the command line, and prints
// it alone or the whole reply as JSON.
void cmdGenerate(Words words) {
    json::OrderedJson body = json::OrderedJson::object();
    // A value that is no whole number is not refused: "--words abc" sends 4, and "--length abc"
    // below sends 20.
    if (std::optional<std::string> n = option({"--words"}, words)) body["words"] = wholeNumber(*n).value_or(4);
    if (std::optional<std::string> n = option({"--length"}, words)) body["length"] = wholeNumber(*n).value_or(20);
    if (takeFlag("--no-symbols", words)) body["symbols"] = false;
    if (takeFlag("--no-digits", words)) body["digits"] = false;
    json::Json reply = call("POST", "/v1/generate", body);
    if (!reply.is_object()) reply = json::Json::object();
    if (jsonMode()) return printJson(reply);
    outLine(textForm(member(reply, "password")));
}

}  // namespace quenvar::cli
