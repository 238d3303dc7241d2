/*
 * One constexpr table gives each source its id, its display name and whether its reader takes
 * decoded text. Lookups from a source index the table by the enumeration's value, while the way
 * back from an id goes through enumtable::fromRaw.
 */
#include "transfer/ImportSource.h"

#include "model/EnumTable.h"

namespace quenvar {
namespace {

struct SourceInfo {
    ImportSource value;
    std::string_view raw;
    std::string_view title;
    // False for the five sources that read() in the import driver hands over as bytes before it
    // decodes. That switch does not consult this flag, so a new source must be entered in both
    // places.
    bool text;
};

constexpr SourceInfo kTable[] = {
    {ImportSource::onePassword1PUX, "onePassword1PUX", "1Password (.1pux)", false},
    {ImportSource::onePasswordCSV, "onePasswordCSV", "1Password (CSV)", true},
    {ImportSource::bitwardenJSON, "bitwardenJSON", "Bitwarden (JSON)", false},
    {ImportSource::bitwardenCSV, "bitwardenCSV", "Bitwarden (CSV)", true},
    {ImportSource::lastPassCSV, "lastPassCSV", "LastPass", true},
    {ImportSource::dashlaneCSV, "dashlaneCSV", "Dashlane", true},
    {ImportSource::keePassXML, "keePassXML", "KeePass (XML)", false},
    {ImportSource::keePassCSV, "keePassCSV", "KeePass / KeePassXC (CSV)", true},
    {ImportSource::chromeCSV, "chromeCSV", "Google Chrome", true},
    {ImportSource::edgeCSV, "edgeCSV", "Microsoft Edge", true},
    {ImportSource::firefoxCSV, "firefoxCSV", "Firefox", true},
    {ImportSource::applePasswordsCSV, "applePasswordsCSV", "Apple Passwords / Safari / iCloud Keychain", true},
    {ImportSource::protonPassCSV, "protonPassCSV", "Proton Pass", true},
    {ImportSource::nordPassCSV, "nordPassCSV", "NordPass", true},
    {ImportSource::roboFormCSV, "roboFormCSV", "RoboForm", true},
    {ImportSource::enpassJSON, "enpassJSON", "Enpass", false},
    {ImportSource::quenvarJSON, "quenvarJSON", "Quenvar (JSON)", false},
    {ImportSource::quenvarCSV, "quenvarCSV", "Quenvar (CSV)", true},
    {ImportSource::genericCSV, "genericCSV", "Generic CSV", true},
};
// A row out of place would make info() answer with another source's names: bitwardenJSON has the
// value 2, so its row must have index 2.
static_assert(enumtable::inDeclarationOrder(kTable), "the table is indexed by the enumeration's value");
constexpr auto kAll = enumtable::allValues(kTable);

// The index is not checked, so the value must be one of the enumerators.
const SourceInfo& info(ImportSource source) { return kTable[static_cast<std::size_t>(source)]; }

}  // namespace

std::span<const ImportSource> allImportSources() { return kAll; }

std::string_view rawValue(ImportSource source) { return info(source).raw; }
std::string_view title(ImportSource source) { return info(source).title; }
bool readsText(ImportSource source) { return info(source).text; }

std::optional<ImportSource> importSourceFromRaw(std::string_view raw) { return enumtable::fromRaw(kTable, raw); }

}  // namespace quenvar
