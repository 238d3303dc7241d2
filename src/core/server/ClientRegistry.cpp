#include "server/ClientRegistry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "crypto/VaultCrypto.h"
#include "json/Json.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "text/Unicode.h"

namespace quenvar {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileName = "clients.json";
// A registry of a few hundred clients is a few tens of kilobytes; anything far larger is not ours.
constexpr std::size_t kMaxRegistryFileBytes = 16 * 1024 * 1024;

enum class ReadOutcome { missing, read, unreadable };

ReadOutcome readWholeFile(const fs::path& path, std::string& out) {
    try {
        out = file::readAll(path, kMaxRegistryFileBytes);
        return ReadOutcome::read;
    } catch (const std::system_error& e) {
        return e.code() == std::errc::no_such_file_or_directory ? ReadOutcome::missing : ReadOutcome::unreadable;
    }
}

std::optional<std::vector<APIClient>> decodeClients(std::string_view bytes) {
    auto doc = json::tryParse(bytes, json::ParseLimits{kMaxRegistryFileBytes, 16});
    if (!doc || !doc->is_array()) return std::nullopt;
    std::vector<APIClient> clients;
    try {
        for (const auto& element : *doc) clients.push_back(apiClientFromJson(element));
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
    return clients;
}

// The first free name of clients.json.unreadable, clients.json.unreadable-2, …
fs::path asideName(const fs::path& file) {
    for (int n = 1;; ++n) {
        fs::path candidate = file;
        candidate += n == 1 ? ".unreadable" : ".unreadable-" + std::to_string(n);
        struct stat st {};
        if ((::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) || n > 1000) return candidate;
    }
}

}  // namespace

ClientRegistry::ClientRegistry(std::filesystem::path directory, RandomSource& random)
    : random_(random), fileURL_(std::move(directory) / kFileName) {
    load();
    regenerateCode();
}

void ClientRegistry::load() {
    std::string bytes;
    switch (readWholeFile(fileURL_, bytes)) {
        case ReadOutcome::missing:
            return;
        case ReadOutcome::read:
            if (auto clients = decodeClients(bytes)) {
                clients_ = std::move(*clients);
                return;
            }
            break;
        case ReadOutcome::unreadable:
            break;
    }
    // Starting empty and saving later would overwrite the user's pairings without a trace: keep the
    // file under another name so nothing is lost.
    const fs::path aside = asideName(fileURL_);
    std::error_code ec;
    fs::rename(fileURL_, aside, ec);
    if (!ec) {
        setAside_ = aside;
    } else {
        persistBlocked_ = true;
    }
}

void ClientRegistry::newDigits() {
    std::string code;
    for (int i = 0; i < 6; ++i) code.push_back(static_cast<char>('0' + boundedDraw(random_, 10)));
    pairingCode_ = std::move(code);
    failedAttempts_ = 0;
    if (codeObserver_) codeObserver_(pairingCode_);
}

void ClientRegistry::regenerateCode() {
    wrongCodes_ = 0;
    replacements_ = 0;
    pause_ = std::chrono::seconds(0);
    newDigits();
}

void ClientRegistry::replaceAfterWrongCodes() {
    ++replacements_;
    // Doubling from the first pause; the shift stops well before it could overflow.
    const int doublings = std::min(replacements_ - 1, 20);
    pause_ = std::min(kFirstCodePause * (std::int64_t{1} << doublings), kMaxCodePause);
    pausedUntil_ = now() + pause_;
    newDigits();
    if (wrongCodeObserver_) wrongCodeObserver_(WrongCodeBurst{wrongCodes_, pause_});
}

std::optional<std::chrono::milliseconds> ClientRegistry::codePauseRemaining() const {
    if (pause_ == std::chrono::seconds(0)) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pausedUntil_ - now());
    if (left <= std::chrono::milliseconds(0)) return std::nullopt;
    // A wall clock set back must not stretch the pause beyond its length.
    return std::min<std::chrono::milliseconds>(left, pause_);
}

APIClient ClientRegistry::makeClient(std::string_view name, APIClient::Kind kind, const std::string& token) const {
    APIClient client;
    client.id = Uuid::random();
    client.name = text::graphemePrefix(name, kMaxNameCharacters);
    client.kind = kind;
    client.tokenHash = VaultCrypto::sha256Hex(token);
    client.createdAt = now();
    return client;
}

