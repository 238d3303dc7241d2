#pragma once
// Who may talk to the local server: the paired clients (kept in clients.json as token digests), the
// pairing code the user reads off the host, and the approval requests of clients that pair without
// a code. No operation throws or reports a file error; the server calls it on the main queue only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Random.h"
#include "server/APIClient.h"
#include "server/PairRequest.h"

namespace quenvar {

class ClientRegistry {
public:
    /// Client and request names keep at most this many user-perceived characters.
    static constexpr std::size_t kMaxNameCharacters = 60;
    /// Wrong codes a pairing code survives: the fifth replaces it.
    static constexpr std::int64_t kMaxFailedAttempts = 5;
    /// After wrong codes replace the code, code attempts are refused for a pause: this long after
    /// the first replacement, twice as long after each further one, up to kMaxCodePause. Five
    /// guesses per fifteen minutes make a six-digit code a matter of years (about 5.7 on average)
    /// instead of the half minute that a free loop of guesses needs.
    static constexpr std::chrono::seconds kFirstCodePause{1};
    static constexpr std::chrono::seconds kMaxCodePause{15 * 60};
    /// Requests older than this are dropped by the next request.
    static constexpr std::chrono::seconds kRequestLifetime{180};
    /// Requests waiting for the user at once, so that a local process spamming approval prompts
    /// cannot grow memory (or the user's prompt list) without bound.
    static constexpr std::size_t kMaxRequests = 16;
    /// Answered requests kept for their client's poll at once (the oldest denied ones go first):
    /// they wait for nobody, so they do not count against kMaxRequests, but they are bounded too.
    static constexpr std::size_t kMaxAnsweredRequests = 64;

    /// What the host hears each time wrong codes replace the code.
    struct WrongCodeBurst {
        std::int64_t wrongCodes = 0;            ///< since the last right code or new code from the user
        std::chrono::seconds pause{0};          ///< how long code attempts are now refused
    };

    /// Reads `directory`/clients.json; a file that cannot be read or decoded is moved aside (see
    /// setAsidePath) and the registry starts empty. Writes nothing else and creates no directory.
    explicit ClientRegistry(std::filesystem::path directory, RandomSource& random = secureRandom());

    const std::vector<APIClient>& clients() const { return clients_; }
    const std::string& pairingCode() const { return pairingCode_; }
    const std::vector<PairRequest>& requests() const { return requests_; }
    const std::filesystem::path& fileURL() const { return fileURL_; }
    /// Where an unreadable clients.json was kept, when construction found one.
    const std::optional<std::filesystem::path>& setAsidePath() const { return setAside_; }

    /// Six new digits, counter reset, and any pause after wrong codes ended (the user asked for it).
    void regenerateCode();
    /// How much longer code attempts are refused after wrong codes; none when they are not.
    std::optional<std::chrono::milliseconds> codePauseRemaining() const;
    /// The new client's token for the right code; none for a wrong one, and for any code during a
    /// pause (then it is not even compared).
    std::optional<std::string> pair(std::string_view code, std::string_view name, APIClient::Kind kind);
    /// A new pending request; none when kMaxRequests are already waiting for the user.
    std::optional<PairRequest> request(std::string_view name, APIClient::Kind kind);
    /// The token of the client added for a pending request; none for an unknown or settled request.
    std::optional<std::string> approve(const Uuid& requestId);
    /// Marks the request denied (nothing for an unknown id).
    void deny(const Uuid& requestId);
    /// The request's status (an approved one is handed out once, then forgotten); none when unknown.
    std::optional<PairRequest::Status> poll(const Uuid& requestId);
    /// The client holding this token, with lastUsedAt now set and saved; none when no client does.
    std::optional<APIClient> authenticate(std::string_view token);
    /// Removes the client and saves, also when there was none.
    void revoke(const Uuid& clientId);

    /// Called with the new code every time it changes (the host shows it).
    void onCodeChange(std::function<void(const std::string&)> observer) { codeObserver_ = std::move(observer); }
    /// Called every time wrong codes replace the code (the host warns the user).
    void onWrongCodes(std::function<void(const WrongCodeBurst&)> observer) { wrongCodeObserver_ = std::move(observer); }

private:
    void load();
    void newDigits();
    void replaceAfterWrongCodes();
    void persist(bool durable = true);
    APIClient makeClient(std::string_view name, APIClient::Kind kind, const std::string& token) const;

    RandomSource& random_;
    std::filesystem::path fileURL_;
    std::vector<APIClient> clients_;
    std::string pairingCode_;
    std::int64_t failedAttempts_ = 0;
    std::int64_t wrongCodes_ = 0;        ///< wrong codes since the last right or user-made code
    int replacements_ = 0;               ///< codes replaced for wrong guesses since then
    Timestamp pausedUntil_{};
    std::chrono::seconds pause_{0};      ///< the length of the current pause
    std::vector<PairRequest> requests_;
    std::optional<std::filesystem::path> setAside_;
    std::optional<std::string> lastWritten_;  ///< the bytes of the last successful write
    bool persistBlocked_ = false;  ///< an unreadable file could not be moved aside: never overwrite it
    std::function<void(const std::string&)> codeObserver_;
    std::function<void(const WrongCodeBurst&)> wrongCodeObserver_;
};

}  // namespace quenvar
