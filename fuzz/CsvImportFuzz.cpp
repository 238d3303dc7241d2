// libFuzzer target: detection and the CSV import over arbitrary bytes. Detection never throws;
// the generic reader takes anything but a quote that never closes; every text it hands back is
// well-formed UTF-8, no tag or group is empty or repeated; and its items exported as CSV read back
// as as many items with the same titles.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "text/Unicode.h"
#include "transfer/CsvReader.h"
#include "transfer/Exporter.h"
#include "transfer/ImportError.h"
#include "transfer/Importer.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void checkTidy(const quenvar::ImportResult& r) {
    std::set<std::string> groups;
    for (const std::string& g : r.groups) check(!g.empty() && groups.insert(g).second && quenvar::text::isValidUtf8(g));
    for (const quenvar::Item& item : r.items) {
        check(!item.title.empty() && quenvar::text::isValidUtf8(item.title) && quenvar::text::isValidUtf8(item.notes));
        std::set<std::string> tags;
        for (const std::string& t : item.tags) check(!t.empty() && tags.insert(t).second);
        for (const quenvar::Field& f : item.fields) check(quenvar::text::isValidUtf8(f.label) && quenvar::text::isValidUtf8(f.value));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenvar;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)Importer::detect(bytes, "export.csv");
    (void)Importer::detect(bytes, "export.json");
    ImportResult r;
    try {
        r = Importer::load(bytes, "export.csv", Uuid::random(), ImportSource::genericCSV);
    } catch (const Importer::ImportError& e) {
        check(e.code() == Importer::ImportError::Code::tooLarge || e.code() == Importer::ImportError::Code::malformed);
        return 0;
    }
    checkTidy(r);
    try {
        const ImportResult back =
            Importer::load(Exporter::csv(r.items), "export.csv", Uuid::random(), ImportSource::quenvarCSV);
        checkTidy(back);
        check(back.items.size() == r.items.size());
        for (std::size_t i = 0; i < r.items.size(); ++i) check(back.items[i].title == r.items[i].title);
    } catch (const Importer::ImportError& e) {
        check(e.code() == Importer::ImportError::Code::tooLarge);
    }
    return 0;
}
