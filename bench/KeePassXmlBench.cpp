// Import of a KeePass 2 XML export through the import driver: time per import and the process's
// peak resident memory. QUENVAR_KEEPASS_XML names the file to read (bench/keepass_xml_import.sh
// makes a 10,000-entry export with keepassxc-cli); without it a 10,000-entry document of the same
// shape is generated in memory.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <random>
#include <string>

#include "platform/File.h"
#include "text/Base64.h"
#include "transfer/Importer.h"

namespace {

using namespace quenvar;

// Key and text go into the XML unescaped, so callers must pass text without &, < or >; the values
// built below keep to that. protectedValue only adds the attribute, and the text stays readable
// either way.
std::string value(std::string_view key, std::string_view text, bool protectedValue = false) {
    return std::string("<String><Key>") + std::string(key) + "</Key><Value" +
           (protectedValue ? " ProtectInMemory=\"True\"" : "") + ">" + std::string(text) + "</Value></String>";
}

// Nests 20 groups under one root group and deals the entries out among them, each number below
// `entries` once. The fixed seed gives the same document on every run of a build.
std::string generated(int entries) {
    std::mt19937_64 rng(20260305);
    const auto token = [&](std::size_t n) {
        static constexpr std::string_view kChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::string s(n, ' ');
        for (auto& c : s) c = kChars[rng() % kChars.size()];
        return s;
    };
    const std::string times =
        "<Times><LastModificationTime>2024-03-02T10:00:00Z</LastModificationTime><CreationTime>2024-03-01T10:00:00Z"
        "</CreationTime><Expires>False</Expires><UsageCount>0</UsageCount></Times>";
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<KeePassFile><Meta><Generator>"
        "bench</Generator></Meta><Root><Group><UUID>" +
        text::base64Encode(token(16)) + "</UUID><Name>Root</Name>";
    for (int g = 0; g < 20; ++g) {
        xml += "<Group><UUID>" + text::base64Encode(token(16)) + "</UUID><Name>Group " + std::to_string(g) + "</Name>";
        // Group g takes entries g, g + 20, g + 40 and so on: of 10,000 entries, group 3 gets 3,
        // 23, ... 9983, which is 500.
        for (int i = g; i < entries; i += 20) {
            std::string strings = value("Title", "Site " + std::to_string(i)) +
                                  value("UserName", "user" + std::to_string(i) + "@example.com") +
                                  value("Password", token(20), true) +
                                  value("URL", "https://site" + std::to_string(i) + ".example.com/login") +
                                  value("Notes", token(40) + "\n" + token(60));
            // 20 is a multiple of 4, 5 and 10, so these tests come out alike for a whole group:
            // entries of group 0 all get the otp, the extra fields and a history, those of group 3
            // none. Only the tags vary within a group.
            if (i % 4 == 0)
                strings +=
                    value("otp", "otpauth://totp/x?secret=" + text::base32Encode(text::asBytes(token(10))), true);
            if (i % 5 == 0) strings += value("Recovery codes", token(30), true) + value("Environment", "production");
            std::string entry = "<Entry><UUID>" + text::base64Encode(token(16)) + "</UUID>" + times + "<Tags>" +
                                (i % 3 == 0 ? "work,dev" : "") + "</Tags>" + strings;
            // Must follow the last addition to `strings`, since the history entry repeats them in
            // full.
            if (i % 10 == 0) entry += "<History><Entry><UUID>x</UUID>" + times + strings + "</Entry></History>";
            xml += entry + "</Entry>";
        }
        xml += "</Group>";
    }
    return xml + "</Group></Root></KeePassFile>";
}

// The static is filled on the first call and kept, so the text counts towards the peak memory
// reported below. A variable that is set but empty is still taken as a path.
const std::string& document() {
    static const std::string doc = [] {
        if (const char* path = std::getenv("QUENVAR_KEEPASS_XML")) return file::readAll(path, std::size_t{1} << 30);
        return generated(10'000);
    }();
    return doc;
}

// Fetches the document before the loop, so reading or generating it is not timed. Each result is
// destroyed at the end of its pass, so freeing the items is timed.
void BM_KeePassXmlImport(benchmark::State& state) {
    const std::string& xml = document();
    const Uuid vault = Uuid::random();
    std::size_t items = 0;
    for (auto _ : state) {
        const ImportResult result = Importer::load(xml, "export.xml", vault, ImportSource::keePassXML);
        items = result.items.size();
        benchmark::DoNotOptimize(result);
    }
    // This is the high-water mark of the whole process, which never falls: benchmarks run earlier
    // in it count too.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["items"] = static_cast<double>(items);
    state.counters["file_MiB"] = static_cast<double>(xml.size()) / (1 << 20);
    // Linux gives ru_maxrss in KiB, hence one division by 1024: 204,800 becomes 200 MiB.
    state.counters["peak_RSS_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_KeePassXmlImport)->Unit(benchmark::kMillisecond);

}  // namespace
