// Differential fuzzing of the two payload readers: whatever the one-pass reader reads, the tree
// reader must read to the same payload (the one-pass reader may only leave documents to it).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/VaultJsonStream.h"
#include "model/VaultPayload.h"
#include "platform/Clock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenvar;
    static FixedClock clock(timestampFromSeconds(1'780'000'000));  // for a missing createdAt
    static ScopedClockOverride fixed(clock);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto onePass = json::readDocument(text, VaultJsonStream::payload);
    if (!onePass) return 0;
    try {
        if (!(vaultPayloadFromJson(VaultJson::parse(text)) == *onePass)) std::abort();
    } catch (const json::JsonError&) {
        std::abort();  // read in one pass, refused by the tree reader
    }
    return 0;
}
