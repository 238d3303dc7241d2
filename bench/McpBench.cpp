// MCP through the running server: one tools/call of search_items per loopback connection over a
// 10,000-item vault (one in seven items marked for agent access), timed from connect to the last
// reply byte. Reports the median and the 99th percentile of single calls alongside the mean.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "ServedVault.h"

namespace quenvar {
namespace {

using bench::exchange;
using bench::percentile;

constexpr int kItems = 10'000;

bench::ServedVault& benchServer() {
    static bench::ServedVault s(kItems, APIClient::Kind::agent, "bench agent");
    return s;
}

std::string toolCall(const std::string& token, const std::string& arguments) {
    const std::string body =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"search_items","arguments":)" + arguments +
        "}}";
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void searchThroughServer(benchmark::State& state, const std::string& arguments) {
    bench::ServedVault& s = benchServer();
    const std::string request = toolCall(s.token, arguments);
    const std::uint16_t port = s.server->boundPort();
    if (exchange(port, request).find("\"isError\":false") == std::string::npos) {
        state.SkipWithError("search_items did not succeed");
        return;
    }
    std::vector<double> micros;
    std::size_t replyBytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        replyBytes = exchange(port, request).size();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["median_us"] = percentile(micros, 50);
    state.counters["p99_us"] = percentile(micros, 99);
    state.counters["replyBytes"] = static_cast<double>(replyBytes);
}

// A query matching one title among 10,000 items.
void BM_McpSearchItemsNarrowQuery(benchmark::State& state) { searchThroughServer(state, R"({"query":"Site 1239"})"); }
BENCHMARK(BM_McpSearchItemsNarrowQuery)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// A query matching every item: the full scan and the 50 summaries of the reply.
void BM_McpSearchItemsBroadQuery(benchmark::State& state) { searchThroughServer(state, R"({"query":"site"})"); }
BENCHMARK(BM_McpSearchItemsBroadQuery)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// The logins of one website.
void BM_McpSearchItemsByUrl(benchmark::State& state) {
    searchThroughServer(state, R"({"url":"https://site700.example.com/"})");
}
BENCHMARK(BM_McpSearchItemsByUrl)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace quenvar
