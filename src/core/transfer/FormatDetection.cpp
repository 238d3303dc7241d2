// Format detection: extension, ZIP magic, XML, the keys of a JSON text, the column names of a CSV
// header, in that order.

#include <algorithm>
#include <array>
#include <filesystem>
#include <initializer_list>

#include "text/Unicode.h"
#include "transfer/CsvReader.h"
#include "transfer/Importer.h"
#include "transfer/TextDecoding.h"
#include "transfer/Trim.h"

namespace quenvar::Importer {
namespace {

constexpr std::size_t kMarkerHeadCharacters = 4000;
constexpr std::size_t kCsvHeadCharacters = 20000;

// The first `count` user-perceived characters of valid UTF-8, as a view. Segments a window of the
// text that grows until it holds more than `count` characters, so a large file is not segmented whole.
std::string_view prefixCharacters(std::string_view text, std::size_t count) {
    for (std::size_t window = count * 4 + 64;; window *= 2) {
        if (window >= text.size()) return text.substr(0, text::graphemePrefix(text, count).size());
        std::size_t cut = window;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        const std::string_view part = text.substr(0, cut);
        const std::string head = text::graphemePrefix(part, count + 1);
        // count + 1 characters in the window: the first `count` end before the cut, whole.
        if (text::graphemeCount(head) > count) return text.substr(0, text::graphemePrefix(part, count).size());
    }
}

std::string extensionOf(std::string_view fileName) {
    const std::string ext = std::filesystem::path(std::string(fileName)).extension().string();
    return text::lowercased(ext.empty() ? ext : ext.substr(1));
}

// ---- JSON keys ----

enum Marker : unsigned {
    kFormat,
    kVaults,
    kSettings,
    kItems,
    kEncrypted,
    kData,
    kSensitive,
    kTemplateType,
    kMarkerCount,
};
constexpr std::array<std::string_view, kMarkerCount> kMarkerNames = {
    "format", "vaults", "settings", "items", "encrypted", "data", "sensitive", "template_type",
};

// Where each marker key was met: in the head (any depth), as a key of the top-level object, anywhere.
struct JsonKeys {
    std::array<bool, kMarkerCount> inHead{}, atTop{}, anywhere{};

    bool head(std::initializer_list<Marker> ms) const { return all(inHead, ms); }
    bool top(std::initializer_list<Marker> ms) const { return all(atTop, ms); }
    bool any(Marker m) const { return anywhere[m]; }

private:
    static bool all(const std::array<bool, kMarkerCount>& seen, std::initializer_list<Marker> ms) {
        return std::all_of(ms.begin(), ms.end(), [&](Marker m) { return seen[m]; });
    }
};

// One pass over the whole text. A string is a key when a colon follows it (after white space), so
// a value such as "login" never counts as the key login. Text that is not JSON just gives fewer keys.
JsonKeys scanKeys(std::string_view text, std::size_t headBytes) {
    JsonKeys keys;
    std::size_t depth = 0;
    bool topIsObject = false;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '{' || c == '[') {
            if (depth++ == 0) topIsObject = c == '{';
        } else if (c == '}' || c == ']') {
            if (depth > 0 && --depth == 0) break;  // the top-level value ends here
        } else if (c == '"') {
            const std::size_t start = i + 1;
            std::size_t j = start;
            while (j < n && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
            if (j >= n) break;
            const std::string_view name = text.substr(start, j - start);
            i = j;
            std::size_t k = j + 1;
            while (k < n && (text[k] == ' ' || text[k] == '\t' || text[k] == '\n' || text[k] == '\r')) ++k;
            if (k >= n || text[k] != ':') continue;
            const auto it = std::find(kMarkerNames.begin(), kMarkerNames.end(), name);
            if (it == kMarkerNames.end()) continue;
            const auto m = static_cast<std::size_t>(it - kMarkerNames.begin());
            keys.anywhere[m] = true;
            if (start - 1 < headBytes) keys.inHead[m] = true;
            if (depth == 1 && topIsObject) keys.atTop[m] = true;
        }
    }
    return keys;
}

std::optional<ImportSource> detectJSON(std::string_view text, std::string_view head) {
    const JsonKeys k = scanKeys(text, head.size());
    // A vault file of the store: its reader then says why it is not an export.
    if (k.head({kFormat}) && head.find("quenvar") != std::string_view::npos) return ImportSource::quenvarJSON;
    // The own export sorts its keys, so "settings" and "vaults" follow the whole item list.
    if (k.top({kVaults, kSettings, kItems}) || k.head({kVaults, kSettings, kItems})) return ImportSource::quenvarJSON;
    if (k.top({kEncrypted}) && (k.top({kItems}) || k.top({kData}))) return ImportSource::bitwardenJSON;
    // Enpass before Bitwarden's fallbacks: its exports also have "folders" and "items".
    if ((k.head({kItems}) && (k.head({kSensitive}) || k.head({kTemplateType}))) ||
        (k.top({kItems}) && (k.any(kSensitive) || k.any(kTemplateType)))) {
        return ImportSource::enpassJSON;
    }
    // Bitwarden's other markers ("folders" with "login", "passwordHistory" with "revisionDate",
    // "items") all lead to its reader, which reads nothing but the top-level "items": without
    // them (a Proton Pass export, say) it would lose the whole file.
    if (k.top({kItems})) return ImportSource::bitwardenJSON;
    return std::nullopt;
}

// ---- CSV header ----

class Header {
public:
    explicit Header(const CsvRowCells& row) {
        names_.reserve(row.size());
        for (const std::string& cell : row) names_.push_back(headerName(cell));
    }
    bool has(std::string_view name) const { return std::find(names_.begin(), names_.end(), name) != names_.end(); }
    bool hasAll(std::initializer_list<std::string_view> names) const {
        return std::all_of(names.begin(), names.end(), [&](std::string_view n) { return has(n); });
    }
    bool hasAny(std::initializer_list<std::string_view> names) const {
        return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return has(n); });
    }
    /// The columns are exactly these, in this order.
    bool is(std::initializer_list<std::string_view> names) const {
        return std::equal(names_.begin(), names_.end(), names.begin(), names.end());
    }
    /// The distinct column names are exactly these, in any order.
    bool isSet(std::initializer_list<std::string_view> names) const {
        return hasAll(names) && std::all_of(names_.begin(), names_.end(), [&](const std::string& n) {
                   return std::find(names.begin(), names.end(), n) != names.end();
               });
    }

