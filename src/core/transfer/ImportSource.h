#pragma once
// The kinds of export file an import can read: a caller may name one, detection guesses one, and
// the import driver dispatches on it. Lives only for the duration of one import.

#include <optional>
#include <span>
#include <string_view>

namespace quenvar {

enum class ImportSource {
    onePassword1PUX,
    onePasswordCSV,
    bitwardenJSON,
    bitwardenCSV,
    lastPassCSV,
    dashlaneCSV,
    keePassXML,
    keePassCSV,
    chromeCSV,
    edgeCSV,
    firefoxCSV,
    applePasswordsCSV,
    protonPassCSV,
    nordPassCSV,
    roboFormCSV,
    enpassJSON,
    quenvarJSON,
    quenvarCSV,
    genericCSV,
};

/// The 19 sources in declaration order.
std::span<const ImportSource> allImportSources();

/// The case name ("quenvarCSV"); also the source's id.
std::string_view rawValue(ImportSource source);
/// The display name ("KeePass / KeePassXC (CSV)").
std::string_view title(ImportSource source);
/// True when the source's reader takes decoded text (the CSV sources); false for those that take
/// the file's bytes (archives, JSON, XML).
bool readsText(ImportSource source);

/// The source whose raw value is exactly `raw` (case-sensitive, no trimming), or none.
std::optional<ImportSource> importSourceFromRaw(std::string_view raw);

}  // namespace quenvar
