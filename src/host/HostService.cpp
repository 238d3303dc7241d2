/*
 * Runs the console side of the vault host: client requests arrive through the VaultService calls,
 * typed lines through handleLine, and both act on one open store, whose absence means the vault is
 * locked. A typed line goes first to a pending secret, then to the master password prompt, and
 * otherwise to the command words, so the state left by a prompt decides how the next line is read.
 * Pairing requests queue up under numbers, and settle passes the answer to the server's registry.
 * A one-second timer saves use stamps and locks an idle vault. attach() has to supply the server
 * before pairing answers or client commands are handled, as they go through its registry.
 */
#include "HostService.h"

#include "HostCommands.h"
#include "Transfer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <sstream>

#include "crypto/VaultError.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Terminal.h"
#include "text/Unicode.h"
#include "util/Time.h"

namespace quenvar::host {
namespace {

using json::OrderedJson;

// Names and details come from any local process, so they are shown defused.
std::string inQuotes(const std::string& text) { return "“" + shown(text) + "”"; }

// One second: a use of an item reaches the file within about two, and auto-lock is on the minute.
constexpr std::chrono::seconds kTickInterval{1};
// About 19,000 years: beyond it the delay is taken as never.
constexpr std::int64_t kMaxAutoLockMinutes = std::int64_t{10'000'000'000};

// Every route and tool that reads or changes the vault records its activity once it succeeds;
// these three are recorded without the vault being used, so they do not keep it unlocked.
bool usesTheVault(const ActivityEntry& entry) {
    return entry.action != "paired" && entry.action != "asked to unlock" && entry.action != "generated password";
}

// Shared by the live log and the "activity" command, so both print an entry alike. An empty detail
// also drops the colon before it.
std::string activityLine(const ActivityEntry& e) {
    return "[" + formatISO8601(e.at) + "] " + shown(e.client) + " — " + shown(e.action) +
           (e.detail.empty() ? "" : ": " + shown(e.detail));
}

// Splits on white space and knows no quotes, which is enough for the host's own verbs; lines that
// may hold quoted file names go through splitCommandLine instead.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Takes the text only when all of it is one int: "12" gives 12, while "", "12x" and a number too
// large for int give none. A minus sign is accepted, so callers check the range themselves.
std::optional<int> number(const std::string& text) {
    int n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

}  // namespace

// The store may come in open or null, null meaning that the host starts locked. The idle time
// counts from here, so a vault handed over open gets its full auto-lock delay before the first
// lock.
HostService::HostService(MainQueue& main, EventOutput& out, ServeOptions options, SecureBytes secretKey,
                         std::unique_ptr<VaultStore> store)
    : main_(main),
      out_(out),
      options_(std::move(options)),
      secretKey_(std::move(secretKey)),
      store_(std::move(store)),
      lastUse_(now()),
      tickTimer_(main.context()) {
    // The handler runs from the main queue's context, not inside this call, so no tick sees a
    // half-built service.
    scheduleTick();
}

HostService::~HostService() {
    // The timer's handler holds a bare `this`, so the wait is cancelled before the members go.
    tickTimer_.cancel();
    restoreTerminal();
}

// Arms a single wait; the handler arms the next one after its tick has finished. Ticks therefore
// cannot overlap, and a slow save pushes the next one back.
void HostService::scheduleTick() {
    tickTimer_.expires_after(kTickInterval);
    tickTimer_.async_wait([this](std::error_code ec) {
        if (ec) return;  // cancelled: the service is going
        tick();
        scheduleTick();
    });
}

void HostService::tick() {
    // Saving comes first, because the auto-lock check may drop the store together with the stamps
    // it holds in memory.
    savePendingUse();
    checkAutoLock();
}

void HostService::savePendingUse() {
    if (store_) store_->savePendingUse();
}

void HostService::checkAutoLock() {
    if (!store_) return;
    const std::int64_t minutes = store_->payload().settings.autoLockMinutes;
    // 0 or less: never. So is a delay longer than any time stamp can span.
    if (minutes <= 0 || minutes > kMaxAutoLockMinutes) return;
    // With 5 minutes set and the last use at 12:00:00, the first tick at or after 12:05:00 locks.
    // Each noteUse() moves that point on.
    if (now() - lastUse_ < std::chrono::minutes(minutes)) return;
    // tick() has just saved, but this method is public and can be called without it; stamps not
    // written by now would be lost with the store.
    savePendingUse();
    store_.reset();  // the keys go with the store
    // Cleared so that the next client to ask for an unlock brings up the notice and prompt again.
    unlockNoticeShown_ = false;
    const std::string after = std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
    out_.event(OrderedJson{{"event", "locked"}, {"reason", "autoLock"}, {"minutes", minutes}},
               "Vault locked after " + after + " without use. Type “unlock” to open it again.");
}

// Dropping the guard is what turns the echo back on. With no guard held this does nothing, so the
// paths that end a prompt may call it freely.
void HostService::restoreTerminal() { echoOff_.reset(); }

void HostService::hideTyping() {
    // Before the prompt, so nothing typed after it shows. The old guard goes first: it would give
    // the echo back when it went, after the new one had turned it off.
    echoOff_.reset();
    echoOff_ = std::make_unique<terminal::EchoOff>();
}

void HostService::showPairingCode(const std::string& code) {
    out_.event(OrderedJson{{"event", "pairingCode"}, {"code", code}}, "Pairing code: " + code);
}

void HostService::reportWrongCodes(const ClientRegistry::WrongCodeBurst& burst) {
    const auto seconds = static_cast<long long>(burst.pause.count());
    // From two minutes on, the pause is shown in minutes rounded up, so the text does not promise
    // an earlier end: 121 seconds gives (121 + 59) / 60 = 3 minutes, 120 gives 2, and 119 stays in
    // seconds. The event carries the exact seconds.
    const std::string pause = seconds >= 120 ? std::to_string((seconds + 59) / 60) + " minutes"
                                             : std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    out_.event(OrderedJson{{"event", "wrongPairingCodes"}, {"wrongCodes", burst.wrongCodes}, {"pauseSeconds", seconds}},
               "Someone may be guessing the pairing code: " + std::to_string(burst.wrongCodes) +
                   " wrong codes so far. The code was changed, and pairing by code is paused for " + pause +
                   ". Type “code new” to end the pause.");
}

void HostService::reportRefusedConnection(const sockets::SocketOwner& owner) {
    using Outcome = sockets::SocketOwner::Outcome;
    // The last branch catches every outcome not named before it, so an outcome added to the enum
    // would be reported as "kernelUnanswered" until it gets its own case.
    const char* reason = owner.outcome == Outcome::owner      ? "otherUser"
                         : owner.outcome == Outcome::noOwner  ? "noOwner"
                         : owner.outcome == Outcome::notFound ? "notFound"
                                                              : "kernelUnanswered";
    OrderedJson event{{"event", "refusedConnection"}, {"reason", reason}};
    // The uid has a meaning only when an owner was found; otherwise the key is left out instead of
    // carrying a made-up number.
    if (owner.found()) event["uid"] = owner.uid;
    if (!owner.detail.empty()) event["detail"] = owner.detail;
    const std::string why = owner.found() ? "it came from another user of this machine (" + owner.describe() + ")"
                                          : "its owner could not be found (" + owner.describe() + ")";
    out_.event(event, "Refused a connection: " + why +
                          ". Quenvar answers only your own programs; further refusals for this reason are not shown.");
}

void HostService::requestUnlock(const std::string& clientName) {
    if (store_) return;
    // Sent on each request while the vault is locked, even when a prompt is already up, so a
    // program reading the events sees every client that asks. The empty text leaves the wording to
    // the messages below.
    out_.event(OrderedJson{{"event", "unlockRequested"}, {"client", clientName}}, "");
    if (awaitingPassword_ || unlockNoticeShown_) return;  // one prompt however often clients ask
    // Stays set until the vault is unlocked or locked, or the prompt is cancelled with an empty
    // line. Until then further requests produce just the event above.
    unlockNoticeShown_ = true;
    out_.message(inQuotes(clientName) + " asks to unlock the vault.");
    // A password file would let any client's request open the vault with nobody present, so here
    // the user still has to type the command.
    if (options_.passwordFile) {
        out_.message("Type “unlock” to unlock it with the password file.");
    } else {
        beginUnlock();
    }
}

void HostService::vaultDidChange() {
    // A change counts as use even when no activity entry goes with it, so it restarts the
    // auto-lock delay.
    noteUse();
    out_.event(OrderedJson{{"event", "vaultChanged"}}, "");
}

void HostService::recordActivity(const ActivityEntry& entry) {
    // The store check matters because entries such as "paired" or "asked to unlock" can arrive
    // while the vault is locked, when there is no idle time to restart.
    if (store_ && usesTheVault(entry)) noteUse();
    activity_.push_back(entry);
    // One entry comes in per call, so dropping one is enough to hold the limit: the 1001st pushes
    // out the oldest.
    if (activity_.size() > kMaxActivityLines) activity_.pop_front();
    out_.event(OrderedJson{{"event", "activity"},
                           {"at", formatISO8601(entry.at)},
                           {"client", entry.client},
                           {"action", entry.action},
                           {"detail", entry.detail}},
               activityLine(entry));
}

void HostService::pairingRequested(const PairRequest& request) {
    const std::string who = inQuotes(request.name) + " (" + std::string(rawValue(request.kind)) + ")";
    // Numbers count up for the life of the service and are not reused, so a late "approve 3"
    // cannot hit a newer request.
    const int n = nextQuestion_++;
    // The event carries the client's name as it was sent, for a program to read; the text for
    // people uses the defused form from inQuotes.
    out_.event(OrderedJson{{"event", "pairRequest"},
                           {"number", n},
                           {"id", request.id.upper()},
                           {"name", request.name},
                           {"kind", std::string(rawValue(request.kind))}},
               "Pairing request #" + std::to_string(n) + ": " + who + " wants to connect.");
    // Queued under every policy, since the posted settle calls below look the request up by its
    // number.
    questions_.push_back({n, request});
    switch (options_.approve) {
        case ApprovePolicy::always:
            // After the reply to the request has gone: the client then finds it approved on its first poll.
            main_.post([this, n] { settle(n, true); });
            break;
        case ApprovePolicy::never:
            main_.post([this, n] { settle(n, false); });
            break;
        case ApprovePolicy::ask:
            if (!inputOpen_) {
                out_.message("Standard input is closed, so this request cannot be answered here.");
            } else if (prompted_) {
                out_.message("(It waits behind #" + std::to_string(*prompted_) + "; “approve " + std::to_string(n) +
                             "” or “deny " + std::to_string(n) + "” answer it at any time.)");
            } else {
                // May show nothing when a password or passphrase is being typed; the question then
                // stays queued and comes up once that line has been handled.
                promptNextQuestion();
            }
            break;
    }
}

// Puts the oldest waiting question on screen. It is called again after each answer and each secret
// line, which is how questions held back here get their turn.
void HostService::promptNextQuestion() {
    prompted_.reset();
    // While a secret is awaited the next line is read as that secret, so a "y" typed to a question
    // shown now would be taken for a password.
    if (options_.approve != ApprovePolicy::ask || !inputOpen_ || awaitingPassword_ || pendingSecret_ ||
        questions_.empty()) {
        return;
    }
    const Question& q = questions_.front();
    prompted_ = q.number;
    out_.prompt("Approve #" + std::to_string(q.number) + " " + inQuotes(q.request.name) + " (" +
                std::string(rawValue(q.request.kind)) + ")? Type y or n: ");
}

// Answers one request and removes it from the queue. An explicit number may name any waiting
// request; without one, the prompted request is meant, or the front of the queue when none is
// prompted.
void HostService::settle(std::optional<int> which, bool approve) {
    if (!which) which = prompted_;  // y / n answer the question on screen, else the oldest
    auto it = questions_.begin();
    if (which) it = std::find_if(questions_.begin(), questions_.end(), [&](const Question& q) { return q.number == *which; });
    // Reached for an unknown number and, when no number is known, for an empty queue, where
    // begin() equals end().
    if (it == questions_.end()) {
        out_.error(which ? "No pairing request #" + std::to_string(*which) + " is waiting." : "No pairing request is waiting.");
        return;
    }
    // Copied because erase() invalidates the iterator, while the name and id are still needed for
    // the registry and the messages.
    const Question q = *it;
    questions_.erase(it);
    ClientRegistry& registry = server_->registry();
    OrderedJson event{{"event", approve ? "approved" : "denied"}, {"number", q.number}, {"id", q.request.id.upper()},
                      {"name", q.request.name}, {"kind", std::string(rawValue(q.request.kind))}};
    if (!approve) {
        registry.deny(q.request.id);
        out_.event(event, "Declined " + inQuotes(q.request.name) + ".");
    } else if (registry.approve(q.request.id)) {
        out_.event(event, "Approved " + inQuotes(q.request.name) + "; it can now collect its token.");
    } else {
        out_.error("Pairing request #" + std::to_string(q.number) + " is no longer waiting.");
    }
    // With #3 on screen, "approve 4" leaves the prompt for #3 standing and is not followed by a
    // second one; answering #3 itself moves on to the next question.
    if (!prompted_ || *prompted_ == q.number) promptNextQuestion();
}

// The two secret states exclude each other: commands are not run while either is set, and
// beginUnlock drops a pending secret before it asks for the password.
void HostService::handleLine(std::string line) {
    if (pendingSecret_) {
        // Taken out and cleared before the call, so that the state is already "no secret pending"
        // while the callback runs and when the next question is considered. The explicit nullptr
        // is needed because a moved-from std::function has an unspecified value.
        auto take = std::move(pendingSecret_);
        pendingSecret_ = nullptr;
        restoreTerminal();
        // Piped input shows no typed line end on the console, so an empty message closes the
        // prompt's line.
        if (!terminal::isTerminal(0)) out_.message("");
        take(std::move(line));
        promptNextQuestion();
        return;
    }
    if (awaitingPassword_) {
        finishUnlock(SecureText::adopt(std::move(line)));
        return;
    }
    command(line);
}

void HostService::inputEnded() {
    // Set before anything else; from here on neither questions nor password prompts are put up.
    // Requests already queued stay there, unanswered.
    inputOpen_ = false;
    if (pendingSecret_) {
        // The callback is dropped without being run, so an unfinished passphrase prompt ends as a
        // cancelled one and the echo comes back.
        pendingSecret_ = nullptr;
        restoreTerminal();
        out_.message("");
    }
    if (awaitingPassword_) {
        awaitingPassword_ = false;
        restoreTerminal();
        out_.message("");
    }
}

// Requires that a password file was given. The file is read anew for each unlock, so a changed
// password is picked up without restarting the host.
std::optional<std::string> HostService::passwordFromFile() {
    try {
        return readSecretFile(*options_.passwordFile);
    } catch (const std::exception& e) {
        out_.error("Could not read the password file: " + std::string(e.what()));
        return std::nullopt;
    }
}

// Two ways in: a password file is tried at once, while the terminal way just sets up the state and
// the prompt, and finishUnlock does the work when the line arrives.
void HostService::beginUnlock() {
    if (store_) {
        out_.message("The vault is already unlocked.");
        return;
    }
    // One try per call: a wrong password is reported by unlockWith and not asked for again, since
    // the same file would give the same answer.
    if (options_.passwordFile) {
        if (auto password = passwordFromFile()) {
            const SecureText secret = SecureText::adopt(std::move(*password));
            unlockWith(secret.view());
        }
        return;
    }
    if (!inputOpen_) {
        out_.error("Standard input is closed; the vault cannot be unlocked here.");
        return;
    }
    if (pendingSecret_) {
        // The vault locked while a share file's passphrase was being asked for: the next line is
        // the master password now, not a passphrase for a vault that is gone.
        pendingSecret_ = nullptr;
        out_.message("Opening the share file cancelled.");
    }
    // Tells handleLine to treat the next line as the password, and holds back pairing questions
    // until then.
    awaitingPassword_ = true;
    hideTyping();
    out_.prompt("Master password (empty to cancel): ");
}

// Cleared and restored first, so that each way out, cancelled, failed or unlocked, leaves the
// terminal echoing unless beginUnlock hides it again.
void HostService::finishUnlock(SecureText password) {
    awaitingPassword_ = false;
    restoreTerminal();
    if (!terminal::isTerminal(0)) out_.message("");
    if (password.empty()) {
        out_.message("Unlock cancelled.");
        // After a cancel, the next client that asks may bring up the prompt once more.
        unlockNoticeShown_ = false;
        promptNextQuestion();
        return;
    }
    const bool ok = unlockWith(password.view());
    // Wiped before the retry below, so a rejected password does not stay in memory while the next
    // one is typed.
    password.clear();
    if (!ok) {
        beginUnlock();  // ask again; an empty line cancels
        return;
    }
    promptNextQuestion();
}

// The store is replaced only when unlock() returns; if it throws, the message is shown, store_
// stays as it was and the caller learns of it from the result.
bool HostService::unlockWith(std::string_view password) {
    try {
        store_ = VaultStore::unlock(options_.vault, password, secretKey_.view());
    } catch (const std::exception& e) {
        out_.error(e.what());
        return false;
    }
    unlockNoticeShown_ = false;
    // Without this, the idle time from before the lock would still count, and the next tick could
    // lock the vault again at once.
    noteUse();
    out_.event(OrderedJson{{"event", "unlocked"}, {"vault", store_->name()}}, "Vault " + inQuotes(store_->name()) + " unlocked.");
    return true;
}

void HostService::lock() {
    if (!store_) {
        out_.message("The vault is already locked.");
        return;
    }
    // Use stamps live in memory until saved, so this has to come before the store goes.
    savePendingUse();
    store_.reset();  // the keys go with the store
    unlockNoticeShown_ = false;
    out_.event(OrderedJson{{"event", "locked"}}, "Vault locked.");
}

void HostService::command(const std::string& line) {
    const std::vector<std::string> w = words(line);
    if (w.empty()) return;
    // Gets the raw line, not the words: import "My Passwords.csv" would otherwise already be split
    // inside the quotes.
    if (isTransferCommand(w[0])) return transferCommand(line);
    const std::string& verb = w[0];
    const std::optional<std::string> arg = w.size() > 1 ? std::optional(w[1]) : std::nullopt;
    if (verb == "y" || verb == "yes" || verb == "n" || verb == "no") {
        settle(std::nullopt, verb[0] == 'y');
    } else if (verb == "approve" || verb == "deny") {
        std::optional<int> n;
        if (arg) {
            // "#2" and "2" name the same request. A word that is no number is refused here,
            // because passing none on would answer the prompted or oldest request instead.
            n = number(arg->starts_with('#') ? arg->substr(1) : *arg);
            if (!n) return out_.error("Give the request's number, as in “" + verb + " 1”.");
        }
        settle(n, verb == "approve");
    } else if (verb == "lock") {
        lock();
    } else if (verb == "unlock") {
        beginUnlock();
    } else if (verb == "requests") {
        listRequests();
    } else if (verb == "clients") {
        listClients();
    } else if (verb == "revoke") {
        if (!arg) return out_.error("Give the client's number or id, as in “revoke 1”.");
        revoke(*arg);
    } else if (verb == "code") {
        if (arg == "new") {
            // Read before the new code is made, because making it ends the pause and the message
            // would then never appear.
            const bool paused = server_->registry().codePauseRemaining().has_value();
            server_->registry().regenerateCode();  // also ends a pause after wrong codes
            if (paused) out_.message("Pairing by code is open again.");
        } else {
            showPairingCode(server_->registry().pairingCode());
        }
    } else if (verb == "status") {
        showStatus();
    } else if (verb == "activity") {
        showActivity();
    } else if (verb == "help" || verb == "?") {
        help();
    } else if (verb == "quit" || verb == "exit") {
        // Set before the queue is stopped, so the caller can tell a quit from another stop once
        // the queue has returned.
        quit_ = true;
        main_.stop();
    } else {
        out_.error("Unknown command “" + verb + "”. Type “help” for the list.");
    }
}

void HostService::listRequests() {
    OrderedJson list = OrderedJson::array();
    std::string text = questions_.empty() ? "No pairing requests are waiting." : "Waiting pairing requests:";
    for (const Question& q : questions_) {
        list.push_back(OrderedJson{{"number", q.number}, {"id", q.request.id.upper()}, {"name", q.request.name},
                                   {"kind", std::string(rawValue(q.request.kind))},
                                   {"createdAt", formatISO8601(q.request.createdAt)}});
        text += "\n  #" + std::to_string(q.number) + "  " + inQuotes(q.request.name) + " (" +
                std::string(rawValue(q.request.kind)) + ") since " + formatISO8601(q.request.createdAt);
    }
    out_.event(OrderedJson{{"event", "requests"}, {"requests", list}}, text);
}

void HostService::listClients() {
    const auto& clients = server_->registry().clients();
    OrderedJson list = OrderedJson::array();
    std::string text = clients.empty() ? "No paired clients." : "Paired clients:";
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const APIClient& c = clients[i];
        // The number is the place in the list as it stands now, counted from 1, and is what
        // "revoke" accepts; it can change when a client is added or removed.
        list.push_back(OrderedJson{{"number", i + 1}, {"id", c.id.upper()}, {"name", c.name},
                                   {"kind", std::string(rawValue(c.kind))}, {"pairedAt", formatISO8601(c.createdAt)},
                                   {"lastUsedAt", c.lastUsedAt ? OrderedJson(formatISO8601(*c.lastUsedAt)) : OrderedJson()}});
        text += "\n  " + std::to_string(i + 1) + ". " + inQuotes(c.name) + " (" + std::string(rawValue(c.kind)) +
                "), paired " + formatISO8601(c.createdAt) + ", last used " +
                (c.lastUsedAt ? formatISO8601(*c.lastUsedAt) : std::string("never")) + "  id " + c.id.upper();
    }
    out_.event(OrderedJson{{"event", "clients"}, {"clients", list}}, text);
}

void HostService::revoke(const std::string& which) {
    ClientRegistry& registry = server_->registry();
    const auto& clients = registry.clients();
    std::optional<APIClient> target;
    // A number outside the list is not an error yet: it falls through to the id test and ends as
    // "No paired client" if that fails too. For three clients, 1 to 3 select entries 0 to 2.
    if (auto n = number(which); n && *n >= 1 && static_cast<std::size_t>(*n) <= clients.size()) {
        // Copied, not referenced, as revoking changes the registry's list and the id and name are
        // used afterwards.
        target = clients[static_cast<std::size_t>(*n - 1)];
    } else if (auto id = Uuid::parse(which)) {
        auto it = std::find_if(clients.begin(), clients.end(), [&](const APIClient& c) { return c.id == *id; });
        if (it != clients.end()) target = *it;
    }
    if (!target) return out_.error("No paired client " + inQuotes(which) + ". Type “clients” for the list.");
    registry.revoke(target->id);
    out_.event(OrderedJson{{"event", "revoked"}, {"id", target->id.upper()}, {"name", target->name}},
               "Revoked " + inQuotes(target->name) + "; its token no longer works.");
}

void HostService::showStatus() {
    ClientRegistry& registry = server_->registry();
    out_.event(OrderedJson{{"event", "status"},
                           {"locked", store_ == nullptr},
                           {"vault", store_ ? OrderedJson(store_->name()) : OrderedJson()},
                           {"port", server_->boundPort()},
                           {"pairingCode", registry.pairingCode()},
                           {"clients", registry.clients().size()},
                           {"requests", questions_.size()}},
               std::string(store_ ? "Unlocked (" + inQuotes(store_->name()) + ")" : "Locked") + ", listening on 127.0.0.1:" +
                   std::to_string(server_->boundPort()) + ", pairing code " + registry.pairingCode() + ", " +
                   std::to_string(registry.clients().size()) + " paired client(s), " +
                   std::to_string(questions_.size()) + " waiting request(s).");
}

void HostService::showActivity() {
    if (activity_.empty()) return out_.message("No activity yet.");
    // Each entry already went out as an event when it was recorded, so this repeats the text
    // alone, oldest first.
    for (const ActivityEntry& e : activity_) {
        out_.message(activityLine(e));
    }
}

void HostService::help() {
    out_.message(
        "Commands:\n"
        "  lock / unlock        lock the vault, or unlock it again\n"
        "  status               what the host is doing\n"
        "  code [new]           show the pairing code (or make a new one, ending a pause)\n"
        "  requests             pairing requests waiting for you\n"
        "  approve [N] / deny [N], y / n   answer request N (or the oldest)\n"
        "  clients              paired clients\n"
        "  revoke N|ID          unpair a client\n"
        "  activity             the activity log\n"
        "  import FILE [--source NAME] [--vault-name NAME]   add the items of another manager's export\n"
        "  export --format csv|json --out FILE               write every item out in the clear\n"
        "  open-share FILE [--passphrase-file F] [--vault-name NAME]   add the item of a share file\n"
        "  agents               the items AI agents may see\n"
        "  agents on|off ITEM…  let agents see an item, or stop them (an id, a title or its start)\n"
        "  vaults / vault new NAME   list the vaults, or add one\n"
        "  quit                 stop the host\n"
        "A file name with blanks goes in quotes, as in: import \"My Passwords.csv\" (or 'My Passwords.csv',\n"
        "or My\\ Passwords.csv); so does a title: agents on \"Home Wi-Fi\".");
}

}  // namespace quenvar::host
