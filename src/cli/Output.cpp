#include "Output.h"

#include <algorithm>

#include "Console.h"
#include "text/Unicode.h"

namespace quenvar::cli {
namespace {

// The limit includes the ellipsis: a 60-character cell becomes its first 47 characters and "…".
constexpr std::size_t kMaxColumnWidth = 48;
// The colon added by row counts too, so a label of up to 17 characters keeps it, and a longer one
// is cut with "…" in its place.
constexpr std::size_t kLabelWidth = 18;

}  // namespace

// Widths count user-perceived characters. Most cells are ASCII, where only CR LF joins two bytes
// into one character; that path needs no break iterator.
std::size_t characterCount(std::string_view s) {
    if (!text::isAscii(s)) return text::graphemeCount(s);
    std::size_t n = s.size();
    // Written as i + 1 < size because size - 1 would wrap around on empty text. "a\r\nb" has 4
    // bytes but counts as 3 characters.
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == '\r' && s[i + 1] == '\n') --n;
    }
    return n;
}

std::string firstCharacters(std::string_view s, std::size_t count) {
    if (!text::isAscii(s)) return text::graphemePrefix(s, count);
    std::size_t i = 0;
    for (std::size_t taken = 0; taken < count && i < s.size(); ++taken) {
        // A CR LF pair is taken as one step, so the cut never falls between the two and the count
        // matches characterCount.
        i += (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    }
    return std::string(s.substr(0, i));
}

std::string displayText(std::string_view s, bool lineBreaks) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (lineBreaks && (c == '\t' || c == '\n')) {
            out.push_back(s[i]);
        } else if (lineBreaks && c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            out.push_back('\n');
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            out += kReplacement;
        } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            out += kReplacement;  // C1: U+0080 to U+009F
            ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

namespace {

std::size_t characters(std::string_view s) { return characterCount(s); }

// With width 5, "ab" gains three blanks and "abcdefg" becomes "abcd…". Width must be at least 1
// when the cell is longer than it, or width - 1 would wrap around.
std::string fitted(std::string_view cell, std::size_t width) {
    std::string out;
    std::size_t n = characters(cell);
    if (n > width) {
        out = firstCharacters(cell, width - 1) + "…";
        n = width;
    } else {
        out = std::string(cell);
    }
    out.append(width - n, ' ');
    return out;
}

// A null pointer or a non-array fails, but an empty array passes; callers that need at least one
// element must check for that themselves.
bool isListOf(const json::Json* value, bool (json::Json::*kind)() const noexcept) {
    if (!value || !value->is_array()) return false;
    return std::all_of(value->begin(), value->end(), [&](const json::Json& e) { return (e.*kind)(); });
}

std::string joinedTexts(const json::Json* list) {
    std::string out;
    if (!isListOf(list, &json::Json::is_string)) return out;
    for (const json::Json& e : *list) {
        // The address test covers an empty first text: ["", "a"] gives ", a", where testing out
        // alone would lose the separator.
        if (!out.empty() || &e != &list->front()) out += ", ";
        out += e.get<std::string>();
    }
    return out;
}

// Only a field's value and the notes may span lines; labels and the other values are one line.
void row(std::string& out, std::string_view label, std::string_view value, bool lineBreaks = false) {
    if (value.empty()) return;
    out += fitted(displayText(label) + ":", kLabelWidth);
    out += displayText(value, lineBreaks);
    out += '\n';
}

}  // namespace

const std::set<std::string, std::less<>>& secretKinds() {
    static const std::set<std::string, std::less<>> kinds{"concealed", "totp", "sshPrivateKey"};
    return kinds;
}

// The result points into object, so it is valid only while that object lives and is not changed.
const json::Json* member(const json::Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string stringMember(const json::Json& object, std::string_view key) {
    const json::Json* v = member(object, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

std::string textForm(const json::Json* value) {
    if (!value || value->is_null()) return "";
    if (value->is_string()) return value->get<std::string>();
    if (value->is_boolean()) return value->get<bool>() ? "1" : "0";
    if (value->is_number_integer() || value->is_number_unsigned()) return value->dump();
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (d == static_cast<double>(static_cast<long long>(d)) && d > -9.2e18 && d < 9.2e18)
            return std::to_string(static_cast<long long>(d));
        return value->dump();
    }
    // What remains is an array or object, shown as JSON text.
    return json::writeSorted(*value);
}

std::string formatTable(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& given) {
    if (given.empty()) return "(no items)\n";
    std::vector<std::vector<std::string>> rows;
    rows.reserve(given.size());
    for (const auto& cells : given) {
        std::vector<std::string>& shown = rows.emplace_back();
        shown.reserve(cells.size());
        for (const std::string& cell : cells) shown.push_back(displayText(cell));
    }
    std::vector<std::size_t> widths;
    for (const std::string& h : headers) widths.push_back(characters(h));
    for (const auto& cells : rows) {
        for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i)
            widths[i] = std::min(std::max(widths[i], characters(cells[i])), kMaxColumnWidth);
    }
    std::string out;
    auto line = [&](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) out += "  ";
            const bool last = i + 1 == cells.size();
            out += (last || i >= widths.size()) ? cells[i] : fitted(cells[i], widths[i]);
        }
        out += '\n';
    };
    line(headers);
    for (const auto& cells : rows) line(cells);
    return out;
}