std::optional<std::string> ClientRegistry::pair(std::string_view code, std::string_view name, APIClient::Kind kind) {
    // During a pause nothing is compared, so guessing gains nothing from it.
    if (codePauseRemaining()) return std::nullopt;
    if (!VaultCrypto::constantTimeEqual(code, pairingCode_)) {
        ++wrongCodes_;
        if (++failedAttempts_ >= kMaxFailedAttempts) replaceAfterWrongCodes();
        return std::nullopt;
    }
    std::string token = VaultCrypto::randomToken();
    clients_.push_back(makeClient(name, kind, token));
    persist();
    regenerateCode();  // a code pairs one client only
    return token;
}

std::optional<PairRequest> ClientRegistry::request(std::string_view name, APIClient::Kind kind) {
    const Timestamp t = now();
    std::erase_if(requests_, [&](const PairRequest& r) { return t - r.createdAt > kRequestLifetime; });
    auto isPending = [](const PairRequest& r) { return r.status.kind == PairRequest::Status::Kind::pending; };
    const auto pending = static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(), isPending));
    if (pending >= kMaxRequests) return std::nullopt;
    // Answered requests wait only for their client's poll; past the bound the oldest denial goes
    // first (its client then hears "unknown" instead of "declined"), an unpolled approval last.
    for (std::size_t answered = requests_.size() - pending; answered > kMaxAnsweredRequests; --answered) {
        auto victim = std::find_if(requests_.begin(), requests_.end(), [](const PairRequest& r) {
            return r.status.kind == PairRequest::Status::Kind::denied;
        });
        if (victim == requests_.end()) victim = std::find_if_not(requests_.begin(), requests_.end(), isPending);
        requests_.erase(victim);
    }
    PairRequest request;
    request.id = Uuid::random();
    request.name = text::graphemePrefix(name, kMaxNameCharacters);
    request.kind = kind;
    request.createdAt = t;
    requests_.push_back(request);
    return request;
}

std::optional<std::string> ClientRegistry::approve(const Uuid& requestId) {
    auto it = std::find_if(requests_.begin(), requests_.end(), [&](const PairRequest& r) { return r.id == requestId; });
    if (it == requests_.end() || it->status.kind != PairRequest::Status::Kind::pending) return std::nullopt;
    std::string token = VaultCrypto::randomToken();
    clients_.push_back(makeClient(it->name, it->kind, token));
    it->status = PairRequest::Status::approved(token);
    persist();
    return token;
}

void ClientRegistry::deny(const Uuid& requestId) {
    auto it = std::find_if(requests_.begin(), requests_.end(), [&](const PairRequest& r) { return r.id == requestId; });
    if (it != requests_.end()) it->status = PairRequest::Status::denied();
}

std::optional<PairRequest::Status> ClientRegistry::poll(const Uuid& requestId) {
    auto it = std::find_if(requests_.begin(), requests_.end(), [&](const PairRequest& r) { return r.id == requestId; });
    if (it == requests_.end()) return std::nullopt;
    PairRequest::Status status = it->status;
    if (status.kind == PairRequest::Status::Kind::approved) requests_.erase(it);  // the token goes out once
    return status;
}

std::optional<APIClient> ClientRegistry::authenticate(std::string_view token) {
    const std::string digest = VaultCrypto::sha256Hex(token);
    for (APIClient& client : clients_) {
        if (VaultCrypto::constantTimeEqual(digest, client.tokenHash)) {
            client.lastUsedAt = now();
            // Runs on every authenticated request: a last-use time lost in a crash costs nothing,
            // so this rewrite skips the flushes that pairing and revoking wait for.
            persist(/*durable=*/false);
            return client;
        }
    }
    return std::nullopt;
}

void ClientRegistry::revoke(const Uuid& clientId) {
    std::erase_if(clients_, [&](const APIClient& c) { return c.id == clientId; });
    persist();
}

void ClientRegistry::persist(bool durable) {
    if (persistBlocked_) return;
    json::Json list = json::Json::array();
    for (const APIClient& client : clients_) list.push_back(toJson(client));
    std::string bytes = json::writeSorted(list);
    // The file keeps whole seconds: most requests within one second change nothing on disk.
    if (lastWritten_ && *lastWritten_ == bytes) return;
    try {
        // Owner only: the list names the user's clients and when they were last used.
        file::createDirectories(fileURL_.parent_path(), 0700);
        file::writeAtomically(fileURL_, bytes, {.permissions = 0600, .durable = durable});
        lastWritten_ = std::move(bytes);
    } catch (...) {
        // Best effort: the registry in memory stays changed; the next save tries again.
        lastWritten_.reset();
    }
}

}  // namespace quenvar
