#pragma once
// JSON values are nlohmann-json; the bytes we write are our own. Every writer escapes "/" as "\/",
// writes non-ASCII text as UTF-8 and replaces ill-formed UTF-8 with U+FFFD instead of failing.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quenvar::json {

/// Objects keep their keys sorted in code-point order (byte order of UTF-8).
using Json = nlohmann::json;
/// Objects keep their keys in insertion order.
using OrderedJson = nlohmann::ordered_json;

/// A JSON document that could not be read: its message says what and where.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The value as a whole number when it is a JSON number with an integral value within 64 signed
/// bits: 7 and 7.0 (what clients whose numbers are all floating point send) are 7; 7.5, a number
/// past the range, and every other type are none.
std::optional<std::int64_t> integerValue(const Json& value);

/// A document nested deeper than its ParseLimits allow; what() names the depth allowed.
class NestingError : public JsonError {
public:
    using JsonError::JsonError;
};

/// Compact, keys sorted at every depth: the form of files and server replies.
std::string writeSorted(const Json& value);

/// Pretty, keys sorted: two-space indent, one member per line, "key": value, empty containers as
/// [] and {}, no final line break. The one pretty layout of the system.
std::string writePretty(const Json& value);

/// Compact, keys in insertion order: request bodies.
std::string writeCompact(const OrderedJson& value);

/// Streams compact JSON into `out` with writeSorted's escaping and number forms, without building
/// a tree: the caller writes each object's keys in code-point order, which makes the bytes those of
/// writeSorted. Commas and colons are placed by the writer. Small pieces are gathered in a buffer of
/// the writer's own and reach `out` at the latest when the outermost value is complete. The text
/// may be a vault's secrets, so that buffer (inside the writer, perhaps on the stack) is wiped when
/// the writer goes; the heap blocks `out` outgrows are wiped as every freed block is.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}
    /// Wipes the buffer (what an unfinished value left in it never reaches `out`).
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(std::string_view name);
    void string(std::string_view text);
    void boolean(bool b);
    void integer(std::int64_t n);

private:
    static constexpr std::size_t kBufferBytes = 4096;
    /// Longer texts go to `out` directly; shorter ones are escaped into the buffer (an escaped
    /// byte takes at most six).
    static constexpr std::size_t kMaxBufferedText = 512;

    // Where the next `bytes` (at most kBufferBytes) go in the buffer.
    char* room(std::size_t bytes) {
        if (kBufferBytes - used_ < bytes) flush();
        return buffer_ + used_;
    }
    void wrote(const char* end) { used_ = static_cast<std::size_t>(end - buffer_); }
    // Moves the buffer's bytes to `out` (the buffer itself is wiped once, when the writer goes).
    void flush();
    // A value ended: a comma goes before the next one; a complete outermost value reaches `out`.
    void valueDone() {
        needsComma_ = true;
        if (depth_ <= 0) flush();
    }
    void open(char bracket) {
        char* p = room(2);
        if (needsComma_) *p++ = ',';
        *p++ = bracket;
        wrote(p);
        needsComma_ = false;
        ++depth_;
    }
    void close(char bracket) {
        char* p = room(1);
        *p++ = bracket;
        wrote(p);
        --depth_;
        valueDone();
    }
    // Writes a text (with `suffix` after it: ':' for a key) too long for the buffer straight to `out`.
    void longText(std::string_view text, std::string_view suffix);

    std::string& out_;
    char buffer_[kBufferBytes];
    std::size_t used_ = 0;
    std::size_t filled_ = 0;  ///< the most of the buffer any flush emptied, wiped at the end
    int depth_ = 0;
    bool needsComma_ = false;
};

/// Bytes after the end of a text that the one-pass reader may read (json::readPaddedDocument):
/// a text followed by this many readable bytes is read where it lies, without a copy.
inline constexpr std::size_t kReadPadding = 64;

/// Limits for documents read from outside: nesting deeper than `maxDepth` (NestingError) or text
/// longer than `maxBytes` is refused before the parser sees it, so hostile input cannot exhaust
/// the stack of the code that walks a tree recursively (copying, writing, comparing).
struct ParseLimits {
    std::size_t maxBytes = std::numeric_limits<std::size_t>::max();
    std::size_t maxDepth = 512;
};

/// Parses one document; throws JsonError on any fault (syntax, ill-formed UTF-8, limits).
Json parse(std::string_view text, const ParseLimits& limits = {});

/// Parses one document; none on any fault.
std::optional<Json> tryParse(std::string_view text, const ParseLimits& limits = {});

}  // namespace quenvar::json
