/*
 * Turns command words into the JSON body of an item request, and moves text between files or
 * standard streams and the commands. Words pass through assignments, which splits each into label,
 * optional kind and value, and then through body, which sorts them into built-in members and
 * custom fields. Reading goes through readInput to standard input or readTextFile; both refuse
 * text that is not UTF-8, and a failed read ends in fail, so a caller that gets a result has the
 * whole text.
 */
#include "ItemBody.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <unistd.h>

#include "Console.h"
#include "model/FieldKind.h"
#include "platform/File.h"
#include "text/Split.h"
#include "text/Unicode.h"

namespace quenvar::cli {
namespace {

// Templates and env files are small; a larger input is a mistake, not a template.
constexpr std::size_t kMaxInputBytes = 256 * 1024 * 1024;

// Changes A to Z only, so the bytes of multi-byte UTF-8 characters stay intact.
std::string lowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::optional<std::string> readStandardInput() {
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before any data came; what was gathered so far is kept
            // and the read is repeated.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) return out;
        // Checked before the append, so the text never grows past the limit. Too much input gives
        // no value, the same as a read error.
        if (out.size() + static_cast<std::size_t>(n) > kMaxInputBytes) return std::nullopt;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::vector<Assignment> assignments(const Words& words) {
    std::vector<Assignment> out;
    for (const std::string& word : words) {
        if (word.starts_with("-")) continue;
        // The first "=" splits the word, so "pin=a=b" has the label "pin" and the value "a=b".
        const std::size_t equals = word.find('=');
        if (equals == std::string::npos) continue;
        std::string left = word.substr(0, equals);
        Assignment a{.label = {}, .kind = std::nullopt, .value = word.substr(equals + 1)};
        if (const std::size_t open = left.find('['); open != std::string::npos && left.ends_with("]")) {
            // For "pin[otp]" the size is 8 and open is 3, so 3 characters from position 4 give
            // "otp". The bracket part is removed before the dot search below, so a dot inside it
            // cannot cut the label.
            a.kind = left.substr(open + 1, left.size() - open - 2);
            left.erase(open);
        }
        // The label is what follows the last dot: "a.b.c" becomes "c". One that starts with a dot,
        // such as ".env", is kept whole.
        if (const std::size_t dot = left.rfind('.'); dot != std::string::npos && !left.starts_with("."))
            left.erase(0, dot + 1);
        a.label = std::move(left);
        out.push_back(std::move(a));
    }
    return out;
}

std::vector<std::string> commaList(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view piece : text::splitDroppingEmpty(text, ',')) {
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
        // "a, ,b" gives "a", "" and "b", while "a,,b" gives just "a" and "b".
        out.emplace_back(piece);
    }
    return out;
}

json::OrderedJson body(const std::vector<Assignment>& list) {
    json::OrderedJson out = json::OrderedJson::object();
    json::OrderedJson fields = json::OrderedJson::array();
    for (const Assignment& a : list) {
        // Built-in keys match in any ASCII case, but a custom field keeps its label as typed. A
        // repeated built-in key keeps the last value, while repeated custom labels each add a
        // field.
        const std::string key = lowerAscii(a.label);
        if (key == "username" || key == "password" || key == "notes" || key == "title" || key == "url" ||
            key == "totp") {
            out[key] = a.value;
        } else if (key == "one-time password" || key == "otp") {
            out["totp"] = a.value;
        } else if (key == "website") {
            out["url"] = a.value;
        } else if (key == "tags") {
            out["tags"] = commaList(a.value);
        } else {
            json::OrderedJson field = json::OrderedJson::object();
            field["label"] = a.label;
            field["value"] = a.value;
            if (a.kind) {
                const std::optional<FieldKind> kind = parseFieldKind(std::string_view(*a.kind));
                // A recognised kind is sent in its rawValue spelling, any other exactly as typed.
                field["kind"] = kind ? std::string(rawValue(*kind)) : *a.kind;
            }
            fields.push_back(std::move(field));
        }
    }
    // Without custom fields the member is left out altogether, rather than sent as an empty array.
    if (!fields.empty()) out["fields"] = std::move(fields);
    return out;
}

std::string readInput(const std::optional<std::string>& path) {
    if (!path || *path == "-") {
        // Not UTF-8 is refused like a file: an empty template would otherwise replace the output.
        std::optional<std::string> text = readStandardInput();
        if (!text || !text::isValidUtf8(*text)) fail("Cannot read standard input (it must be UTF-8 text)");
        return std::move(*text);
    }
    return readTextFile(*path, kMaxInputBytes);
}

std::string readTextFile(const std::string& path, std::size_t maxBytes) {
    std::string text;
    try {
        text = file::readAll(path, maxBytes);
    } catch (const std::exception&) {
        // A missing file and one over the limit end in the same message. fail throws, so the UTF-8
        // check below runs only on a complete read.
        fail("Cannot read " + path);
    }
    if (!text::isValidUtf8(text)) fail("Cannot read " + path);
    return text;
}

void writeOutput(std::string_view bytes, const std::optional<std::string>& path) {
    if (!path || *path == "-") {
        out(bytes);
        return;
    }
    // Created owner-only beside the target, flushed, then renamed over it: no other user can read
    // it for a moment, and a failed write leaves the old file (or none) in place.
    try {
        file::writeAtomically(*path, bytes, {.permissions = 0600, .durable = true});
    } catch (const std::system_error& e) {
        fail("Cannot write " + *path + ": " + e.code().message());
    }
}

}  // namespace quenvar::cli
