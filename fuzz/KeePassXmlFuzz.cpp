// libFuzzer target: the KeePass XML importer over arbitrary bytes. It must never crash or throw
// anything but its own refusals, and every attachment it keeps must be standard base64.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/Base64.h"
#include "transfer/ImportError.h"
#include "transfer/Readers.h"
#include "transfer/XmlReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const quenvar::ImportResult result = quenvar::Importer::keePassXML(bytes, quenvar::Uuid::random());
        if (result.groups.size() != result.items.size()) std::abort();
        for (const quenvar::Item& item : result.items) {
            for (const quenvar::Field& field : item.fields) {
                if (field.kind == quenvar::FieldKind::file && !quenvar::text::base64Decode(field.value)) std::abort();
            }
        }
    } catch (const quenvar::Importer::ImportError&) {
    } catch (const quenvar::Importer::XmlError&) {
    }
    return 0;
}
