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

/// Compact, keys sorted at every depth: the form of files and server replies.
std::string writeSorted(const Json& value);

/// Pretty, keys sorted: two-space indent, one member per line, "key": value, empty containers as
/// [] and {}, no final line break. The one pretty layout of the system.
std::string writePretty(const Json& value);

/// Compact, keys in insertion order: request bodies.
std::string writeCompact(const OrderedJson& value);

/// Streams compact JSON into `out` with writeSorted's escaping and number forms, without building
/// a tree: the caller writes each object's keys in code-point order, which makes the bytes those of
/// writeSorted. Commas and colons are placed by the writer. The text may be a vault's secrets, so
/// `out` grows by hand and each buffer it outgrows is wiped before it is freed.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(std::string_view name);
    void string(std::string_view text);
    void boolean(bool b);
    void integer(std::int64_t n);

private:
    // Room for `bytes` more without the string reallocating on its own.
    void reserve(std::size_t bytes) {
        if (out_.capacity() - out_.size() < bytes) grow(bytes);
    }
    void grow(std::size_t bytes);
    void separate() {
        if (needsComma_) out_.push_back(',');
    }
    void open(char bracket) {
        reserve(2);
        separate();
        out_.push_back(bracket);
        needsComma_ = false;
    }
    void close(char bracket) {
        reserve(1);
        out_.push_back(bracket);
        needsComma_ = true;
    }
    std::string& out_;
    bool needsComma_ = false;
};

/// Limits for documents read from outside: nesting deeper than `maxDepth` or text longer than
/// `maxBytes` is refused before the parser sees it, so hostile input cannot exhaust the stack.
struct ParseLimits {
    std::size_t maxBytes = std::numeric_limits<std::size_t>::max();
    std::size_t maxDepth = 512;
};

/// Parses one document; throws JsonError on any fault (syntax, ill-formed UTF-8, limits).
Json parse(std::string_view text, const ParseLimits& limits = {});

/// Parses one document; none on any fault.
std::optional<Json> tryParse(std::string_view text, const ParseLimits& limits = {});

}  // namespace quenvar::json
