/*
 * Carries out import, export and share-file opening on a vault store, and words the results for
 * the user. Reading a file is kept apart from changing the store: readImportFile and openShare
 * give items not yet placed in a target vault, and addImported and addShared then set the vault
 * through targetVault and save. Exports go the other way, from the visible vaults to a new file.
 * Failures are thrown as exceptions, leaving the printing to the caller.
 */
#include "Transfer.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unordered_set>

#include <sys/stat.h>

#include "crypto/VaultError.h"
#include "platform/File.h"
#include "share/SharedItemFile.h"
#include "share/Sharing.h"
#include "text/Unicode.h"
#include "transfer/Exporter.h"
#include "transfer/ImportError.h"
#include "transfer/ImportLimits.h"
#include "transfer/Importer.h"

namespace quenvar::host {
namespace {

constexpr std::size_t kMaxShareFileBytes = std::size_t{64} << 20;

std::string inQuotes(std::string_view text) { return "“" + std::string(text) + "”"; }

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// A file name as it is typed at serve's prompt (splitCommandLine reads it back): in double quotes
// when blanks, quotes or backslashes would split or change it.
std::string typedName(const std::filesystem::path& file) {
    // A name without special characters is returned as it is. Otherwise it is quoted, with a
    // backslash before each inner quote or backslash: my "a".csv becomes "my \"a\".csv". A single
    // quote calls for the outer quotes but needs no backslash inside them.
    const std::string name = file.string();
    if (name.find_first_of(" \t\r\n\"'\\") == std::string::npos) return name;
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

ImportResult readImportFile(const ImportArgs& args) {
    std::string bytes;
    try {
        bytes = file::readAll(args.file, Importer::kMaxImportFileBytes);
    } catch (const std::system_error& e) {
        // Only the size limit gets wording of its own, with the limit shifted by 20 bits to show
        // whole megabytes; other system errors pass through unchanged.
        if (e.code().value() == EFBIG) {
            throw Importer::ImportError::tooLarge("it is larger than " +
                                                  std::to_string(Importer::kMaxImportFileBytes >> 20) + " MB");
        }
        throw;
    }
    // The empty Uuid only fills the vault id for now; addImported overwrites it on every item. The
    // file name is passed without its directory.
    return Importer::load(bytes, args.file.filename().string(), Uuid{}, args.source);
}

Vault targetVault(const VaultStore& store, const std::optional<std::string>& name) {
    const auto& vaults = store.payload().vaults;
    if (vaults.empty()) throw std::runtime_error("The vault file holds no vault to add items to.");
    // With no name given, the first vault in stored order is the target. The result is a copy, so
    // it stays valid when the store is changed afterwards.
    if (!name) return vaults.front();
    auto it = std::find_if(vaults.begin(), vaults.end(),
                           [&](const Vault& v) { return text::equalsIgnoringCase(v.name, *name); });
    if (it != vaults.end()) return *it;
    std::string names;
    for (const Vault& v : vaults) names += (names.empty() ? "" : ", ") + inQuotes(v.name);
    throw std::runtime_error("No vault is named " + inQuotes(*name) + "; the vaults are " + names + ".");
}

ImportOutcome addImported(VaultStore& store, ImportResult result, const std::optional<std::string>& vaultName) {
    // The target is looked up before the item count matters, so an unknown vault name fails even
    // when the file holds no items.
    const Vault target = targetVault(store, vaultName);
    for (Item& item : result.items) item.vaultId = target.id;
    // The count has to be taken before the items are moved into the store on the next line. An
    // import of nothing skips the save and reports 0.
    ImportOutcome outcome{result.source, target.name, result.items.size(), std::move(result.warnings)};
    if (!result.items.empty()) store.addItems(std::move(result.items));
    return outcome;
}

void checkExportTarget(const ExportArgs& args) {
    struct stat st {};
    // lstat also finds a symbolic link that points nowhere, so such a link is refused like a
    // regular file.
    if (::lstat(args.out.c_str(), &st) == 0) {
        throw std::runtime_error(args.out.string() + " already exists; export writes only a new file. Choose another "
                                 "--out or move that file away.");
    }
}

std::size_t writeExport(const VaultStore& store, const ExportArgs& args) {
    // Checked again here because a caller may have checked long before, for instance ahead of
    // asking for the secrets, and the file may have appeared since.
    checkExportTarget(args);
    // Travel mode hides vaults; an export must not carry them across the border either.
    VaultPayload content;
    content.vaults = store.visibleVaults();
    content.settings = store.payload().settings;
    std::unordered_set<Uuid> visible;
    for (const Vault& v : content.vaults) visible.insert(v.id);
    // Items are kept by the id of their vault, so those of a hidden vault drop out with it. Taking
    // all payload items would put hidden secrets into the file.
    for (const Item& item : store.payload().items) {
        if (visible.contains(item.vaultId)) content.items.push_back(item);
    }
    std::string bytes;
    std::size_t count = 0;
    if (args.format == ExportFormat::json) {
        bytes = Exporter::json(content);
        count = content.items.size();
    } else {
        // Trashed items are left out of CSV only, and the count follows: with 10 visible items, 3
        // of them in the trash, CSV reports 7 and JSON 10.
        std::erase_if(content.items, [](const Item& i) { return i.trashedAt.has_value(); });
        bytes = Exporter::csv(content.items);
        count = content.items.size();
    }
    try {
        file::writeAtomically(args.out, bytes, {.permissions = 0600});
    } catch (const std::system_error& e) {
        throw std::runtime_error("Could not write " + args.out.string() + ": " + e.code().message());
    }
    return count;
}

std::string readShareFile(const std::filesystem::path& file) { return file::readAll(file, kMaxShareFileBytes); }

Item openShare(std::string_view shareBytes, std::string_view passphrase) {
    try {
        return Sharing::open(shareBytes, passphrase);
    } catch (const VaultError& e) {
        // The engine words these for a vault; the user here is opening a share file.
        if (e.code() == VaultError::Code::wrongPassword) {
            throw std::runtime_error("Wrong passphrase for this share file, or the file was changed.");
        }
        // The detail text is what tells a refused round count from other format errors. The error
        // doesn't give the number here, so the share is decoded again to read it.
        if (e.code() == VaultError::Code::badFormat && e.detail() == "iterations") {
            const std::int64_t rounds = SharedItemFile::decode(shareBytes).kdf.iterations;
            throw std::runtime_error("This share file asks for " + std::to_string(rounds) +
                                     " key-derivation rounds, more than Quenvar allows.");
        }
        throw;
    }
}

Item addShared(VaultStore& store, Item item, const std::optional<std::string>& vaultName) {
    const Vault target = targetVault(store, vaultName);
    // A fresh id: the share may come from an item of this very vault.
    item.id = Uuid::random();
    item.vaultId = target.id;
    // The item may have been in the trash when it was shared; clearing the mark makes it arrive as
    // a live item.
    item.trashedAt.reset();
    store.add(item);
    return item;
}

std::string commandWords(const TransferArgs& args) {
    if (const auto* a = std::get_if<ImportArgs>(&args)) return "import " + typedName(a->file);
    if (const auto* a = std::get_if<AgentsArgs>(&args)) {
        std::string words = "agents";
        // turnOn has three states: unset gives plain "agents", true adds "on" and false adds
        // "off". With true and the item My Bank the result is: agents on "My Bank".
        if (a->turnOn) words += *a->turnOn ? " on" : " off";
        for (const std::string& item : a->items) words += " " + typedName(item);
        return words;
    }
    if (const auto* a = std::get_if<VaultsArgs>(&args)) return a->newName ? "vault new " + typedName(*a->newName) : "vaults";
    if (const auto* a = std::get_if<ExportArgs>(&args)) {
        return std::string("export --format ") + (a->format == ExportFormat::csv ? "csv" : "json") + " --out " +
               typedName(a->out);
    }
    // OpenShareArgs is the one kind left by now. std::get throws on any other, so a new kind of
    // arguments needs its own branch above.
    return "open-share " + typedName(std::get<OpenShareArgs>(args).file);
}

std::string shown(std::string_view text) {
    std::u32string codePoints = text::toCodePoints(text);
    bool changed = false;
    for (char32_t& c : codePoints) {
        // The ranges are the C0 controls, DEL with the C1 controls, and the bidirectional
        // embeddings, overrides and isolates. Tabs and line breaks count as controls too, so
        // "a\nb" stays on one line with U+FFFD between the letters.
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069)) {
            c = 0xfffd;
            changed = true;
        }
    }
    // Valid text with nothing replaced is returned byte for byte. Invalid UTF-8 is rebuilt from
    // the decoded code points even if no character was replaced, so broken bytes don't reach the
    // terminal.
    return changed || !text::isValidUtf8(text) ? text::fromCodePoints(codePoints) : std::string(text);
}

std::string importedText(const ImportOutcome& o) {
    std::string text = "Read the file as " + inQuotes(title(o.source)) + " (" + std::string(rawValue(o.source)) + "). ";
    text += o.added == 0 ? "It holds no items; nothing was added."
                         : "Added " + plural(o.added, "item", "items") + " to the vault " + inQuotes(o.vaultName) + ".";
    return text;
}

std::string exportedText(std::size_t items, const ExportArgs& args) {
    // The closing words rest on the 0600 permissions that writeExport sets; change the two
    // together.
    return "Wrote " + plural(items, "item", "items") + " to " + args.out.string() + " (" +
           (args.format == ExportFormat::csv ? "CSV" : "JSON") + ", readable by you alone).";
}

std::string exportWarningText(const ExportArgs& args) {
    return "Warning: " + args.out.string() +
           " holds every secret of the vault in the clear. Keep it safe, and delete it once you no longer need it.";
}

std::string sharedText(const Item& item, std::string_view vaultName) {
    // The title comes from someone else's file, so it goes through shown before it is printed.
    return "Opened the share file: added " + inQuotes(shown(item.title)) + " to the vault " + inQuotes(vaultName) + ".";
}

}  // namespace quenvar::host
