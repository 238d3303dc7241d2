#include "json/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <openssl/crypto.h>

#include "text/Unicode.h"

namespace quenvar::json {
namespace {

bool needsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c == '/'; }

void writeString(std::string_view raw, std::string& out) {
    std::string repaired;
    if (!text::isValidUtf8(raw)) {
        repaired = text::toValidUtf8(raw);
        raw = repaired;
    }
    out.push_back('"');
    std::size_t run = 0;  // start of the pending stretch that needs no escaping
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (!needsEscape(c)) continue;
        out.append(raw.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '/': out += "\\/"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            }
        }
    }
    out.append(raw.data() + run, raw.size() - run);
    out.push_back('"');
}

void writeDouble(double d, std::string& out) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    // Integral values are written without a fraction, as "1" rather than "1.0".
    if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", d);
        out += buf;
        return;
    }
    out += Json(d).dump();
}

void newline(std::string& out, int indent, int depth) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent * depth), ' ');
}

// indent < 0: compact.
template <typename J>
void writeValue(const J& v, std::string& out, int indent, int depth) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: out += "null"; break;
        case nlohmann::json::value_t::boolean: out += v.template get<bool>() ? "true" : "false"; break;
        case nlohmann::json::value_t::number_integer: out += std::to_string(v.template get<std::int64_t>()); break;
        case nlohmann::json::value_t::number_unsigned: out += std::to_string(v.template get<std::uint64_t>()); break;
        case nlohmann::json::value_t::number_float: writeDouble(v.template get<double>(), out); break;
        case nlohmann::json::value_t::string: writeString(v.template get_ref<const std::string&>(), out); break;
        case nlohmann::json::value_t::array: {
            if (v.empty()) {
                out += "[]";
                break;
            }
            out.push_back('[');
            bool first = true;
            for (const auto& e : v) {
                if (!first) out.push_back(',');
                first = false;
                if (indent >= 0) newline(out, indent, depth + 1);
                writeValue(e, out, indent, depth + 1);
            }
            if (indent >= 0) newline(out, indent, depth);
            out.push_back(']');
            break;
        }
        case nlohmann::json::value_t::object: {
            if (v.empty()) {
                out += "{}";
                break;
            }
            out.push_back('{');
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out.push_back(',');
                first = false;
                if (indent >= 0) newline(out, indent, depth + 1);
                writeString(it.key(), out);
                out += indent >= 0 ? ": " : ":";
                writeValue(it.value(), out, indent, depth + 1);
            }
            if (indent >= 0) newline(out, indent, depth);
            out.push_back('}');
            break;
        }
        case nlohmann::json::value_t::binary:
        case nlohmann::json::value_t::discarded: out += "null"; break;
    }
}

void checkLimits(std::string_view text, const ParseLimits& limits) {
    if (text.size() > limits.maxBytes) throw JsonError("The JSON text is too large.");
    std::size_t depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limits.maxDepth) throw JsonError("The JSON text is nested too deeply.");
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
}

// The library's parse messages end in "; last read: '<the text just read>'", which in a decrypted
// payload can be a password. Keep what precedes it: where ("line 3, column 17") and what went
// wrong, in the library's fixed words.
std::string describeParseError(const nlohmann::json::parse_error& e) {
    std::string_view what = e.what();
    if (const auto close = what.find("] "); what.starts_with("[json.exception.") && close != std::string_view::npos)
        what.remove_prefix(close + 2);
    if (const auto token = what.find("; last read: '"); token != std::string_view::npos) what = what.substr(0, token);
    return "Unreadable JSON: " + std::string(what) + ".";
}

}  // namespace

// An escaped byte takes at most six ("\u001f"); a repaired one three (U+FFFD).
constexpr std::size_t kMaxEscapedBytesPerByte = 6;

void Writer::grow(std::size_t bytes) {
    std::string bigger;
    bigger.reserve(std::max(out_.size() + bytes, 2 * out_.capacity()));
    bigger.append(out_);
    out_.resize(out_.capacity());
    OPENSSL_cleanse(out_.data(), out_.size());
    out_.swap(bigger);
}

void Writer::key(std::string_view name) {
    reserve(name.size() * kMaxEscapedBytesPerByte + 4);
    separate();
    writeString(name, out_);
    out_.push_back(':');
    needsComma_ = false;
}

void Writer::string(std::string_view text) {
    reserve(text.size() * kMaxEscapedBytesPerByte + 3);
    separate();
    writeString(text, out_);
    needsComma_ = true;
}

void Writer::boolean(bool b) {
    reserve(6);
    separate();
    out_ += b ? "true" : "false";
    needsComma_ = true;
}

void Writer::integer(std::int64_t n) {
    reserve(21);
    separate();
    char buf[24];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
    needsComma_ = true;
}

std::string writeSorted(const Json& value) {
    std::string out;
    writeValue(value, out, -1, 0);
    return out;
}

std::string writePretty(const Json& value) {
    std::string out;
    writeValue(value, out, 2, 0);
    return out;
}

std::string writeCompact(const OrderedJson& value) {
    std::string out;
    writeValue(value, out, -1, 0);
    return out;
}

Json parse(std::string_view text, const ParseLimits& limits) {
    checkLimits(text, limits);
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        throw JsonError(describeParseError(e));
    } catch (const nlohmann::json::exception&) {
        // Only "number overflow parsing '<number>'" gets here; the number is not repeated.
        throw JsonError("Unreadable JSON: a number is out of range.");
    }
}

std::optional<Json> tryParse(std::string_view text, const ParseLimits& limits) {
    try {
        return parse(text, limits);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

}  // namespace quenvar::json
