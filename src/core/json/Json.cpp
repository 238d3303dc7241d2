#include "json/Json.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Memory.h"
#include "text/Unicode.h"

namespace quenvar::json {
namespace {

// What each byte needs when written inside a JSON text.
enum ByteClass : std::uint8_t { kPlain, kEscape, kMultiByte };

constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        if (c < 0x20 || c == '"' || c == '\\' || c == '/') {
            classes[c] = kEscape;
        } else if (c >= 0x80) {
            classes[c] = kMultiByte;
        }
    }
    return classes;
}();

// The top bit of each of the eight bytes of `w` that is not plain ASCII JSON text takes as it is:
// below 0x20, '"', '\\', '/' or 0x80 and above. (A zero byte of v shows as the top bit of
// (v - 0x01…) & ~v; a borrow only marks bytes above a true hit, so the lowest mark, and "none",
// are exact.)
inline std::uint64_t attentionMask(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101, kTops = 0x8080808080808080;
    auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kTops; };
    const std::uint64_t control = (w - 0x20 * kOnes) & ~w & kTops;
    return control | hasZero(w ^ ('"' * kOnes)) | hasZero(w ^ ('\\' * kOnes)) | hasZero(w ^ ('/' * kOnes)) |
           (w & kTops);
}

// The first of the 8 bytes at `p` that needs attention (8 when none does). The lowest byte of a
// word read from memory is the first only on a little-endian machine; elsewhere any mark sends the
// caller to the byte at hand.
inline std::size_t firstAttention(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t mask = attentionMask(w);
    if (mask == 0) return 8;
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
    return 0;
}

