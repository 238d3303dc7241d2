#include <signal.h>

#include <iostream>

#include <asio/signal_set.hpp>

#include "HostCommands.h"
#include "HostService.h"
#include "LineReader.h"
#include "VaultLock.h"
#include "crypto/VaultError.h"
#include "mcp/McpEndpoint.h"
#include "platform/File.h"
#include "platform/Memory.h"
#include "platform/Terminal.h"
#include "text/Base64.h"

namespace quenvar::host {

int runServe(const ServeOptions& o) {
    EventOutput out(o.events);
    try {
        file::createDirectories(o.dataDir, 0700);
    } catch (const std::exception& e) {
        out.error("Could not create the data directory: " + std::string(e.what()));
        return 1;
    }
    // Held until the process ends, locked vault or not: one writer per vault file.
    const std::optional<VaultLock> lock = lockExistingVault(
        o.vault, o.vault.string() + " is open in another quenvar-host; stop that one first, or type your commands there.");
    if (!lock) return 1;

    // Secrets are asked for only once the lock is held, so a vault in use elsewhere is reported
    // before the user types anything.
    auto secretKey = secretFromFileOrTerminal(o.secretKeyFile, "Secret Key: ", "Secret Key");
    if (!secretKey) return 1;
    std::unique_ptr<VaultStore> store = unlockVault(o.vault, o.passwordFile, *secretKey);
    if (!store) {
        memory::wipe(*secretKey);
        return 1;
    }

    MainQueue main;
    auto service = std::make_shared<HostService>(main, out, o, SecureBytes(text::asBytes(*secretKey)), std::move(store));
    // The service was given its own SecureBytes built from the key, so this plain string is no
    // longer needed.
    memory::wipe(*secretKey);

    auto registry = std::make_unique<ClientRegistry>(o.dataDir);
    if (registry->setAsidePath()) {
        out.error("clients.json could not be read; it was kept as " + registry->setAsidePath()->string() +
                  " and no client is paired now.");
    }
    // The registry moves into the server below, so its callbacks are set while it is still at
    // hand. They hold a plain pointer to the service, which the local shared_ptr keeps alive until
    // after the local server pointer is released.
    registry->onCodeChange([svc = service.get()](const std::string& code) { svc->showPairingCode(code); });
    registry->onWrongCodes([svc = service.get()](const ClientRegistry::WrongCodeBurst& b) { svc->reportWrongCodes(b); });
    auto server = LocalServer::create(main, o.port, std::move(registry), service, QUENVAR_VERSION);
    McpEndpoint::attach(server->router());
    server->onRefusedConnection(
        [svc = service.get()](const sockets::SocketOwner& owner) { svc->reportRefusedConnection(owner); });
    // The server is created with the service, so the link back can only be made afterwards.
    service->attach(server);
    try {
        server->start();
    } catch (const std::exception& e) {
        out.error("Could not listen on 127.0.0.1:" + std::to_string(o.port) + ": " + e.what());
        return 1;
    }
    const auto port = server->boundPort();
    out.event(json::OrderedJson{{"event", "listening"}, {"port", port}},
              "Quenvar is listening on http://127.0.0.1:" + std::to_string(port));
    service->showPairingCode(server->registry().pairingCode());
    if (!out.json()) out.message("Type “help” for commands.");

    ::signal(SIGPIPE, SIG_IGN);  // a reader of our output that goes away must not kill the vault
    asio::signal_set signals(main.context(), SIGINT, SIGTERM);
    // An error code here means the wait was cancelled, as when the signal set is destroyed, and
    // not that a signal came.
    signals.async_wait([&main](std::error_code ec, int) {
        if (!ec) main.stop();
    });
    LineReader reader(
        main, [svc = service](std::string line) { svc->handleLine(std::move(line)); },
        [svc = service] { svc->inputEnded(); });
    reader.start();

    main.run();

    service->savePendingUse();  // reads since the last tick marked items used in memory only
    service->restoreTerminal();
    // Joins the input thread while the main queue it posts to still exists.
    reader.stop();
    server->shutdown();
    out.event(json::OrderedJson{{"event", "stopped"}}, "Quenvar host stopped.");
    return 0;
}

}  // namespace quenvar::host
