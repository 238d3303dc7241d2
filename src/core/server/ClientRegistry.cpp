#include "server/ClientRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

#include "crypto/VaultCrypto.h"
#include "json/Json.h"
#include "platform/Clock.h"
#include "text/Unicode.h"

namespace quenvar {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileName = "clients.json";
// A registry of a few hundred clients is a few tens of kilobytes; anything far larger is not ours.
constexpr std::size_t kMaxRegistryFileBytes = 16 * 1024 * 1024;

enum class ReadOutcome { missing, read, unreadable };

ReadOutcome readWholeFile(const fs::path& path, std::string& out) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
        return (ec && ec != std::errc::no_such_file_or_directory) ? ReadOutcome::unreadable : ReadOutcome::missing;
    }
    if (!fs::is_regular_file(status)) return ReadOutcome::unreadable;
    std::ifstream in(path, std::ios::binary);
    if (!in) return ReadOutcome::unreadable;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad() ? ReadOutcome::unreadable : ReadOutcome::read;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Temporary sibling created 0600, written, synced, renamed over the file, directory synced: a reader
// sees the old list or the new one, never a mix.
bool writeAtomically(const fs::path& path, std::string_view bytes) {
    const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()));
    ::unlink(temp.c_str());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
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
            if (bytes.size() <= kMaxRegistryFileBytes) {
                if (auto clients = decodeClients(bytes)) {
                    clients_ = std::move(*clients);
                    return;
                }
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

void ClientRegistry::regenerateCode() {
    std::string code;
    for (int i = 0; i < 6; ++i) code.push_back(static_cast<char>('0' + boundedDraw(random_, 10)));
    pairingCode_ = std::move(code);
    failedAttempts_ = 0;
    if (codeObserver_) codeObserver_(pairingCode_);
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
    if (!VaultCrypto::constantTimeEqual(code, pairingCode_)) {
        if (++failedAttempts_ >= kMaxFailedAttempts) regenerateCode();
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
    if (requests_.size() >= kMaxRequests) return std::nullopt;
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
            persist();
            return client;
        }
    }
    return std::nullopt;
}

void ClientRegistry::revoke(const Uuid& clientId) {
    std::erase_if(clients_, [&](const APIClient& c) { return c.id == clientId; });
    persist();
}

void ClientRegistry::persist() {
    if (persistBlocked_) return;
    std::error_code ec;
    const fs::path dir = fileURL_.parent_path();
    if (!dir.empty() && !fs::exists(dir, ec)) {
        fs::create_directories(dir, ec);
        // Owner only: the list names the user's clients and when they were used.
        if (!ec) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    json::Json list = json::Json::array();
    for (const APIClient& client : clients_) list.push_back(toJson(client));
    std::string bytes;
    try {
        bytes = json::writeSorted(list);
    } catch (...) {
        return;
    }
    writeAtomically(fileURL_, bytes);
}

}  // namespace quenvar
