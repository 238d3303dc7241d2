// The import driver: settles the source, decodes text, calls the source's reader and tidies what
// it returns.

#include <unordered_set>

#include "model/DomainMatcher.h"
#include "text/Unicode.h"
#include "transfer/ImportError.h"
#include "transfer/ImportLimits.h"
#include "transfer/Importer.h"
#include "transfer/Inflate.h"
#include "transfer/Readers.h"
#include "transfer/TextDecoding.h"

namespace quenvar::Importer {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

ImportResult readText(ImportSource source, std::string_view text, const Uuid& into) {
    switch (source) {
        case ImportSource::bitwardenCSV:
            return bitwardenCSV(text, into);
        case ImportSource::lastPassCSV:
            return lastPass(text, into);
        case ImportSource::dashlaneCSV:
            return dashlane(text, into);
        case ImportSource::protonPassCSV:
            return protonPass(text, into);
        case ImportSource::nordPassCSV:
            return nordPass(text, into);
        case ImportSource::roboFormCSV:
            return roboForm(text, into);
        default:  // onePasswordCSV, keePassCSV, chromeCSV, edgeCSV, firefoxCSV, applePasswordsCSV, quenvarCSV, genericCSV
            return genericCSV(text, into, source);
    }
}

ImportResult read(ImportSource source, DecodedText& file, const Uuid& into) {
    const std::string_view data = file.bytes();
    switch (source) {
        case ImportSource::onePassword1PUX:
            return onePassword1PUX(data, into);
        case ImportSource::bitwardenJSON:
            return bitwardenJSON(data, into);
        case ImportSource::keePassXML:
            return keePassXML(data, into);
        case ImportSource::enpassJSON:
            return enpassJSON(data, into);
        case ImportSource::quenvarJSON:
            return quenvarJSON(data, into);
        default:
            break;
    }
    // ImportError::unreadable never arises here: the last of the decodings, Windows-1252, reads any bytes.
    std::string_view text = file.text();
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    return readText(source, text, into);
}

// Empty texts go, then repeats (exact comparison), keeping the first of each and the order.
void dropEmptyAndRepeats(std::vector<std::string>& list) {
    std::unordered_set<std::string_view> seen;
    std::vector<std::string> kept;
    kept.reserve(list.size());
    for (std::string& s : list) {
        if (s.empty() || seen.contains(s)) continue;
        kept.push_back(std::move(s));
        seen.insert(kept.back());  // the view stays valid: `kept` never grows past its reserve
    }
    list = std::move(kept);
}

// Readers of bytes decode for themselves; whatever they hand back, every text leaves the import as
// well-formed UTF-8, so no later writer meets an ill-formed sequence.
void makeValid(std::string& s) {
    if (!isWellFormedUtf8(s)) s = text::toValidUtf8(s);
}
void makeValid(std::vector<std::string>& list) {
    for (std::string& s : list) makeValid(s);
}
void makeValid(std::vector<Field>& fields) {
    for (Field& f : fields) {
        makeValid(f.label);
        makeValid(f.value);
        if (f.fileName) makeValid(*f.fileName);
    }
}
void makeValid(Item& item) {
    makeValid(item.title);
    makeValid(item.tags);
    makeValid(item.fields);
    makeValid(item.urls);
    makeValid(item.notes);
    makeValid(item.dismissedFindings);
    for (ItemVersion& v : item.history) {
        makeValid(v.title);
        makeValid(v.fields);
        makeValid(v.notes);
    }
}

// What the result would add to the vault: attachments as the bytes they decode to, every text as
// it is, history versions included (each holds its own copy of the fields).
std::size_t fieldBytes(const std::vector<Field>& fields) {
    std::size_t n = 0;
    for (const Field& f : fields) {
        n += f.label.size() + (f.fileName ? f.fileName->size() : 0);
        n += f.kind == FieldKind::file ? f.value.size() / 4 * 3 : f.value.size();
    }
    return n;
}
std::size_t textBytes(const std::vector<std::string>& texts) {
    std::size_t n = 0;
    for (const std::string& s : texts) n += s.size();
    return n;
}
std::size_t addedBytes(const ImportResult& result) {
    std::size_t n = textBytes(result.groups);
    for (const Item& item : result.items) {
        n += item.title.size() + item.notes.size() + textBytes(item.tags) + textBytes(item.urls) +
             textBytes(item.dismissedFindings) + fieldBytes(item.fields);
        for (const ItemVersion& v : item.history) n += v.title.size() + v.notes.size() + fieldBytes(v.fields);
    }
    return n;
}

void tidy(ImportResult& result) {
    for (Item& item : result.items) {
        makeValid(item);
        if (item.title.empty()) {
            std::optional<std::string> host;
            if (auto url = item.primaryURL()) host = DomainMatcher::host(*url);
            // The website "www." has an empty host, which is no title either.
            item.title = host && !host->empty() ? *host : std::string(title(item.category));
        }
        dropEmptyAndRepeats(item.tags);
    }
    makeValid(result.groups);
    dropEmptyAndRepeats(result.groups);
    makeValid(result.warnings);
}

}  // namespace

ImportResult load(std::string_view data, std::string_view fileName, const Uuid& into,
                  std::optional<ImportSource> source) {
    if (data.size() > kMaxImportFileBytes) {
        throw ImportError::tooLarge("it is larger than " + std::to_string(kMaxImportFileBytes >> 20) + " MB");
    }
    DecodedText file(data);
    if (!source) source = detect(file, fileName);
    if (!source) throw ImportError::unknownFormat();
    ImportResult result = read(*source, file, into);
    // A small file that unpacks into a huge vault is refused whole, before anything reaches the vault.
    requireProportionate(addedBytes(result), data.size());
    tidy(result);
    return result;
}

std::vector<Item> importCSV(std::string_view text, const Uuid& into) {
    try {
        ImportResult result = load(text, "export.csv", into);
        if (!result.items.empty()) return std::move(result.items);
    } catch (const ImportError& e) {
        // The older matching would refuse these too.
        if (e.code() == ImportError::Code::tooLarge || e.code() == ImportError::Code::malformed) throw;
    } catch (const std::exception&) {
        // Falls back to the older matching, as for a file the driver finds nothing in.
    }
    return importGenericCSV(text, into);
}

}  // namespace quenvar::Importer
