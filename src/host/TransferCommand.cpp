// The commands on a vault file run offline: the vault is locked against every other quenvar-host
// for the whole command, opened, changed (or read) and closed.

#include <iostream>

#include "HostCommands.h"
#include "Transfer.h"
#include "VaultEdits.h"
#include "api/APIError.h"
#include "VaultLock.h"
#include "platform/Memory.h"
#include "platform/Terminal.h"

namespace quenvar::host {
namespace {

// Warnings can quote the imported file, so each goes through shown. They go to standard error,
// apart from the result on standard output.
void printWarnings(const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) std::cerr << "Warning: " << shown(w) << "\n";
}

// Everything that needs no vault is done first, so a bad file is reported before any secret is asked.
struct Prepared {
    // Filled by prepare for an import or an opened share respectively, and empty for the other
    // commands. runTransfer dereferences them without a check, relying on both functions branching
    // on the same arguments.
    std::optional<ImportResult> imported;
    std::optional<Item> shared;
};

// Returns false once the command cannot go on. Exceptions are printed here, so the caller only has
// to return its status. Commands on agents and vaults need no preparation and pass straight
// through.
bool prepare(const TransferArgs& args, Prepared& p) {
    try {
        if (const auto* a = std::get_if<ImportArgs>(&args)) {
            p.imported = readImportFile(*a);
        } else if (const auto* a = std::get_if<ExportArgs>(&args)) {
            // Tested early so that a taken file name is reported before the secrets are typed;
            // writeExport tests it again just before writing.
            checkExportTarget(*a);
        } else if (const auto* share = std::get_if<OpenShareArgs>(&args)) {
            const std::string bytes = readShareFile(share->file);
            auto passphrase = secretFromFileOrTerminal(share->passphraseFile, "Passphrase of the share file: ",
                                                       "passphrase");
            if (!passphrase) return false;
            try {
                p.shared = openShare(bytes, *passphrase);
            } catch (...) {
                // The passphrase is wiped on this path as well, and the rethrow leaves the message
                // to the outer handler.
                memory::wipe(*passphrase);
                throw;
            }
            memory::wipe(*passphrase);
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return false;
    }
    return true;
}

}  // namespace

int runTransfer(const TransferOptions& o) {
    // The lock comes before everything else, and its message gives the same command as it would be
    // typed into the running host. It is a local of this function, so it is held until the command
    // returns.
    const std::optional<VaultLock> lock = lockExistingVault(
        o.vault, o.vault.string() + " is open in another quenvar-host; type “" + commandWords(o.args) + "” there.");
    if (!lock) return 1;

    Prepared prepared;
    if (!prepare(o.args, prepared)) return 1;

    auto secretKey = secretFromFileOrTerminal(o.secretKeyFile, "Secret Key: ", "Secret Key");
    if (!secretKey) return 1;
    std::unique_ptr<VaultStore> store = unlockVault(o.vault, o.passwordFile, *secretKey);
    // Wiped before the result is looked at, so a failed unlock clears the key too.
    memory::wipe(*secretKey);
    if (!store) return 1;

    try {
        if (const auto* a = std::get_if<ImportArgs>(&o.args)) {
            const ImportOutcome outcome = addImported(*store, std::move(*prepared.imported), a->vaultName);
            std::cout << importedText(outcome) << "\n";
            printWarnings(outcome.warnings);
        } else if (const auto* a = std::get_if<ExportArgs>(&o.args)) {
            const std::size_t count = writeExport(*store, *a);
            std::cout << exportedText(count, *a) << "\n";
            // The warning goes to standard error, so it still reaches the user when standard
            // output is redirected.
            std::cerr << exportWarningText(*a) << "\n";
        } else if (const auto* share = std::get_if<OpenShareArgs>(&o.args)) {
            const Item added = addShared(*store, std::move(*prepared.shared), share->vaultName);
            // The added item carries only the id of its vault, so the target is looked up again by
            // the same name to get the name to print.
            std::cout << sharedText(added, targetVault(*store, share->vaultName).name) << "\n";
        } else if (const auto* a = std::get_if<AgentsArgs>(&o.args)) {
            if (a->turnOn) {
                AccessChange change;
                // Only APIError is reworded here. The new exception goes to the outer handler,
                // which prints it and returns 1 like any other failure.
                try {
                    change = setAgentAccess(*store, a->items, *a->turnOn);
                } catch (const APIError& e) {
                    throw std::runtime_error(shown(e.what()));  // it quotes titles from the vault
                }
                std::cout << accessChangeText(change, *a->turnOn) << "\n";
            } else {
                std::cout << agentItemsText(agentItems(*store)) << "\n";
            }
        } else {
            // The last kind of arguments: with a new name it adds a vault, without one it lists
            // those there are.
            const auto& v = std::get<VaultsArgs>(o.args);
            std::cout << (v.newName ? vaultAddedText(addVault(*store, *v.newName)) : vaultsText(listVaults(*store))) << "\n";
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace quenvar::host
