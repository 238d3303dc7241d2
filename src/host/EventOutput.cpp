/*
 * Sends each output to standard output or standard error according to the format, flushing after
 * every write so that prompts without a line break and piped events appear at once.
 */
#include "EventOutput.h"

#include <cstdio>

namespace quenvar::host {
namespace {

void put(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

void EventOutput::event(const json::OrderedJson& object, const std::string& text) {
    if (json()) {
        // Here `json::` is the namespace, while json() is the member.
        put(stdout, json::writeCompact(object) + "\n");
    } else if (!text.empty()) {
        // Empty text means the event shows only in JSON mode.
        put(stdout, text + "\n");
    }
}

void EventOutput::message(const std::string& text) { put(json() ? stderr : stdout, text + "\n"); }

void EventOutput::prompt(const std::string& text) { put(json() ? stderr : stdout, text); }

void EventOutput::error(const std::string& text) { put(stderr, text + "\n"); }

}  // namespace quenvar::host
