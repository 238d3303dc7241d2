// libFuzzer target: the ZIP reader over arbitrary bytes. It must never crash, read out of bounds,
// throw anything but its own error, or hand out a member larger than its budget allows.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "transfer/ImportError.h"
#include "transfer/MiniZip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kMember = 1 << 20;
    constexpr std::size_t kTotal = 4 << 20;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        quenvar::MiniZip zip(bytes, quenvar::Importer::UnpackBudget(kMember, kTotal));
        std::size_t handedOut = 0;
        for (std::size_t i = 0; i < zip.entries().size(); ++i) {
            const quenvar::MiniZip::Entry entry = zip.entries()[i];
            std::size_t seen = 0;
            const auto content = zip.file([&](std::string_view) { return seen++ == i; });
            if (!content) continue;
            handedOut += content->size();
            if (content->size() > kMember || handedOut > kTotal) std::abort();
            if (entry.method == 8 && static_cast<std::int64_t>(content->size()) != entry.usize) std::abort();
            if (entry.method == 0 && static_cast<std::int64_t>(content->size()) != entry.csize) std::abort();
        }
        (void)zip.file("export.data");
    } catch (const quenvar::Importer::ImportError&) {
    }
    return 0;
}
