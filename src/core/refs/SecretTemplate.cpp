#include "refs/SecretTemplate.h"

#include <algorithm>
#include <optional>

namespace quenvar::SecretTemplate {
namespace {

// ICU's engine, not std::regex: it keeps its backtracking on the heap (std::regex recurses per
// character and overflows the stack on long inputs) and its \s is Unicode white space.
constexpr std::string_view kPattern =
    R"re(\{\{\s*((?:qvr|op)://[^}]*?)\s*\}\}|((?:qvr|op)://[^\s"'`<>,;)\]}]+))re";
// The bare form alone (its capture group 1).
constexpr std::string_view kBarePattern = R"re(((?:qvr|op)://[^\s"'`<>,;)\]}]+))re";

// The newline characters that end env-file lines, each on its own (CR LF gives an empty line).
constexpr std::string_view kNewlines[] = {"\n", "\v", "\f", "\r", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        std::size_t breakLength = 0;
        for (std::string_view nl : kNewlines) {
            if (text.substr(i, nl.size()) == nl) {
                breakLength = nl.size();
                break;
            }
        }
        if (breakLength == 0) {
            ++i;
            continue;
        }
        out.push_back(text.substr(start, i - start));
        i += breakLength;
        start = i;
    }
    out.push_back(text.substr(start));
    return out;
}

// The text between a matching pair of quotes that open and close it, or none. Characters are
// user-perceived ones: a quote that a combining mark joins is no quote.
std::optional<std::string> unquoted(const std::string& value) {
    if (text::isAscii(value)) {
        if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
            return value.substr(1, value.size() - 2);
        return std::nullopt;
    }
    const std::vector<std::string> chars = text::graphemeClusters(value);
    if (chars.size() < 2 || chars.front() != chars.back() || (chars.front() != "\"" && chars.front() != "'"))
        return std::nullopt;
    return value.substr(1, value.size() - 2);
}

const text::Regex& barePattern() {
    static const text::Regex kRegex(kBarePattern, text::Regex::Case::insensitive);
    return kRegex;
}

// One match of the pattern: the whole of it and its reference text, as byte offsets.
struct Found {
    text::Regex::Span whole, reference;
};

// Every match of the pattern over the whole text, left to right. Neither form runs across a "}",
// and the braced one can only end at the first "}" after its start, when another "}" follows it.
// So the "}"-free stretches that end in "}}" are searched with the whole pattern and the others
// with the bare form alone, each run of stretches of one kind at once: the matches are the same
// as one search over the text, but a failing braced attempt no longer scans from every "{{" to
// the end of its stretch, which made a large text of unclosed braces take quadratic time.
std::vector<Found> matches(std::string_view text) {
    std::vector<Found> out;
    auto search = [&](std::size_t begin, std::size_t end, bool braced) {
        if (begin >= end) return;
        for (const text::Regex::Match& m : (braced ? pattern() : barePattern()).findAll(text.substr(begin, end - begin))) {
            const text::Regex::Span group = braced && !m.groups[0] ? *m.groups[1] : *m.groups[0];
            out.push_back({{begin + m.whole.begin, begin + m.whole.end}, {begin + group.begin, begin + group.end}});
        }
    };
    std::size_t windowStart = 0, windowEnd = 0;
    bool windowBraced = false;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t close = std::min(text.find('}', start), text.size());
        if (close > start) {  // an empty stretch holds no match and joins any window
            const bool braced = close + 1 < text.size() && text[close + 1] == '}';
            if (braced != windowBraced) {
                search(windowStart, windowEnd, windowBraced);
                windowStart = start;
                windowBraced = braced;
            }
            windowEnd = braced ? close + 2 : close;
        }
        start = close + 1;
    }
    search(windowStart, windowEnd, windowBraced);
    return out;
}

std::string slice(std::string_view text, const text::Regex::Span& span) {
    return std::string(text.substr(span.begin, span.end - span.begin));
}

}  // namespace

UnresolvedError::UnresolvedError(std::string reference, std::string reason)
    : std::runtime_error("Could not resolve " + reference + ": " + reason),
      reference_(std::move(reference)),
      reason_(std::move(reason)) {}

const text::Regex& pattern() {
    static const text::Regex kRegex(kPattern, text::Regex::Case::insensitive);
    return kRegex;
}

std::vector<std::string> references(std::string_view text) {
    std::vector<std::string> out;
    for (const Found& m : matches(text)) out.push_back(slice(text, m.reference));
    return out;
}

std::string inject(std::string_view text, const Resolver& resolve) {
    std::string out;
    std::size_t cursor = 0;
    for (const Found& m : matches(text)) {
        const std::string reference = slice(text, m.reference);
        const std::optional<SecretReference> parsed = SecretReference::parse(reference);
        if (!parsed) throw UnresolvedError(reference, "not a valid reference");
        out.append(text.substr(cursor, m.whole.begin - cursor));
        out += resolve(*parsed);
        cursor = m.whole.end;
    }
    out.append(text.substr(cursor));
    return out;
}

EnvPairs parseEnvFile(std::string_view text) {
    EnvPairs pairs;
    for (std::string_view raw : lines(text)) {
        std::string line = text::trimWhitespace(raw);
        if (line.empty() || line.front() == '#') continue;
        if (line.starts_with("export ")) line = text::trimWhitespace(std::string_view(line).substr(7));
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = text::trimWhitespace(std::string_view(line).substr(0, equals));
        std::string value = text::trimWhitespace(std::string_view(line).substr(equals + 1));
        if (std::optional<std::string> inner = unquoted(value)) {
            value = std::move(*inner);
        } else if (const std::size_t comment = value.find(" #"); comment != std::string::npos) {
            value = text::trimWhitespace(std::string_view(value).substr(0, comment));
        }
        if (key.empty()) continue;
        pairs.emplace_back(std::move(key), std::move(value));
    }
    return pairs;
}

}  // namespace quenvar::SecretTemplate