void printTable(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows) {
    out(formatTable(headers, rows));
}

std::string formatItem(const json::Json& item, bool reveal) {
    std::string out;
    row(out, "ID", stringMember(item, "id"));
    row(out, "Title", stringMember(item, "title"));
    row(out, "Vault", stringMember(item, "vault"));
    row(out, "Category", stringMember(item, "category"));
    row(out, "URLs", joinedTexts(member(item, "urls")));
    row(out, "Tags", joinedTexts(member(item, "tags")));

    if (const json::Json* fields = member(item, "fields"); isListOf(fields, &json::Json::is_object)) {
        for (const json::Json& field : *fields) {
            const json::Json* kindValue = member(field, "kind");
            const std::string kind = kindValue && kindValue->is_string() ? kindValue->get<std::string>() : "text";
            const std::string value = stringMember(field, "value");
            if (value.empty()) continue;
            const json::Json* labelValue = member(field, "label");
            const bool hasLabel = labelValue && labelValue->is_string();
            if (kind == "totp") {
                // The stored secret is never shown; revealing shows the current code instead.
                std::string shown(kMask);
                if (const json::Json* code = member(item, "totp"); reveal && code && code->is_string())
                    shown = code->get<std::string>();
                row(out, hasLabel ? labelValue->get<std::string>() : "one-time password", shown);
                continue;
            }
            const bool hide = !reveal && secretKinds().count(kind) > 0;
            row(out, hasLabel ? labelValue->get<std::string>() : "", hide ? std::string(kMask) : value, true);
        }
    }

    if (const json::Json* documents = member(item, "documents");
        isListOf(documents, &json::Json::is_object) && !documents->empty()) {
        std::string listed;
        for (const json::Json& d : *documents) {
            if (!listed.empty()) listed += ", ";
            const json::Json* size = member(d, "size");
            listed += textForm(member(d, "fileName")) + " (" + (size ? textForm(size) : "0") + " bytes)";
        }
        row(out, "Documents", listed);
    }
    row(out, "Notes", stringMember(item, "notes"), true);
    const json::Json* agent = member(item, "agentAccess");
    row(out, "Agent access", agent && agent->is_boolean() && agent->get<bool>() ? "on" : "off");
    row(out, "Updated", stringMember(item, "updatedAt"));
    return out;
}

void printItem(const json::Json& item, bool reveal) { out(formatItem(item, reveal)); }

json::Json maskedItem(json::Json item) {
    if (const json::Json* password = member(item, "password"); !password || !password->is_null())
        item["password"] = kMask;
    if (member(item, "totp")) item["totp"] = kMask;
    json::Json* fields = item.contains("fields") ? &item["fields"] : nullptr;
    const bool fieldObjects =
        fields && fields->is_array() &&
        std::all_of(fields->begin(), fields->end(), [](const json::Json& f) { return f.is_object(); });
    if (!fieldObjects) {
        item["fields"] = json::Json::array();
        return item;
    }
    for (json::Json& field : *fields) {
        const json::Json* kind = member(field, "kind");
        const json::Json* value = member(field, "value");
        if (kind && kind->is_string() && secretKinds().count(kind->get<std::string>()) && value && value->is_string() &&
            !value->get<std::string>().empty())
            field["value"] = kMask;
    }
    return item;
}

void printJson(const json::Json& value) {
    std::string text;
    try {
        // The text is built and checked in full before any of it is printed, so a program reading
        // standard output never gets half a value.
        text = json::writePretty(value);
    } catch (const std::exception&) {
        return;
    }
    if (!text::isValidUtf8(text)) return;
    outLine(text);
}

}  // namespace quenvar::cli
