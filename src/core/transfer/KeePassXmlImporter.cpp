// Reads a KeePass 2 XML export (KeePass, KeePassXC): every live entry becomes a login, or a secure
// note when it holds no login data. Groups become group names and tags, protected strings
// concealed fields, other strings text fields, attachments file fields.

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "text/Base64.h"
#include "text/Unicode.h"
#include "transfer/CsvReader.h"
#include "transfer/ImportError.h"
#include "transfer/ItemBuilders.h"
#include "transfer/KeePassParser.h"
#include "transfer/ReaderSupport.h"
#include "transfer/Readers.h"
#include "transfer/XmlReader.h"

namespace quenvar::Importer {
namespace {

using Entry = KeePassParser::Entry;

/// The strings that are never copied as custom fields.
constexpr std::array<std::string_view, 11> kStandardKeys = {
    "Title",          "URL",
    "UserName",       "Password",
    "Notes",          "otp",
    "TOTP Seed",      "TimeOtp-Secret-Base32",
    "TimeOtp-Length", "TimeOtp-Period",
    "Tags",
};

std::string stringOf(const Entry& entry, std::string_view key) {
    const std::string* value = entry.string(key);
    return value ? *value : std::string();
}

std::optional<int> positive(std::string_view text) {
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < 1) return std::nullopt;
    return n;
}

std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out += {'%', kHex[c >> 4], kHex[c & 15]};
        }
    }
    return out;
}

/// Parameters of a bare one-time secret that other writers keep in strings of their own.
struct OtpParameters {
    std::optional<int> digits;
    std::optional<int> period;
    std::string algorithm;  // "SHA256", "SHA512" or empty for SHA-1
};

std::string otpauthUri(std::string_view secret, const OtpParameters& p, std::string_view title) {
    std::string compact;
    for (char c : secret) {
        if (c != ' ' && c != '\t') compact.push_back(c);
    }
    std::string uri = "otpauth://totp/" + percentEncoded(title) + "?secret=" + percentEncoded(compact);
    uri += "&period=" + std::to_string(p.period.value_or(30));
    uri += "&digits=" + std::to_string(p.digits.value_or(6));
    if (!p.algorithm.empty()) uri += "&algorithm=" + p.algorithm;
    return uri;
}

/// A bare secret stays as it is when its parameters are the defaults; otherwise it becomes an
/// otpauth URI that carries them, so the codes it gives match the ones the user had.
std::string withParameters(std::string_view secret, const OtpParameters& p, std::string_view title) {
    const bool defaults = p.digits.value_or(6) == 6 && p.period.value_or(30) == 30 && p.algorithm.empty();
    return defaults ? std::string(secret) : otpauthUri(secret, p, title);
}

std::string algorithmName(std::string_view text) {
    const std::string lower = text::lowercased(text);
    if (lower.find("256") != std::string::npos) return "SHA256";
    if (lower.find("512") != std::string::npos) return "SHA512";
    return "";
}

/// The entry's one-time secret: the first of "otp", "TOTP Seed" and "TimeOtp-Secret-Base32" that is
/// present, even when empty. KeeOtp's "key=…&step=…&size=…" form and the digits, period and
/// algorithm kept beside a bare seed are carried over into an otpauth URI.
std::string oneTimeSecret(const Entry& entry, std::string_view title) {
    if (const std::string* otp = entry.string("otp")) {
        const std::string trimmed = text::trimWhitespace(*otp);
        if (!trimmed.starts_with("key=")) return *otp;
        std::string key;
        OtpParameters p;
        std::string_view rest = trimmed;
        while (!rest.empty()) {
            const std::string_view pair = rest.substr(0, rest.find('&'));
            rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
            const std::size_t eq = pair.find('=');
            const std::string_view name = pair.substr(0, eq);
            const std::string value =
                eq == std::string_view::npos
                    ? std::string()
                    : text::percentDecode(pair.substr(eq + 1)).value_or(std::string(pair.substr(eq + 1)));
            if (name == "key") key = value;
            if (name == "size") p.digits = positive(value);
            if (name == "step") p.period = positive(value);
            if (name == "otpHashMode") p.algorithm = algorithmName(value);
        }
        // The form itself is no secret a one-time code can be computed from.
        return key.empty() ? *otp : otpauthUri(key, p, title);
    }
    if (const std::string* seed = entry.string("TOTP Seed")) {
        OtpParameters p;
        // "period;digits", where digits may be "S" for Steam's alphabet, which a URI cannot carry.
        const std::string settings = stringOf(entry, "TOTP Settings");
        const std::size_t semicolon = settings.find(';');
        if (semicolon != std::string::npos) {
            p.period = positive(settings.substr(0, semicolon));
            p.digits = positive(settings.substr(semicolon + 1));
        }
        return withParameters(*seed, p, title);
    }
    if (const std::string* secret = entry.string("TimeOtp-Secret-Base32")) {
        OtpParameters p;
        p.digits = positive(stringOf(entry, "TimeOtp-Length"));
        p.period = positive(stringOf(entry, "TimeOtp-Period"));
        p.algorithm = algorithmName(stringOf(entry, "TimeOtp-Algorithm"));
        return withParameters(*secret, p, title);
    }
    return "";
}

