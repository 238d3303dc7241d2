#include "json/DocumentReader.h"

#include <cstring>

#include <openssl/crypto.h>

namespace quenvar::json {
namespace {

// Nesting the records never reach; anything deeper is left to the tree reader and its limits.
constexpr int kMaxSkipDepth = 64;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

unsigned hex4(const char* p) {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hexDigit(p[i]);
        if (d < 0) unsure();
        v = v << 4 | static_cast<unsigned>(d);
    }
    return v;
}

void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | cp >> 6));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | cp >> 12));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | cp >> 18));
        out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// True when a byte below 0x20 lies in [p, end): eight bytes at a time (a byte b is below 0x20
// exactly when b - 0x20 borrows into its top bit while b's own top bit is clear).
bool hasControlCharacter(const char* p, const char* end) {
    constexpr std::uint64_t kSpaces = 0x2020202020202020, kTops = 0x8080808080808080;
    std::uint64_t found = 0;
    for (; end - p >= 8; p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        found |= (w - kSpaces) & ~w & kTops;
    }
    for (; p < end; ++p) found |= static_cast<unsigned char>(*p) < 0x20;
    return found != 0;
}

// The end of the plain stretch that starts at `p`: the closing quote or the first backslash.
// Control characters must be escaped in JSON text. (The parser has checked UTF-8 and found the
// closing quote before any of this runs, so there is one to find.) Long texts (a vault file's
// payload box is one of 20 MB) are searched with the C library's vectorised scans; `quote` keeps
// the next quote found, so a text with many escapes is still scanned once.
const char* plainEnd(const char* p, const char*& quote) {
    if (!quote || quote < p) quote = static_cast<const char*>(::rawmemchr(p, '"'));
    const char* backslash = static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(quote - p)));
    const char* end = backslash ? backslash : quote;
    if (hasControlCharacter(p, end)) unsure();
    return end;
}

// Unescapes the string whose text starts at `p` (just after its opening quote) into `out`.
void unescapeInto(const char* p, std::string& out) {
    const char* quote = nullptr;
    for (;;) {
        const char* end = plainEnd(p, quote);
        out.append(p, end);
        p = end;
        if (*p == '"') return;
        ++p;  // the backslash
        switch (*p++) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                unsigned cp = hex4(p);
                p += 4;
                if (cp >= 0xDC00 && cp <= 0xDFFF) unsure();  // a low surrogate alone
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (p[0] != '\\' || p[1] != 'u') unsure();
                    const unsigned low = hex4(p + 2);
                    if (low < 0xDC00 || low > 0xDFFF) unsure();
                    p += 6;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, cp);
                break;
            }
            default: unsure();
        }
    }
}

std::string_view viewOrUnescape(const char* p, std::string& scratch) {
    const char* quote = nullptr;
    const char* end = plainEnd(p, quote);
    if (*end == '"') return {p, static_cast<std::size_t>(end - p)};
    scratch.clear();
    unescapeInto(p, scratch);
    return scratch;
}

void skipValue(StreamValue value, int depth) {
    if (depth > kMaxSkipDepth) unsure();
    using stream::take;
    switch (take(value.type())) {
        case simdjson::ondemand::json_type::object: {
            std::string scratch;
            for (auto result : take(value.get_object())) {
                simdjson::ondemand::field field = take(std::move(result));
                stream::memberKey(field, scratch);
                skipValue(field.value(), depth + 1);
            }
            break;
        }
        case simdjson::ondemand::json_type::array:
            for (auto element : take(value.get_array())) skipValue(take(std::move(element)), depth + 1);
            break;
        case simdjson::ondemand::json_type::string: {
            std::string scratch;
            stream::textView(value, scratch);
            break;
        }
        case simdjson::ondemand::json_type::number: {
            // The tree reader keeps any number it can hold as a double or a 64-bit integer; one
            // the parser reads as neither is left to it.
            take(value.get_number());
            break;
        }
        case simdjson::ondemand::json_type::boolean: take(value.get_bool()); break;
        case simdjson::ondemand::json_type::null:
            if (!take(value.is_null())) unsure();
            break;
    }
}

}  // namespace

PaddedText::PaddedText(std::string_view text) : data_(new char[text.size() + simdjson::SIMDJSON_PADDING]), size_(text.size()) {
    if (size_) std::memcpy(data_.get(), text.data(), size_);
    std::memset(data_.get() + size_, 0, simdjson::SIMDJSON_PADDING);
}

PaddedText::~PaddedText() { OPENSSL_cleanse(data_.get(), size_); }

namespace stream {

StreamObject object(StreamValue value) { return take(value.get_object()); }

std::string text(StreamValue value) {
    simdjson::ondemand::raw_json_string raw = take(value.get_raw_json_string());
    const char* p = raw.raw();
    const char* quote = nullptr;
    const char* end = plainEnd(p, quote);
    if (*end == '"') return std::string(p, end);
    std::string out;
    out.reserve(static_cast<std::size_t>(quote - p));  // escapes only shorten the text
    unescapeInto(p, out);
    return out;
}

std::string_view textView(StreamValue value, std::string& scratch) {
    simdjson::ondemand::raw_json_string raw = take(value.get_raw_json_string());
    return viewOrUnescape(raw.raw(), scratch);
}

bool boolean(StreamValue value) { return take(value.get_bool()); }

bool isText(StreamValue value) {
    return take(value.type()) == simdjson::ondemand::json_type::string;
}

std::int64_t int64(StreamValue value) { return take(value.get_int64()); }

bool consumeNull(StreamValue& value) { return take(value.is_null()); }

void skip(StreamValue value) { skipValue(value, 0); }

std::string_view memberKey(simdjson::ondemand::field& field, std::string& scratch) {
    return viewOrUnescape(field.key().raw(), scratch);
}

}  // namespace stream
}  // namespace quenvar::json
