#include "json/DocumentReader.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


#include "text/Base64.h"
#include "text/Unicode.h"

namespace quenvar::json {
namespace {

// Nesting the records never reach; anything deeper is left to the tree reader and its limits.
constexpr int kMaxSkipDepth = 64;

unsigned hex4(const char* p) {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = text::hexDigitValue(p[i]);
        if (d < 0) unsure();
        v = v << 4 | static_cast<unsigned>(d);
    }
    return v;
}

// The first quote, backslash or control character at or after `p`, 16 bytes at a time (a vault
// file's payload box is one text of 20 MB). The parser has checked the text up to its closing
// quote, so one is found; a wide read past it stays inside the document or its padding.
const char* firstSpecial(const char* p) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), lastControl = _mm_set1_epi8(0x1F);
    for (;; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                          _mm_cmpeq_epi8(_mm_min_epu8(v, lastControl), v));
        if (const int mask = _mm_movemask_epi8(hits)) return p + std::countr_zero(static_cast<unsigned>(mask));
    }
#else
    for (;; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20) return p;
    }
#endif
}

// The end of the plain stretch that starts at `p`: the closing quote or the first backslash.
// Control characters must be escaped in JSON text.
const char* plainEnd(const char* p) {
    const char* end = firstSpecial(p);
    if (static_cast<unsigned char>(*end) < 0x20) unsure();
    return end;
}

// Unescapes the string whose text starts at `p` (just after its opening quote) into `out`.
void unescapeInto(const char* p, std::string& out) {
    for (;;) {
        const char* end = plainEnd(p);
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
                text::appendUtf8(out, cp);
                break;
            }
            default: unsure();
        }
    }
}

std::string_view viewOrUnescape(const char* p, std::string& scratch) {
    const char* end = plainEnd(p);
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

namespace stream {

StreamObject object(StreamValue value) { return take(value.get_object()); }

std::string text(StreamValue value) {
    simdjson::ondemand::raw_json_string raw = take(value.get_raw_json_string());
    const char* p = raw.raw();
    const char* end = plainEnd(p);
    if (*end == '"') return std::string(p, end);
    std::string out;
    // Room for the text up to the next quote (the closing one unless an escaped one comes first):
    // escapes only shorten it, and a payload box of 20 MB grows by no copies.
    out.reserve(static_cast<std::size_t>(static_cast<const char*>(::rawmemchr(end, '"')) - p));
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
