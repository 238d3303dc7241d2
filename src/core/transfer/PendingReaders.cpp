// Placeholders for the readers not written yet. Whoever writes one deletes its entry here and
// defines it in its own file.

#include <stdexcept>
#include <string>

#include "transfer/Readers.h"

namespace quenvar::Importer {
namespace {

[[noreturn]] void notSupportedYet(ImportSource source) {
    throw std::runtime_error("Importing " + std::string(title(source)) + " exports is not supported yet.");
}

}  // namespace

ImportResult bitwardenJSON(std::string_view, const Uuid&) { notSupportedYet(ImportSource::bitwardenJSON); }
ImportResult enpassJSON(std::string_view, const Uuid&) { notSupportedYet(ImportSource::enpassJSON); }
ImportResult bitwardenCSV(std::string_view, const Uuid&) { notSupportedYet(ImportSource::bitwardenCSV); }
ImportResult lastPass(std::string_view, const Uuid&) { notSupportedYet(ImportSource::lastPassCSV); }
ImportResult dashlane(std::string_view, const Uuid&) { notSupportedYet(ImportSource::dashlaneCSV); }
ImportResult protonPass(std::string_view, const Uuid&) { notSupportedYet(ImportSource::protonPassCSV); }
ImportResult nordPass(std::string_view, const Uuid&) { notSupportedYet(ImportSource::nordPassCSV); }
ImportResult roboForm(std::string_view, const Uuid&) { notSupportedYet(ImportSource::roboFormCSV); }

}  // namespace quenvar::Importer
