// The user's part of agent access and vault management (agents, vaults and vault new) and the
// words of open-share, typed into serve and run offline; and what an agent sees through MCP
// before and after agents on and off.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EventOutput.h"
#include "HostCommands.h"
#include "HostOptions.h"
#include "HostService.h"
#include "json/Json.h"
#include "mcp/McpEndpoint.h"
#include "platform/File.h"
#include "server/LocalServer.h"
#include "share/Sharing.h"
#include "server/MainQueue.h"
#include "store/VaultStore.h"
#include "support/RawHttpClient.h"
#include "support/TempDir.h"
#include "text/Base64.h"

namespace quenvar::host {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Titles = std::set<std::string>;

// SetUp creates the vault with these two values and also writes them to files, so that typed and
// offline commands open the same vault.
constexpr const char* kPassword = "open sesame";
constexpr const char* kSecretKey = "QV-AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT";

// Adds a line break after the text. The constants have none, so whoever reads these files has to
// drop it for the unlock to succeed.
void writeSecret(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the mode is changed.
    std::ofstream(path) << text << "\n";
    ::chmod(path.c_str(), 0600);
}

// The vault file in dir_ is the state the helpers share. typed and offline each open it anew and
// run one command; agentTitles and vaultNames then unlock it again, so the tests see what was
// saved and not merely what a service holds in memory.
class VaultEditsTest : public ::testing::Test {
protected:
    // Mail and Mailbox (an exact title beats a prefix), two Banks (a shared prefix), Shared already
    // open to agents, and Old in the trash.
    void SetUp() override {
        writeSecret(passwordFile(), kPassword);
        writeSecret(secretKeyFile(), kSecretKey);
        auto store = VaultStore::create(vault(), "Home", kPassword, kSecretKey, 2);
        // Starts from no items, so that the item counts and the index used for bankA_ depend on
        // the list below alone.
        store->payload().items.clear();
        // Relies on a new vault file already holding one vault, the "Personal" that the expected
        // texts name.
        const Uuid personal = store->payload().vaults.front().id;
        for (const char* title : {"Mail", "Mailbox", "Bank A", "Bank B", "Shared", "Old"}) {
            Item item(personal, ItemCategory::login, title);
            item.agentAccess = std::string(title) == "Shared";
            if (std::string(title) == "Old") item.trashedAt = now();
            store->payload().items.push_back(item);
        }
        // Must come before any helper runs, because they read the file and not this store.
        store->save();
        // Index 2 is the third title in the list, "Bank A"; reordering the titles would make this
        // a different item.
        bankA_ = store->payload().items[2].id;
    }

    std::filesystem::path vault() const { return dir_ / "vault.json"; }
    std::filesystem::path passwordFile() const { return dir_ / "password"; }
    std::filesystem::path secretKeyFile() const { return dir_ / "secret-key"; }

    ServeOptions serveOptions(EventFormat events) const {
        ServeOptions o;
        o.vault = vault();
        o.dataDir = dir_ / "data";
        o.passwordFile = passwordFile();
        o.events = events;
        return o;
    }
    // Unlocks the file at each call, so a new service starts from whatever the previous command
    // saved. The secret key is handed over directly, which is why serveOptions names no file for
    // it.
    std::unique_ptr<HostService> host(EventFormat events) {
        return std::make_unique<HostService>(main_, out(events), serveOptions(events),
                                             SecureBytes(text::asBytes(kSecretKey)),
                                             VaultStore::unlock(vault(), kPassword, kSecretKey));
    }
    EventOutput& out(EventFormat events) { return events == EventFormat::json ? jsonOut_ : textOut_; }

    // What the line typed into serve printed (standard output, then standard error).
    std::string typed(const std::string& line) {
        // Built before capturing starts, so anything printed during construction stays out of the
        // result.
        auto service = host(EventFormat::text);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        service->handleLine(line);
        std::string printed = ::testing::internal::GetCapturedStdout();
        return printed + ::testing::internal::GetCapturedStderr();
    }
    // What the line as an offline command printed, and its exit status.
    std::string offline(const std::string& line, int* status = nullptr) {
        // Uses splitCommandLine so that a case can carry quoted titles in one string, such as
        // \"Bank B\".
        std::vector<std::string> words = splitCommandLine(line);
        // Each flag is one word in the --name=value form, so a path needs no quoting.
        for (std::string flag : {"--vault=" + vault().string(), "--password-file=" + passwordFile().string(),
                                 "--secret-key-file=" + secretKeyFile().string()}) {
            words.push_back(flag);
        }
        // The lookup function finds nothing, so variables set in the environment of the test run
        // cannot influence the parse.
        const Command command = parseArguments(words, [](const std::string&) { return std::nullopt; });
        EXPECT_EQ(command.kind, Command::Kind::transfer);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int rc = runTransfer(command.transfer);
        if (status) *status = rc;
        std::string printed = ::testing::internal::GetCapturedStdout();
        return printed + ::testing::internal::GetCapturedStderr();
    }

