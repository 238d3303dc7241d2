// libFuzzer target: the readers of other managers' exports (Bitwarden JSON and CSV, Enpass,
// RoboForm, Dashlane, LastPass, NordPass, Proton Pass) over arbitrary bytes, the first byte
// choosing the reader. None may crash or throw anything but its own refusals, every item must
// carry the target vault, and every attachment it keeps must be standard base64.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/Json.h"
#include "text/Base64.h"
#include "transfer/ImportError.h"
#include "transfer/Readers.h"

namespace {

using quenvar::ImportResult;
using quenvar::Uuid;
using Reader = ImportResult (*)(std::string_view, const Uuid&);

constexpr Reader kReaders[] = {
    quenvar::Importer::bitwardenJSON, quenvar::Importer::bitwardenCSV, quenvar::Importer::enpassJSON,
    quenvar::Importer::roboForm,      quenvar::Importer::dashlane,     quenvar::Importer::lastPass,
    quenvar::Importer::nordPass,      quenvar::Importer::protonPass,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Reader read = kReaders[data[0] % std::size(kReaders)];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Uuid vault = Uuid::random();
    try {
        const ImportResult result = read(bytes, vault);
        for (const quenvar::Item& item : result.items) {
            if (item.vaultId != vault) std::abort();
            for (const quenvar::Field& field : item.fields) {
                if (field.kind == quenvar::FieldKind::file && !quenvar::text::base64Decode(field.value)) std::abort();
            }
        }
    } catch (const quenvar::Importer::ImportError&) {
    } catch (const quenvar::json::JsonError&) {
    }
    return 0;
}
