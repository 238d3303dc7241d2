#pragma once
// What the host tells its user: in text mode sentences on standard output; with --events json one
// JSON object per line on standard output (messages and prompts then go to standard error).

#include <string>

#include "HostOptions.h"
#include "json/Json.h"

namespace quenvar::host {

class EventOutput {
public:
    explicit EventOutput(EventFormat format) : format_(format) {}

    /// One event: the JSON object (its "event" key first) or the text line.
    void event(const json::OrderedJson& object, const std::string& text);
    /// A line for the user only (standard error in JSON mode).
    void message(const std::string& text);
    /// A question awaiting an answer on the next line (no line break).
    void prompt(const std::string& text);
    /// A failure for the user: standard error in both modes.
    void error(const std::string& text);

    bool json() const { return format_ == EventFormat::json; }

private:
    EventFormat format_;
};

}  // namespace quenvar::host