    // What the vault file holds now.
    Titles agentTitles() const {
        Titles titles;
        // Held here: a range-for over a member of the temporary would read the freed store.
        const auto store = VaultStore::unlock(vault(), kPassword, kSecretKey);
        for (const Item& item : store->payload().items) {
            // Looks at the flag alone, so a trashed item open to agents would be listed too.
            if (item.agentAccess) titles.insert(item.title);
        }
        return titles;
    }
    // Keeps the stored order, so the expectations also require a new vault to come after the
    // existing ones.
    std::vector<std::string> vaultNames() const {
        std::vector<std::string> names;
        const auto store = VaultStore::unlock(vault(), kPassword, kSecretKey);
        for (const Vault& v : store->payload().vaults) names.push_back(v.name);
        return names;
    }

    testing::TempDir dir_;
    MainQueue main_;
    // Members rather than locals because out returns references to them, and a service made by
    // host outlives that call.
    EventOutput textOut_{EventFormat::text};
    EventOutput jsonOut_{EventFormat::json};
    Uuid bankA_;
};

TEST_F(VaultEditsTest, TypedAndOfflineCommandsChangeAndReport) {
    struct Case {
        std::string line;
        std::string printed;  // a part of what the command printed
        Titles agentsAfter;
        // Cases that name no vaults expect the list unchanged, which is also the check that a
        // refused "vault new" added nothing.
        std::vector<std::string> vaultsAfter = {"Personal"};
    };
    // Titles match without regard to case: "Mail" picks the exact title over Mailbox, while
    // "mailb" fits Mailbox alone. "Mail mail" counts once. The listing says 5 items because Old,
    // the sixth, is in the trash. Words of a vault name are joined by one space and the ends
    // trimmed, so " " becomes an empty name and is refused, and PERSONAL collides with Personal.
    const Case kCases[] = {
        {"agents", "AI agents may see 1 item:\n  “Shared” in “Personal”", {"Shared"}},
        {"agents on Mail", "AI agents may now see “Mail”.", {"Mail", "Shared"}},
        {"agents on mailb", "AI agents may now see “Mailbox”.", {"Mailbox", "Shared"}},
        {"agents on BANK-A-ID", "AI agents may now see “Bank A”.", {"Bank A", "Shared"}},
        {"agents on \"Bank B\" Mail mail", "AI agents may now see “Bank B” and “Mail”.", {"Bank B", "Mail", "Shared"}},
        {"agents on Shared Mail", "AI agents may now see “Mail”. Agents could already see “Shared”.",
         {"Mail", "Shared"}},
        {"agents off Shared", "AI agents no longer see “Shared”.", {}},
        // Every item is resolved before any changes: Mail stays as it was.
        {"agents on Mail Bank", "Several items match “Bank”: Bank A (BANK-A-ID)", {"Shared"}},
        {"agents on Mail Nope", "No item matches “Nope”.", {"Shared"}},
        {"agents on Old", "No item matches “Old”.", {"Shared"}},  // trashed
        {"vaults", "Vaults:\n  “Personal”  5 items", {"Shared"}},
        {"vault new Work", "Added the vault “Work”.", {"Shared"}, {"Personal", "Work"}},
        {"vault new Side  Projects", "Added the vault “Side Projects”.", {"Shared"}, {"Personal", "Side Projects"}},
        {"vault new \" Work \"", "Added the vault “Work”.", {"Shared"}, {"Personal", "Work"}},
        {"vault new PERSONAL", "There is a vault named “Personal” already", {"Shared"}},
        {"vault new \" \"", "A vault needs a name", {"Shared"}},
    };
    // Both ways in must give the same text and the same stored result.
    for (const bool isTyped : {true, false}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE((isTyped ? "typed: " : "offline: ") + c.line);
            // The framework has already called this once; calling it again writes a new vault over
            // the old one, so no case sees the changes of the one before. It also gives bankA_ a
            // new value.
            SetUp();  // a fresh vault for each case
            // The id is not known when the table is built, so the cases carry a nine-character
            // placeholder that is replaced here, after SetUp. The first occurrence alone is
            // replaced, which is enough for these texts.
            auto withId = [&](std::string text) {
                if (auto at = text.find("BANK-A-ID"); at != std::string::npos) text.replace(at, 9, bankA_.upper());
                return text;
            };
            const std::string printed = isTyped ? typed(withId(c.line)) : offline(withId(c.line));
            EXPECT_THAT(printed, HasSubstr(withId(c.printed)));
            EXPECT_EQ(agentTitles(), c.agentsAfter);
            EXPECT_EQ(vaultNames(), c.vaultsAfter);
        }
    }
}