// The length of the well-formed UTF-8 sequence starting at s[i] (2 to 4), or 0 when it is
// ill-formed (Unicode's table 3-7: no overlong forms, surrogates or code points past U+10FFFF),
// the rule text::isValidUtf8 applies.
inline std::size_t sequenceLength(const unsigned char* s, std::size_t i, std::size_t n) {
    const unsigned char c = s[i];
    auto tail = [&](std::size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return tail(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (i + 1 >= n) return 0;
        const unsigned char d = s[i + 1];
        const bool second = c == 0xE0   ? (d >= 0xA0 && d <= 0xBF)
                            : c == 0xED ? (d >= 0x80 && d <= 0x9F)
                                        : (d & 0xC0) == 0x80;
        return second && tail(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (i + 1 >= n) return 0;
        const unsigned char d = s[i + 1];
        const bool second = c == 0xF0   ? (d >= 0x90 && d <= 0xBF)
                            : c == 0xF4 ? (d >= 0x80 && d <= 0x8F)
                                        : (d & 0xC0) == 0x80;
        return second && tail(2) && tail(3) ? 4 : 0;
    }
    return 0;
}

// Where writeString puts its bytes: a string (the buffers it outgrows are wiped as every freed
// block is), and a buffer the caller has made room enough in (six bytes per byte and the quotes).
struct StringSink {
    std::string& out;
    std::size_t mark() const { return out.size(); }
    void rewind(std::size_t at) { out.resize(at); }
    void put(char c) { out.push_back(c); }
    void put(const char* p, std::size_t n) { out.append(p, n); }
};

struct BufferSink {
    char* at;
    char* mark() const { return at; }
    void rewind(char* to) { at = to; }
    void put(char c) { *at++ = c; }
    void put(const char* p, std::size_t n) {
        std::memcpy(at, p, n);
        at += n;
    }
};

// Appends `raw` as a JSON text; a BufferSink caller has made room for six bytes per byte and the
// quotes. Plain stretches go out in one piece each; ill-formed UTF-8 sends the whole text
// round again, repaired (and then known to be valid).
template <class Sink>
void writeString(std::string_view raw, Sink& out, bool knownValid = false) {
    const auto* s = reinterpret_cast<const unsigned char*>(raw.data());
    const std::size_t n = raw.size();
    const auto start = out.mark();
    out.put('"');
    std::size_t run = 0;  // start of the pending stretch that goes out unchanged
    std::size_t i = 0;
    while (i < n) {
        if (n - i >= 8) {
            const std::size_t skip = firstAttention(s + i);
            i += skip;
            if (skip == 8) continue;
        } else if (n >= 8) {
            // The last few bytes, read as the word that ends the text: one that needs attention
            // before i was dealt with already.
            const std::size_t from = i - (n - 8);
            std::uint64_t w;
            std::memcpy(&w, s + n - 8, 8);
            const std::uint64_t mask = attentionMask(w) & (~std::uint64_t{0} << (8 * from));
            if (mask == 0) break;
            if constexpr (std::endian::native == std::endian::little)
                i = n - 8 + static_cast<std::size_t>(std::countr_zero(mask)) / 8;
        }
        const unsigned char c = s[i];
        const std::uint8_t cls = kByteClasses[c];
        if (cls == kPlain) {
            ++i;
            continue;
        }
        if (cls == kMultiByte) {
            const std::size_t length = knownValid ? 1 : sequenceLength(s, i, n);
            if (length == 0) {
                out.rewind(start);
                writeString(text::toValidUtf8(raw), out, true);
                return;
            }
            i += length;
            continue;
        }
        out.put(raw.data() + run, i - run);
        run = ++i;
        switch (c) {
            case '"': out.put("\\\"", 2); break;
            case '\\': out.put("\\\\", 2); break;
            case '/': out.put("\\/", 2); break;
            case '\b': out.put("\\b", 2); break;
            case '\f': out.put("\\f", 2); break;
            case '\n': out.put("\\n", 2); break;
            case '\r': out.put("\\r", 2); break;
            case '\t': out.put("\\t", 2); break;
            default: {
                static constexpr char kHex[] = "0123456789abcdef";
                const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                out.put(escape, 6);
            }
        }
    }
    out.put(raw.data() + run, n - run);
    out.put('"');
}

void writeString(std::string_view raw, std::string& out) {
    StringSink sink{out};
    writeString(raw, sink);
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
            if (++depth > limits.maxDepth) {
                throw NestingError("The JSON text is nested more than " + std::to_string(limits.maxDepth) +
                                   " levels deep.");
            }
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

Writer::~Writer() { memory::wipe(buffer_, std::max(used_, filled_)); }

void Writer::flush() {
    if (used_ == 0) return;
    out_.append(buffer_, used_);
    filled_ = std::max(filled_, used_);
    used_ = 0;
}

void Writer::longText(std::string_view text, std::string_view suffix) {
    flush();
    const std::size_t need = 1 + text.size() + 2 + suffix.size();
    out_.reserve(out_.size() + need);
    if (needsComma_) out_.push_back(',');
    StringSink sink{out_};
    writeString(text, sink);
    out_.append(suffix);
}

void Writer::key(std::string_view name) {
    if (name.size() > kMaxBufferedText) {
        longText(name, ":");
    } else {
        BufferSink sink{room(1 + name.size() * 6 + 3)};
        if (needsComma_) sink.put(',');
        writeString(name, sink);
        sink.put(':');
        wrote(sink.at);
    }
    needsComma_ = false;
}

void Writer::string(std::string_view text) {
    if (text.size() > kMaxBufferedText) {
        longText(text, {});
    } else {
        BufferSink sink{room(1 + text.size() * 6 + 2)};
        if (needsComma_) sink.put(',');
        writeString(text, sink);
        wrote(sink.at);
    }
    valueDone();
}

void Writer::boolean(bool b) {
    char* p = room(6);
    if (needsComma_) *p++ = ',';
    const std::string_view word = b ? "true" : "false";
    std::memcpy(p, word.data(), word.size());
    wrote(p + word.size());
    valueDone();
}

void Writer::integer(std::int64_t n) {
    char* p = room(21);
    if (needsComma_) *p++ = ',';
    wrote(std::to_chars(p, buffer_ + kBufferBytes, n).ptr);
    valueDone();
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

std::optional<std::int64_t> integerValue(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // -2^63 is exact; 2^63 is the first value past the range.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            return static_cast<std::int64_t>(d);
        }
    }
    return std::nullopt;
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