private:
    std::vector<std::string> names_;
};

std::optional<ImportSource> detectCSV(std::string_view text) {
    const std::vector<CsvRowCells> rows = parseCSV(prefixCharacters(text, kCsvHeadCharacters));
    if (rows.empty()) return std::nullopt;
    const Header h(rows.front());
    using S = ImportSource;
    if (h.hasAll({"title", "url", "username", "password", "otpauth"}) && h.has("category")) return S::quenvarCSV;
    if (h.hasAll({"login_uri", "login_username", "login_password"})) return S::bitwardenCSV;
    if (h.hasAll({"url", "username", "password", "extra", "name", "grouping"})) return S::lastPassCSV;
    if (h.hasAll({"url", "username", "password", "httprealm", "formactionorigin"})) return S::firefoxCSV;
    // Older RoboForm exports have no "matchurl" column.
    if (h.hasAll({"name", "url", "login", "pwd"})) return S::roboFormCSV;
    if (h.hasAll({"name", "url", "username", "password", "cardholdername", "cardnumber"})) return S::nordPassCSV;
    // Proton Pass exports made before the "email" column existed have "type" instead, with or
    // without "vault" ("type,name,url,username,password,note,totp,createTime,modifyTime").
    if (h.hasAll({"type", "name", "url", "username", "password", "note", "totp"}) ||
        h.hasAll({"name", "url", "email", "username", "password", "note", "totp", "vault"})) {
        return S::protonPassCSV;
    }
    // KeePass before the Apple tests: KeePassXC's "Group,Title,Username,Password,URL,Notes,…" has
    // Apple's columns too.
    if (h.hasAll({"group", "title", "username", "password", "url"}) ||
        h.hasAll({"account", "login name", "password", "web site"})) {
        return S::keePassCSV;
    }
    // 1Password 7 and 8 write "scope" or "favorite"/"archived"; 1Password 4 writes exactly these five.
    if ((h.hasAll({"title", "url", "username", "password"}) && h.hasAny({"favorite", "archived", "scope"})) ||
        h.is({"title", "notes", "username", "password", "url"})) {
        return S::onePasswordCSV;
    }
    if (h.hasAll({"title", "url", "username", "password", "otpauth"})) return S::applePasswordsCSV;
    // Older Safari exports have these four columns alone.
    if (h.hasAll({"title", "url", "username", "password", "notes"}) || h.isSet({"title", "url", "username", "password"})) {
        return S::applePasswordsCSV;
    }
    if (h.hasAll({"username", "title", "password", "note", "url", "category"}) || h.has("otpsecret") ||
        h.hasAll({"type", "account_name", "cc_number"}) || h.hasAll({"type", "number", "name", "issue_date"}) ||
        h.hasAll({"type", "first_name", "last_name"})) {
        return S::dashlaneCSV;
    }
    if (h.hasAll({"name", "url", "username", "password"})) return h.has("note") ? S::chromeCSV : S::edgeCSV;
    if (h.hasAny({"password", "pass"})) return S::genericCSV;
    return std::nullopt;
}

}  // namespace

std::optional<ImportSource> detect(std::string_view data, std::string_view fileName) {
    DecodedText file(data);
    return detect(file, fileName);
}

std::optional<ImportSource> detect(DecodedText& file, std::string_view fileName) {
    const std::string ext = extensionOf(fileName);
    const std::string_view data = file.bytes();
    if (ext == "1pux") return ImportSource::onePassword1PUX;
    if (data.size() >= 4 && data.substr(0, 4) == std::string_view("PK\x03\x04", 4)) return ImportSource::onePassword1PUX;

    const std::string_view text = file.text();
    const std::string_view head = prefixCharacters(text, kMarkerHeadCharacters);

    if (ext == "xml" || head.find("<KeePassFile") != std::string_view::npos) return ImportSource::keePassXML;
    const std::string trimmedHead = trimSpacesAndLineBreaks(head);
    if (ext == "json" || trimmedHead.starts_with('{')) return detectJSON(text, head);
    try {
        return detectCSV(text);
    } catch (const std::exception&) {
        return std::nullopt;  // the head is far inside every CSV limit; detection never throws
    }
}

}  // namespace quenvar::Importer