// An item not found and a vault name already in use both give 1. The last run succeeds on the same
// vault, which shows that the status follows each command's own outcome.
TEST_F(VaultEditsTest, OfflineFailuresExitWithOne) {
    int status = 0;
    offline("agents on Nope", &status);
    EXPECT_EQ(status, 1);
    offline("vault new personal", &status);
    EXPECT_EQ(status, 1);
    offline("agents on Mail", &status);
    EXPECT_EQ(status, 0);
}

TEST_F(VaultEditsTest, SeveralItemsChangeInOneSave) {
    // One write for the command, so that a failed save cannot leave some of the items changed.
    auto service = host(EventFormat::text);
    // An atomic write reports several steps; counting just the creation of the temporary file
    // gives one count per write. Two items changed in two saves would make this 2.
    int writes = 0;
    {
        // The watch lives in this inner block, so it has ended before the vault is read back
        // below.
        const file::ScopedAtomicWriteWatch watch([&](file::AtomicWriteStep step) {
            if (step == file::AtomicWriteStep::createTemporary) ++writes;
        });
        ::testing::internal::CaptureStdout();
        service->handleLine("agents on Mail Mailbox");
        ::testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(agentTitles(), (Titles{"Mail", "Mailbox", "Shared"}));
}

// One service takes all the lines, since the repeated command at the end has to meet the change
// made by the first. JSON events are used so that the log entries and announcements can be matched
// as text.
TEST_F(VaultEditsTest, TypedChangeIsLoggedAndAnnouncedAsAnEditIs) {
    auto service = host(EventFormat::json);
    ::testing::internal::CaptureStdout();
    service->handleLine("agents on Mail");
    service->handleLine("vault new Work");
    const std::string events = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(events, HasSubstr(R"("client":"quenvar-host","action":"allowed AI agents","detail":"Mail"})"));
    EXPECT_THAT(events, HasSubstr(R"("client":"quenvar-host","action":"added vault","detail":"Work"})"));
    EXPECT_THAT(events, HasSubstr(R"({"event":"agentAccess","on":true,"changed":[{"id":")"));
    EXPECT_THAT(events, HasSubstr(R"({"event":"vaultAdded","id":")"));
    std::size_t changes = 0;
    // ++at moves one character past the match before the next search; without it find would return
    // the same position and the loop would not end.
    for (std::size_t at = 0; (at = events.find(R"({"event":"vaultChanged"})", at)) != std::string::npos; ++at) ++changes;
    // One announcement for each of the two commands.
    EXPECT_EQ(changes, 2u);

    // Nothing changed, nothing announced.
    ::testing::internal::CaptureStdout();
    // Mail was opened to agents by the first line, so this repeats a state that already holds.
    service->handleLine("agents on Mail");
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), Not(HasSubstr("vaultChanged")));
}

// Does not use typed, because that opens a new, unlocked service for each line and the lock would
// be lost. The refusal is expected on standard error.
TEST_F(VaultEditsTest, LockedVaultIsRefusedTyped) {
    auto service = host(EventFormat::text);
    ::testing::internal::CaptureStdout();
    service->handleLine("lock");
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStderr();
    service->handleLine("agents on Mail");
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("The vault is locked"));
}

