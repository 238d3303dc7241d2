// The commands on a vault file typed into a running serve: they work on the vault it holds open.

#include "HostCommands.h"
#include "HostService.h"
#include "Transfer.h"
#include "VaultEdits.h"
#include "platform/Memory.h"

namespace quenvar::host {
namespace {

using json::OrderedJson;

// What the host's own changes are logged as, beside the clients' requests.
constexpr const char* kHostClientName = "quenvar-host";

// Titles and vault names go in unaltered, as this is for programs; the text for the console is
// built separately.
OrderedJson itemsJson(const std::vector<ListedItem>& items) {
    OrderedJson list = OrderedJson::array();
    for (const ListedItem& item : items) {
        list.push_back(OrderedJson{{"id", item.id.upper()}, {"title", item.title}, {"vault", item.vault}});
    }
    return list;
}

}  // namespace

// Needs an open store, which transferCommand has checked. Without on or off it lists the items
// agents may see and changes nothing.
void HostService::agentsCommand(const AgentsArgs& args) {
    if (!args.turnOn) {
        const std::vector<ListedItem> items = agentItems(*store_);
        return out_.event(OrderedJson{{"event", "agentItems"}, {"items", itemsJson(items)}}, agentItemsText(items));
    }
    const bool on = *args.turnOn;
    AccessChange change;
    try {
        change = setAgentAccess(*store_, args.items, on);
    } catch (const std::exception& e) {
        return out_.error(shown(e.what()));
    }
    // Just the items whose access really changed are logged; those already in the wanted state
    // appear in the event's "already" list.
    for (const ListedItem& item : change.changed) {
        recordActivity(ActivityEntry(kHostClientName, on ? "allowed AI agents" : "stopped AI agents", item.title));
    }
    out_.event(OrderedJson{{"event", "agentAccess"}, {"on", on}, {"changed", itemsJson(change.changed)},
                           {"already", itemsJson(change.already)}},
               accessChangeText(change, on));
    // Asking for a state that all the items already have is no change, so no "vaultChanged" event
    // goes out.
    if (!change.changed.empty()) vaultDidChange();
}

// Needs an open store, like agentsCommand. Without a new name it lists the vaults with their item
// counts.
void HostService::vaultsCommand(const VaultsArgs& args) {
    if (!args.newName) {
        OrderedJson list = OrderedJson::array();
        const std::vector<ListedVault> vaults = listVaults(*store_);
        for (const ListedVault& v : vaults) {
            list.push_back(OrderedJson{{"id", v.vault.id.upper()}, {"name", v.vault.name}, {"items", v.items}});
        }
        return out_.event(OrderedJson{{"event", "vaults"}, {"vaults", list}}, vaultsText(vaults));
    }
    Vault added;
    try {
        added = addVault(*store_, *args.newName);
    } catch (const std::exception& e) {
        return out_.error(e.what());
    }
    recordActivity(ActivityEntry(kHostClientName, "added vault", added.name));
    out_.event(OrderedJson{{"event", "vaultAdded"}, {"id", added.id.upper()}, {"name", added.name}},
               vaultAddedText(added));
    vaultDidChange();
}

// Parses first and checks the lock second, so a mistyped command gets its usage message even while
// the vault is locked. The check also covers every use of *store_ below.
void HostService::transferCommand(const std::string& line) {
    TransferArgs args;
    try {
        // Vault flags are refused here because the commands work on the store already open, not on
        // a file named in the line.
        args = parseTransferArguments(splitCommandLine(line), /*vaultFlags=*/false);
    } catch (const UsageError& e) {
        return out_.error(e.what());
    }
    if (!store_) return out_.error("The vault is locked; type “unlock” first.");
    if (const auto* a = std::get_if<AgentsArgs>(&args)) return agentsCommand(*a);
    if (const auto* a = std::get_if<VaultsArgs>(&args)) return vaultsCommand(*a);

    if (const auto* a = std::get_if<ImportArgs>(&args)) {
        try {
            const ImportOutcome o = addImported(*store_, readImportFile(*a), a->vaultName);
            OrderedJson warnings = OrderedJson::array();
            for (const std::string& w : o.warnings) warnings.push_back(w);
            out_.event(OrderedJson{{"event", "imported"},
                                   {"source", std::string(rawValue(o.source))},
                                   {"vault", o.vaultName},
                                   {"added", o.added},
                                   {"warnings", warnings}},
                       importedText(o));
            // In JSON mode the warnings are already inside the event; in text mode each gets a
            // line of its own, defused by shown().
            if (!out_.json()) {
                for (const std::string& w : o.warnings) out_.message("Warning: " + shown(w));
            }
            // An import that adds nothing leaves the vault as it was, so no change is announced.
            if (o.added > 0) vaultDidChange();
        } catch (const std::exception& e) {
            out_.error(e.what());
        }
        return;
    }
    if (const auto* a = std::get_if<ExportArgs>(&args)) {
        try {
            const std::size_t count = writeExport(*store_, *a);
            out_.event(OrderedJson{{"event", "exported"},
                                   {"format", a->format == ExportFormat::csv ? "csv" : "json"},
                                   {"file", a->out.string()},
                                   {"items", count}},
                       exportedText(count, *a));
            out_.message(exportWarningText(*a));
        } catch (const std::exception& e) {
            out_.error(e.what());
        }
        return;
    }

    // The other four alternatives have returned by now. A new one in TransferArgs needs its own
    // branch above, or std::get throws here.
    const auto& share = std::get<OpenShareArgs>(args);
    std::string bytes;
    try {
        // Read before the passphrase is asked for, so an unreadable file is reported without
        // making the user type a secret first.
        bytes = readShareFile(share.file);
    } catch (const std::exception& e) {
        return out_.error(e.what());
    }
    // With a passphrase file the whole command finishes within this call, and closed standard
    // input does not matter.
    if (share.passphraseFile) {
        auto passphrase = secretFromFileOrTerminal(share.passphraseFile, "", "passphrase");
        if (!passphrase) return;
        return finishOpenShare(bytes, share.vaultName, std::move(*passphrase));
    }
    if (!inputOpen_) return out_.error("Standard input is closed; give --passphrase-file.");
    hideTyping();
    out_.prompt("Passphrase of the share file (empty to cancel): ");
    // Runs when handleLine gets the next line, after this function has returned. `share` refers to
    // the local `args`, so the bytes and the vault name are captured as copies.
    pendingSecret_ = [this, bytes, vaultName = share.vaultName](std::string passphrase) {
        if (passphrase.empty()) return out_.message("Opening the share file cancelled.");
        finishOpenShare(bytes, vaultName, std::move(passphrase));
    };
}

// Reached at once with a passphrase file, or later from the pending secret; in between, the
// auto-lock timer may have run.
void HostService::finishOpenShare(const std::string& shareBytes, const std::optional<std::string>& vaultName,
                                  std::string passphrase) {
    try {
        // The store may have been locked while the passphrase was typed.
        if (!store_) throw std::runtime_error("The vault is locked; type “unlock” first.");
        Item shared = openShare(shareBytes, passphrase);
        // The passphrase is not needed once the share is open, so it is wiped before the vault is
        // touched; the catch block does the same when opening throws.
        memory::wipe(passphrase);
        const Item added = addShared(*store_, std::move(shared), vaultName);
        // Looked up again for the report, as the command may have named no vault.
        const std::string vault = targetVault(*store_, vaultName).name;
        out_.event(OrderedJson{{"event", "shareOpened"}, {"title", added.title}, {"id", added.id.upper()},
                               {"vault", vault}},
                   sharedText(added, vault));
        vaultDidChange();
    } catch (const std::exception& e) {
        memory::wipe(passphrase);
        out_.error(e.what());
    }
}

}  // namespace quenvar::host