Item itemOf(const Uuid& vaultId, const Entry& entry, const std::string& groupPath) {
    std::vector<std::string> tags = cleanTags(groupPath);
    for (std::string& t : cleanTags(entry.tags)) tags.push_back(std::move(t));
    for (std::string& t : cleanTags(stringOf(entry, "Tags"))) tags.push_back(std::move(t));

    const std::string title = stringOf(entry, "Title");
    Item item = login(vaultId, title, stringOf(entry, "URL"), stringOf(entry, "UserName"), stringOf(entry, "Password"),
                      oneTimeSecret(entry, text::trimWhitespaceAndNewlines(title)), stringOf(entry, "Notes"),
                      std::move(tags), false);

    for (const auto& [key, value] : entry.strings) {
        if (value.empty() || std::find(kStandardKeys.begin(), kStandardKeys.end(), key) != kStandardKeys.end())
            continue;
        // A custom key named like a login field ("password", "USERNAME") sits beside it instead of
        // overwriting the entry's own value; so does one that differs from another only in case.
        keepField(item, key, value, entry.protectedKeys.contains(key) ? FieldKind::concealed : FieldKind::text);
    }

    if (!item.password() && !item.username() && item.urls.empty()) {
        item.category = ItemCategory::secureNote;
        // The one-time password stays: it may be the only secret the entry holds.
        std::erase_if(item.fields, [](const Field& f) { return f.label == "username" || f.label == "password"; });
    }

    for (const KeePassParser::Attachment& a : entry.binaries) {
        item.fields.push_back(Field::make("file", a.data, FieldKind::file, a.name));
    }
    return item;
}

std::string join(const std::vector<std::string>& names, std::string_view separator) {
    std::string out;
    for (const std::string& n : names) {
        if (!out.empty()) out += separator;
        out += n;
    }
    return out;
}

}  // namespace

ImportResult keePassXML(std::string_view bytes, const Uuid& vaultId) {
    KeePassParser parser;
    const XmlOutcome outcome = readXml(bytes, parser);
    if (outcome.kind == XmlOutcome::Kind::entityDeclared) {
        throw XmlError(
            "This XML file declares entities (<!ENTITY \xE2\x80\xA6>), which an import never expands; nothing was "
            "imported.");
    }
    if (!outcome.ok() && parser.entries().empty()) throw ImportError::unknownFormat();
    // Other XML (a KeePassX 0.4 database, anything else) would otherwise import as nothing at all.
    if (!parser.isKeePassFile()) throw ImportError::unknownFormat();

    ImportResult result;
    result.source = ImportSource::keePassXML;
    result.items.reserve(parser.entries().size());
    for (const Entry& entry : parser.entries()) {
        result.groups.push_back(join(entry.group, "/"));
        result.items.push_back(itemOf(vaultId, entry, result.groups.back()));
    }

    if (const int skipped = parser.binariesSkipped(); skipped > 0) {
        result.warnings.push_back(skipped == 1 ? "1 attachment was skipped (its content is not in the file or could "
                                                 "not be decoded)."
                                               : std::to_string(skipped) +
                                                     " attachments were skipped (their content is not in the file or "
                                                     "could not be decoded).");
    }
    if (!outcome.ok()) {
        const std::size_t n = result.items.size();
        result.warnings.push_back("The file is damaged (" + outcome.detail + "): only the " +
                                  (n == 1 ? std::string("entry") : std::to_string(n) + " entries") +
                                  " before the damage " + (n == 1 ? "was" : "were") + " imported.");
    }
    return result;
}

}  // namespace quenvar::Importer