TEST_F(VaultEditsTest, OpenShareSpeaksOfTheShareFile) {
    const Item item(Uuid::random(), ItemCategory::login, "Wifi");
    const std::string sealed = Sharing::seal(item, "right words", std::nullopt);
    // Changes the sealed file's round count to one above the limit and leaves the rest as sealed.
    json::Json tooManyRounds = json::parse(sealed);
    tooManyRounds["kdf"]["iterations"] = Sharing::kMaxIterations + 1;
    testing::writeBytes(dir_ / "wrong.qvrshare", sealed);
    testing::writeBytes(dir_ / "rounds.qvrshare", json::writeSorted(tooManyRounds));
    // Neither file can be opened with these words. The second still has to complain about its
    // rounds, so the limit is checked before the passphrase gets a verdict.
    writeSecret(dir_ / "passphrase", "wrong words");
    struct Case {
        std::string file;
        std::string printed;
    };
    // The whole output is compared, so nothing else may be printed. The first message names two
    // causes because a wrong passphrase and an altered file are reported alike.
    const Case kCases[] = {
        {"wrong.qvrshare", "Wrong passphrase for this share file, or the file was changed.\n"},
        {"rounds.qvrshare", "This share file asks for " + std::to_string(Sharing::kMaxIterations + 1) +
                                " key-derivation rounds, more than Quenvar allows.\n"},
    };
    for (const Case& c : kCases) {
        // The paths are put in unquoted, which requires a temporary directory without spaces in
        // its path, as the line is split into words.
        const std::string line = "open-share " + (dir_ / c.file).string() + " --passphrase-file " +
                                 (dir_ / "passphrase").string();
        SCOPED_TRACE(line);
        EXPECT_EQ(typed(line), c.printed);
        int status = 0;
        EXPECT_EQ(offline(line, &status), c.printed);
        EXPECT_EQ(status, 1);
    }
}

// Runs a real server with the host attached and asks it over HTTP as a paired agent. Commands are
// typed between the requests, so each list must reflect the change without a restart or a new
// pairing.
TEST_F(VaultEditsTest, AnAgentSeesWhatAgentsOnAndOffAllow) {
    std::shared_ptr<HostService> service = host(EventFormat::json);
    auto server = LocalServer::create(main_, 0, std::make_unique<ClientRegistry>(dir_ / "data"), service, "1.0");
    McpEndpoint::attach(server->router());  // as serve mounts it
    service->attach(server);
    server->start();
    // The queue gets its own thread because this one blocks while it waits for HTTP replies. From
    // here on the test reaches the registry and the service through onMain.
    std::thread mainThread([this] { main_.run(); });
    ::testing::internal::CaptureStdout();  // the host's events
    // Posts fn to the main thread and waits for its result. Capturing by reference works because
    // get returns after fn has finished, so the locals are still there. fn has to return a value,
    // since the result is passed to set_value. Calling this from the main thread itself would wait
    // forever.
    auto onMain = [this](auto fn) {
        std::promise<decltype(fn())> done;
        main_.post([&] { done.set_value(fn()); });
        return done.get_future().get();
    };
    // Pairs as an agent, the kind of client that agentAccess applies to; the token goes into the
    // header of each request below. Dereferencing the result relies on the pairing code still
    // being accepted.
    const std::string token = onMain([&] {
        auto& registry = server->registry();
        return *registry.pair(registry.pairingCode(), "Claude", APIClient::Kind::agent);
    });
    auto listItems = [&] {
        const std::string body =
            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"list_items","arguments":{}}})";
        const auto reply = quenvar::testing::exchange(
            server->boundPort(),
            {quenvar::testing::requestText("POST", "/mcp",
                                           {"Authorization: Bearer " + token, "Content-Type: application/json",
                                            "Accept: application/json, text/event-stream", "Connection: close"},
                                           body)});
        EXPECT_EQ(reply.status, 200);
        // The tool's text is a JSON list of the items, or a sentence when there are none.
        const std::string text = json::parse(reply.body)["result"]["content"][0]["text"].get<std::string>();
        Titles titles;
        // A sentence does not parse as JSON, so the set stays empty. This is how the check after
        // "agents off" gets its empty result.
        if (auto list = json::tryParse(text)) {
            for (const auto& item : *list) titles.insert(item["title"].get<std::string>());
        }
        return titles;
    };
    // Returns 0 just to satisfy onMain, which cannot pass on a void result.
    auto type = [&](const std::string& line) {
        return onMain([&] {
            service->handleLine(line);
            return 0;
        });
    };

    EXPECT_EQ(listItems(), Titles{"Shared"});
    type("agents on Mail");
    EXPECT_EQ(listItems(), (Titles{"Mail", "Shared"}));
    // Turns off both the item opened in this test and the one open since SetUp, leaving the agent
    // nothing to list.
    type("agents off Shared Mail");
    EXPECT_EQ(listItems(), Titles{});
    ::testing::internal::GetCapturedStdout();

    // The order matters: the server stops first, then the queue, so that run returns and join can
    // finish. Destroying a thread that was not joined would end the program. The service is
    // released last, when the main thread can no longer be using it.
    server->shutdown();
    main_.stop();
    mainThread.join();
    service.reset();
}

}  // namespace
}  // namespace quenvar::host
