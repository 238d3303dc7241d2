#pragma once
// One pass over a JSON text straight into records, without a value tree (simdjson On-Demand).
//
// The one-pass reader only reads documents it can vouch for. On anything unusual (a syntax error,
// a missing, null-required, mistyped or duplicated key, an unusual escape, deep nesting) it gives
// up, and the caller reads the text with the tree reader (json::parse and the records' fromJson
// readers), whose verdict and error message stand. Every value it hands out it reads exactly as
// the tree reader does, and every part it skips it still checks to the end, so the two readers
// agree on every document: the rules of the coder live in the tree reader alone.
//
// Strings are unescaped here, from the caller's (padded, wiped) copy of the text, never into the
// library's own buffers, so a decrypted payload leaves no copy inside the parser.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <simdjson.h>

#include "json/Json.h"

namespace quenvar::json {

using StreamValue = simdjson::ondemand::value;
using StreamObject = simdjson::ondemand::object;

/// Thrown inside the one-pass reader when it cannot vouch for the document.
struct Unsure {};
[[noreturn]] inline void unsure() { throw Unsure{}; }

/// A copy of a JSON text with the padding the parser reads past its end (wiped when it goes, as
/// every freed block is).
class PaddedText {
public:
    explicit PaddedText(std::string_view text);
    PaddedText(const PaddedText&) = delete;
    PaddedText& operator=(const PaddedText&) = delete;

    const char* data() const noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return size_ + simdjson::SIMDJSON_PADDING; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_;
};

namespace stream {

/// The value of a parser result; its error thrown as simdjson::simdjson_error.
template <class T>
T take(simdjson::simdjson_result<T>&& result) {
    T value;
    if (const auto error = std::move(result).get(value)) throw simdjson::simdjson_error(error);
    return value;
}

/// The value as an object; unsure when it is none.
StreamObject object(StreamValue value);
/// A JSON text, unescaped.
std::string text(StreamValue value);
/// A JSON text: a view of the document when it holds no escape, else unescaped into `scratch`.
std::string_view textView(StreamValue value, std::string& scratch);
bool boolean(StreamValue value);
/// True when the value is a JSON text (nothing is consumed).
bool isText(StreamValue value);
/// A JSON integer in the 64-bit signed range (a fraction or exponent is unsure).
std::int64_t int64(StreamValue value);
/// True, and the value consumed, when it is null.
bool consumeNull(StreamValue& value);
/// Reads the value to its end without keeping it, checking it as the tree reader would.
void skip(StreamValue value);

/// Calls `f(element)` for each element of an array; unsure when the value is no array.
template <class F>
void forEachElement(StreamValue value, F f) {
    simdjson::ondemand::array array = take(value.get_array());
    for (auto element : array) f(take(std::move(element)));
}

/// A bit per key of a record's key list.
using KeyMask = std::uint32_t;

/// The unescaped key of a member (a view of the document unless it holds an escape).
std::string_view memberKey(simdjson::ondemand::field& field, std::string& scratch);

/// Reads the members of an object whose known keys are `keys`: `f(index, value)` for each known
/// key whose value is not null (null reads as missing, as in the tree reader); other members are
/// skipped. A known key given twice is unsure (the tree reader keeps the last). Returns the mask
/// of the known keys read (present and not null). Keys written in list order (as the engine writes them) cost one
/// comparison each.
template <std::size_t N, class F>
KeyMask forEachMember(StreamObject object, const std::array<std::string_view, N>& keys, F f) {
    static_assert(N <= 32);
    KeyMask seen = 0, read = 0;
    std::size_t next = 0;
    std::string scratch;
    for (auto result : object) {
        simdjson::ondemand::field field = take(std::move(result));
        const std::string_view key = memberKey(field, scratch);
        std::size_t index = N;
        if (next < N && keys[next] == key) {
            index = next;
        } else {
            for (std::size_t i = 0; i < N; ++i) {
                if (keys[i] == key) {
                    index = i;
                    break;
                }
            }
        }
        StreamValue value = field.value();
        if (index == N) {
            skip(value);
            continue;
        }
        const KeyMask bit = KeyMask{1} << index;
        if (seen & bit) unsure();
        seen |= bit;
        next = index + 1;
        if (consumeNull(value)) continue;
        read |= bit;
        f(index, value);
    }
    return read;
}

/// The mask of a set of key indexes.
template <class... I>
constexpr KeyMask mask(I... indexes) {
    return ((KeyMask{1} << indexes) | ... | 0);
}

/// Unsure unless every key of `required` was read (present and not null).
inline void requireAll(KeyMask read, KeyMask required) {
    if ((read & required) != required) unsure();
}

}  // namespace stream

static_assert(kReadPadding >= simdjson::SIMDJSON_PADDING);

namespace stream {
template <class Read>
auto readPadded(const char* data, std::size_t size, std::size_t capacity, Read read)
    -> std::optional<std::invoke_result_t<Read, StreamObject>> {
    try {
        simdjson::ondemand::parser parser;
        simdjson::ondemand::document document = take(parser.iterate(data, size, capacity));
        auto out = read(take(document.get_object()));
        // Past the end of the document there is no location; anything else is trailing content.
        if (!document.current_location().error()) return std::nullopt;
        return out;
    } catch (const Unsure&) {
    } catch (const simdjson::simdjson_error&) {
    }
    return std::nullopt;
}
}  // namespace stream

/// Reads one document whose root is an object with `read(object)`, then checks that nothing but
/// white space follows. None when the one-pass reader is unsure; the caller then uses the tree
/// reader. The text is read from a padded, wiped copy.
template <class Read>
auto readDocument(std::string_view text, Read read) -> std::optional<std::invoke_result_t<Read, StreamObject>> {
    const PaddedText padded(text);
    return stream::readPadded(padded.data(), padded.size(), padded.capacity(), read);
}

/// As readDocument, for a text followed by kReadPadding readable bytes (a file read with room to
/// spare, a decrypted payload in a padded SecureBytes): read where it lies, without a copy.
template <class Read>
auto readPaddedDocument(std::string_view text, Read read) -> std::optional<std::invoke_result_t<Read, StreamObject>> {
    return stream::readPadded(text.data(), text.size(), text.size() + kReadPadding, read);
}

}  // namespace quenvar::json
