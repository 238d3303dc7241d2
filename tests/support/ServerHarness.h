#pragma once
// A started server on a free loopback port, with its main queue running on a thread of its own
// (the tests' "main thread"); the test thread is the client. Registry and service are touched on
// that main thread only, through onMain().

#include <future>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

#include "server/LocalServer.h"
#include "support/FakeVaultService.h"
#include "support/TempDir.h"

namespace quenvar::testing {

/// What the latency bounds of the server's tests are multiplied by: ThreadSanitizer checks every
/// memory access and makes the server several times slower, but no less parallel.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kLatencyScale = 5;
#else
inline constexpr int kLatencyScale = 1;
#endif

class ServerHarness {
public:
    explicit ServerHarness(const LocalServer::Limits& limits = {}, bool withService = true) {
        if (withService) service = std::make_shared<FakeVaultService>();
        server = LocalServer::create(main, 0, std::make_unique<ClientRegistry>(dir.path()), service, "1.2.3");
        server->setLimits(limits);
        server->onRefusedConnection([this](const sockets::SocketOwner& owner) { refusals.push_back(owner); });
        server->start();
        mainThread = std::thread([this] { main.run(); });
    }
    ~ServerHarness() {
        server->shutdown();  // nothing more reaches the main queue
        main.stop();
        mainThread.join();
    }

    std::uint16_t port() const { return server->boundPort(); }

    /// Runs `fn` on the main queue and returns its result.
    template <class Fn>
    auto onMain(Fn fn) -> std::invoke_result_t<Fn> {
        using R = std::invoke_result_t<Fn>;
        std::promise<R> done;
        auto result = done.get_future();
        main.post([&] {
            if constexpr (std::is_void_v<R>) {
                fn();
                done.set_value();
            } else {
                done.set_value(fn());
            }
        });
        return result.get();
    }

    /// Pairs a client with the current code through the registry and returns its token.
    std::string pairDirectly(APIClient::Kind kind, const std::string& name = "test client") {
        return onMain([&] {
            auto& registry = server->registry();
            return *registry.pair(registry.pairingCode(), name, kind);
        });
    }

    TempDir dir;
    MainQueue main;
    std::shared_ptr<FakeVaultService> service;
    std::shared_ptr<LocalServer> server;
    /// The refusals the server reported (main queue).
    std::vector<sockets::SocketOwner> refusals;
    std::thread mainThread;
};

}  // namespace quenvar::testing
