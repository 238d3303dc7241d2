/*
 * Runs the store's views, edits, website matching, search, trash cleanup and vault and tag changes
 * against a small, known payload. Tests plant items straight into the payload in memory, call a
 * store operation, then look at the payload, the raw file bytes or a second store opened from the
 * file. Planted items are not on disk until something saves, so a test either saves first or
 * relies on the edit it checks to write the whole payload. A save changes the bytes even when the
 * content stays the same, which is how the tests tell a write from none.
 */
#include <chrono>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crypto/VaultError.h"
#include "model/Field.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "store/StoreFixture.h"

namespace quenvar {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using namespace quenvar::testing;
using std::chrono::seconds;

std::vector<std::string> titles(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.title);
    return out;
}

// A store with a fixed clock, two vaults (Home travel-safe, Work not) and no items, so each test
// states exactly what it holds.
class EditTest : public StoreTest {
protected:
    // The base setup runs first because the lines after it use store_. The save at the end brings
    // the file in step with the two vaults and the empty item list, so a test may compare or
    // reopen the file from the start.
    void SetUp() override {
        StoreTest::SetUp();
        // home_ and work_ are copies, so later changes to the vaults in the payload do not reach
        // them. Tests use them mainly for their ids.
        home_ = store_->payload().vaults.front();
        work_ = Vault::make("Work", "briefcase", false);
        store_->payload().vaults.push_back(work_);
        store_->payload().items.clear();
        store_->save();
    }

    // Returns a reference into the payload's vector, which lasts only until the next put or
    // another change that moves the items. Tests that need the item for longer copy it, or its id,
    // first. Nothing is saved here.
    Item& put(std::string title, const Vault& vault, ItemCategory category = ItemCategory::login) {
        Item item(vault.id, category, std::move(title));
        store_->payload().items.push_back(std::move(item));
        return store_->payload().items.back();
    }
    Item& put(std::string title) { return put(std::move(title), home_); }
    // at() throws for a missing index, so a test whose item has vanished fails instead of reading
    // past the end.
    const Item& stored(std::size_t i) const { return store_->payload().items.at(i); }
    std::string disk() const { return readBytes(path_); }
    // Compares the encoded payload as well as the file, because an edit could change memory and
    // then throw before it saves, which the bytes alone would not show. The other way round, a
    // save of an unchanged payload shows only in the bytes.
    void expectNotFoundAndNoWrite(const std::function<void()>& call) {
        const std::string before = disk();
        const auto items = encodePayload(store_->payload());
        EXPECT_THAT(call, ThrowsMessage<VaultError>(StrEq("Item not found.")));
        EXPECT_EQ(disk(), before);
        EXPECT_EQ(encodePayload(store_->payload()), items);
    }

    // Must stay declared before fixed_, which is built from it. Members are destroyed in reverse
    // order, so the override ends while its clock still exists. Both are built before SetUp runs,
    // so the save made there already sees the fixed time.
    FixedClock clock_{timestampFromSeconds(1'780'000'000)};
    ScopedClockOverride fixed_{clock_};
    Vault home_, work_;
};

// ---- views ----

TEST_F(EditTest, TravelModeWithoutSafeVaultsHidesEverythingButTheTrash) {
    // With this flag off neither vault is travel-safe, so travel mode hides both. The trash still
    // lists an item from each of them, which shows that its view does not look at travel mode.
    store_->payload().vaults[0].travelSafe = false;
    put("home");
    put("work", work_).trashedAt = clock_.now();
    put("home trashed").trashedAt = clock_.now();
    store_->payload().settings.travelMode = true;
    EXPECT_THAT(store_->visibleVaults(), IsEmpty());
    EXPECT_THAT(store_->activeItems(), IsEmpty());
    EXPECT_THAT(titles(store_->trashedItems()), ElementsAre("work", "home trashed"));
}

TEST_F(EditTest, TravelModeShowsOnlyTravelSafeVaultsAndTheirItems) {
    put("home");
    put("work", work_);
    put("work archived", work_).archived = true;
    put("home archived").archived = true;
    store_->payload().settings.travelMode = true;
    ASSERT_EQ(store_->visibleVaults().size(), 1u);
    // Personal is the name the store's first vault was created with; home_ is only this fixture's
    // copy of it.
    EXPECT_EQ(store_->visibleVaults()[0].name, "Personal");
    EXPECT_THAT(titles(store_->activeItems()), ElementsAre("home"));
    EXPECT_THAT(titles(store_->archivedItems()), ElementsAre("home archived"));
    // The views are worked out at each call, so switching the mode off brings the Work item back
    // with no save or reload.
    store_->payload().settings.travelMode = false;
    EXPECT_THAT(titles(store_->activeItems()), ElementsAre("home", "work"));
}

TEST_F(EditTest, ArchivedAndTrashedItemsAreInTheirOwnViews) {
    put("active");
    put("archived").archived = true;
    // The trash mark wins over the archive mark: an item with both is listed in the trash and not
    // in the archive.
    Item& both = put("archived and trashed");
    both.archived = true;
    both.trashedAt = clock_.now();
    EXPECT_THAT(titles(store_->activeItems()), ElementsAre("active"));
    EXPECT_THAT(titles(store_->archivedItems()), ElementsAre("archived"));
    EXPECT_THAT(titles(store_->trashedItems()), ElementsAre("archived and trashed"));
}

TEST_F(EditTest, ItemFindsTrashedArchivedAndHiddenItemsAlike) {
    // The comma operator finishes its left side first, so the item is put and marked before
    // stored(0) reads its id. Turned round, stored(0) would throw, as the list is still empty.
    const Uuid trashed = (put("t").trashedAt = clock_.now(), stored(0).id);
    const Uuid archived = (put("a").archived = true, stored(1).id);
    const Uuid hidden = put("h", work_).id;
    store_->payload().settings.travelMode = true;
    for (const Uuid& id : {trashed, archived, hidden}) EXPECT_TRUE(store_->item(id).has_value());
    EXPECT_FALSE(store_->item(Uuid::random()).has_value());
}

// ---- add, touch, trash, update ----

TEST_F(EditTest, AddAppendsTheItemUnchangedAndSaves) {
    put("first");
    Item item = makeItem("second");
    // A creation time far from the fixed clock would show if add stamped the item; it must come
    // back from disk as given.
    item.createdAt = timestampFromSeconds(100);
    store_->add(item);
    Item same = item;
    store_->add(same);  // a second item with the same id is kept beside the first
    const auto reopened = reopen();
    EXPECT_THAT(titles(reopened->payload().items), ElementsAre("first", "second", "second"));
    EXPECT_EQ(reopened->payload().items[1].createdAt, timestampFromSeconds(100));
}

TEST_F(EditTest, TouchStampsLastUseInMemoryAndWritesNothing) {
    const Uuid id = put("x").id;
    // Puts the planted item on disk, so that the reopened store below has an item whose missing
    // use time can be checked.
    store_->save();
    const auto updatedAt = stored(0).updatedAt;
    const std::string before = disk();
    // Moves the clock on so that a touch which also stamped updatedAt would be noticed.
    clock_.advance(seconds(5));
    store_->touch(id);
    EXPECT_EQ(stored(0).lastUsedAt, clock_.now());
    EXPECT_EQ(stored(0).updatedAt, updatedAt);
    EXPECT_TRUE(store_->hasPendingUse());
    EXPECT_EQ(disk(), before);
    EXPECT_FALSE(reopen()->payload().items[0].lastUsedAt.has_value());

    store_->savePendingUse();
    EXPECT_FALSE(store_->hasPendingUse());
    EXPECT_EQ(reopen()->payload().items[0].lastUsedAt, clock_.now());
    const std::string saved = disk();
    store_->savePendingUse();  // nothing pending: no second write
    EXPECT_EQ(disk(), saved);
}

TEST_F(EditTest, TouchOfAMissingItemLeavesNothingPending) {
    put("x");
    store_->save();
    // An unknown id does not throw here, unlike in the edits, which report that the item was not
    // found.
    store_->touch(Uuid::random());
    EXPECT_FALSE(store_->hasPendingUse());
}

TEST_F(EditTest, AnyLaterSaveCarriesAPendingUse) {
    const Uuid used = put("used").id;
    const Uuid edited = put("edited").id;
    store_->save();
    store_->touch(used);
    // Taken before the clock moves, so the use time read back can be told from the time of the
    // update five seconds later.
    const Timestamp usedAt = clock_.now();
    clock_.advance(seconds(5));
    Item change = stored(1);
    change.notes = "new";
    // The update saves the whole payload, so the touch that was only in memory goes to disk with
    // it and is no longer pending, though it belongs to the other item.
    store_->update(change, false);
    EXPECT_FALSE(store_->hasPendingUse());
    const auto reopened = reopen();
    EXPECT_EQ(reopened->item(used)->lastUsedAt, usedAt);
    EXPECT_EQ(reopened->item(edited)->notes, "new");
}

TEST_F(EditTest, AFailedSaveOfAPendingUseIsSwallowedAndKeepsItPending) {
    const Uuid id = put("x").id;
    store_->save();
    store_->touch(id);
    {
        // The fault lasts for this block only; the save after it must reach the disk.
        file::ScopedAtomicWriteFault fault(file::AtomicWriteStep::rename);
        EXPECT_NO_THROW(store_->savePendingUse());
        EXPECT_TRUE(store_->hasPendingUse());
        EXPECT_THROW(store_->trash(id), VaultError);  // an edit's failed save is still reported
        EXPECT_TRUE(store_->hasPendingUse());
    }
    EXPECT_EQ(stored(0).lastUsedAt, clock_.now());
    // The failed trash left its mark in memory, so this save, made for the pending use, writes
    // both the use time and the trash mark.
    store_->savePendingUse();
    EXPECT_FALSE(store_->hasPendingUse());
    const auto reopened = reopen();
    EXPECT_EQ(reopened->payload().items[0].lastUsedAt, clock_.now());
    EXPECT_TRUE(reopened->payload().items[0].trashedAt.has_value());
}

TEST_F(EditTest, TrashStampsTrashedAtAgainAndLeavesUpdatedAt) {
    const Uuid id = put("x").id;
    const auto updatedAt = stored(0).updatedAt;
    store_->trash(id);
    EXPECT_EQ(stored(0).trashedAt, clock_.now());
    // Trashing an item that is already in the trash starts its time again, 60 seconds later here.
    // The purge goes by this time, so the item then stays in the trash longer.
    clock_.advance(seconds(60));
    store_->trash(id);
    EXPECT_EQ(stored(0).trashedAt, clock_.now());
    EXPECT_EQ(stored(0).updatedAt, updatedAt);
    EXPECT_TRUE(reopen()->payload().items[0].trashedAt.has_value());
    expectNotFoundAndNoWrite([&] { store_->trash(Uuid::random()); });
}

TEST_F(EditTest, UpdateRecordsTheStoredStateAsOneVersionWhenTitleChanges) {
    Item& original = put("Old title");
    original.notes = "old notes";
    original.fields = {Field::make("password", "old", FieldKind::concealed)};
    // Copied out because original refers to the stored item, which the update overwrites. The
    // expected version has to come from the state before that.
    const Item before = original;
    clock_.advance(seconds(30));

    Item changed = before;
    changed.title = "New title";
    changed.history = {ItemVersion{timestampFromSeconds(1), "caller's", {}, ""}};  // replaced
    store_->update(changed, true);

    const Item& now = stored(0);
    EXPECT_EQ(now.title, "New title");
    EXPECT_EQ(now.updatedAt, clock_.now());
    ASSERT_EQ(now.history.size(), 1u);
    // The version carries the earlier updatedAt, not the time of this change. The history given by
    // the caller is gone, so only the stored state can have been recorded.
    EXPECT_EQ(now.history[0], (ItemVersion{before.updatedAt, "Old title", before.fields, "old notes"}));
    EXPECT_EQ(reopen()->payload().items[0].history.size(), 1u);
}

TEST_F(EditTest, UpdateKeepsTheNewestTwentyVersions) {
    Item item = put("v0");
    // Each pass records the title it replaces, so pass 25 records v24. That makes 25 versions, v0
    // to v24, of which the 20 newest stay: v24 at the front down to v5 at the back. v0 to v4 are
    // dropped.
    for (int i = 1; i <= 25; ++i) {
        clock_.advance(seconds(1));
        item.title = "v" + std::to_string(i);
        store_->update(item, true);
        // Starts the next pass from the stored item, with its longer history and new updatedAt.
        item = stored(0);
    }
    ASSERT_EQ(stored(0).history.size(), 20u);
    EXPECT_EQ(stored(0).history.front().title, "v24");
    EXPECT_EQ(stored(0).history.back().title, "v5");
}

TEST_F(EditTest, UpdateOfTagsOrUrlsOnlyRecordsNoVersionButStampsUpdatedAt) {
    Item item = put("x");
    clock_.advance(seconds(10));
    // A version holds a date, a title, fields and notes. Tags and web addresses are not part of
    // it, so changing them alone leaves nothing to record.
    item.tags = {"new"};
    item.urls = {"https://example.com"};
    store_->update(item, true);
    EXPECT_THAT(stored(0).history, IsEmpty());
    EXPECT_EQ(stored(0).updatedAt, clock_.now());
}

TEST_F(EditTest, UpdateRecordsAVersionOnlyWhenTitleFieldsOrNotesChange) {
    // version tells whether the edit must leave one history entry. A field counts with all its
    // parts, its id and its place in the list included, so even swapping two unchanged fields
    // makes a version.
    struct Case { const char* name; std::function<void(Item&)> edit; bool version; };
    const Case kCases[] = {
        {"title", [](Item& i) { i.title += "!"; }, true},
        {"notes", [](Item& i) { i.notes = "changed"; }, true},
        {"field value", [](Item& i) { i.fields[0].value = "new"; }, true},
        {"field label", [](Item& i) { i.fields[0].label = "pin"; }, true},
        {"field kind", [](Item& i) { i.fields[0].kind = FieldKind::text; }, true},
        {"field id", [](Item& i) { i.fields[0].id = Uuid::random(); }, true},
        {"field file name", [](Item& i) { i.fields[0].fileName = "a.txt"; }, true},
        {"field added", [](Item& i) { i.fields.push_back(Field::make("extra", "x")); }, true},
        {"fields reordered", [](Item& i) { std::swap(i.fields[0], i.fields[1]); }, true},
        {"nothing", [](Item&) {}, false},
        {"favorite", [](Item& i) { i.favorite = true; }, false},
        {"category", [](Item& i) { i.category = ItemCategory::password; }, false},
        {"last use", [](Item& i) { i.lastUsedAt = timestampFromSeconds(5); }, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new item without history; entries left by earlier cases would
        // otherwise spoil the count of 0 or 1.
        store_->payload().items.clear();
        Item& original = put("item");
        original.fields = {Field::make("password", "old", FieldKind::concealed), Field::make("note", "n")};
        // The edit is made on a copy. Made through original it would change the stored item
        // itself, and the update would find no difference to record.
        Item item = original;
        clock_.advance(seconds(1));
        c.edit(item);
        store_->update(item, true);
        EXPECT_EQ(stored(0).history.size(), c.version ? 1u : 0u);
        // This holds for each case, even the one that changes nothing: an update stamps the time
        // whether or not it records a version.
        EXPECT_EQ(stored(0).updatedAt, clock_.now());
    }
}

TEST_F(EditTest, UpdateWithoutHistoryStoresTheCallersHistory) {
    Item item = put("x");
    item.title = "y";
    item.history = {ItemVersion{timestampFromSeconds(1), "given", {}, ""}};
    // With false no version is made although the title changes, and the history passed in is
    // stored as it is.
    store_->update(item, false);
    ASSERT_EQ(stored(0).history.size(), 1u);
    EXPECT_EQ(stored(0).history[0].title, "given");
    expectNotFoundAndNoWrite([&] { store_->update(makeItem("unknown"), true); });
}

TEST_F(EditTest, EditsReportAFailedSaveAndKeepTheChangeInMemory) {
    file::ScopedAtomicWriteFault fault(file::AtomicWriteStep::sync);
    // The item is appended before the save fails and is not taken back, unlike a batch given to
    // addItems. It stays in memory, so a later save can still write it.
    EXPECT_EQ(vaultErrorCode([&] { store_->add(makeItem("pending")); }), VaultError::Code::io);
    EXPECT_THAT(titles(store_->payload().items), ElementsAre("pending"));
}

// ---- logins for a website ----

TEST_F(EditTest, LoginsMatchHostOrRegistrableDomainAndOnlyLogins) {
    // Looking up mail.example.com finds that host and also sso.example.com, since both lie under
    // the registrable domain example.com; example.org does not. A stored address needs no scheme
    // to match. The note and the trashed login have the exact host and are still left out, one for
    // its category and one for the trash.
    put("exact").urls = {"https://mail.example.com/login"};
    put("sibling").urls = {"sso.example.com"};
    put("other site").urls = {"https://example.org"};
    put("note", home_, ItemCategory::secureNote).urls = {"https://mail.example.com"};
    put("no urls");
    put("trashed").urls = {"https://mail.example.com"};
    store_->payload().items.back().trashedAt = clock_.now();
    EXPECT_THAT(titles(store_->logins("https://mail.example.com/inbox")), ElementsAre("exact", "sibling"));
    // A blank address gives no logins, whereas a blank search gives the whole list.
    EXPECT_THAT(store_->logins(""), IsEmpty());
    EXPECT_THAT(store_->logins("   "), IsEmpty());
}

TEST_F(EditTest, LoginsComeMostRecentlyUsedFirstNeverUsedLastInPayloadOrder) {
    // Logins with a use time come first, the latest at the top: 2000, then 1000. The two never
    // used have nothing to sort by and must keep the order in which they were put.
    put("never 1").urls = {"example.com"};
    put("old").urls = {"example.com"};
    store_->payload().items.back().lastUsedAt = timestampFromSeconds(1000);
    put("never 2").urls = {"example.com"};
    put("recent").urls = {"example.com"};
    store_->payload().items.back().lastUsedAt = timestampFromSeconds(2000);
    EXPECT_THAT(titles(store_->logins("example.com")), ElementsAre("recent", "old", "never 1", "never 2"));
}

// ---- plain search ----

TEST_F(EditTest, SearchLooksAtTitleUrlsTagsUsernameAndNotesIgnoringCase) {
    // Each item carries its text in one place, so a hit tells which place was searched.
    put("Bank of Springfield");
    put("by url").urls = {"https://shop.example.com"};
    put("by tag").tags = {"Finance"};
    put("by username").setField("username", "Homer@example.org", FieldKind::text);
    put("by notes").notes = "line one\nline two";
    // This password holds the same word as the first title. The search for SPRINGFIELD must return
    // the title alone, so concealed values must not become part of the searched text.
    put("by password").setField("password", "springfield", FieldKind::concealed);
    put("trashed Springfield").trashedAt = clock_.now();

    EXPECT_THAT(titles(store_->search("SPRINGFIELD")), ElementsAre("Bank of Springfield"));
    EXPECT_THAT(titles(store_->search("shop.")), ElementsAre("by url"));
    // Spaces and tabs around the query are dropped before matching, so this still finds the tag.
    EXPECT_THAT(titles(store_->search(" finance\t")), ElementsAre("by tag"));
    EXPECT_THAT(titles(store_->search("homer@")), ElementsAre("by username"));
    EXPECT_THAT(titles(store_->search("\n")), ElementsAre("by notes"));  // a line break is not trimmed
    // Once trimmed, the query is empty and matches each item outside the trash: six of the seven
    // put above.
    EXPECT_EQ(store_->search("  \t ").size(), 6u);
    EXPECT_THAT(store_->search("zzz"), IsEmpty());
}

TEST_F(EditTest, SearchTreatsCanonicallyEquivalentTextsAsEqual) {
    // "Café" precomposed (U+00E9) and decomposed (e + U+0301), and "CAFÉ" decomposed.
    const std::string kComposed = "Caf\u00e9", kDecomposed = "Cafe\u0301", kUpperDecomposed = "CAFE\u0301";
    struct Case {
        const char* where;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(Item&, const std::string&);
    };
    const Case kCases[] = {
        {"title", [](Item& i, const std::string& t) { i.title = t + " title"; }},
        {"url", [](Item& i, const std::string& t) { i.urls = {"https://example.com/" + t}; }},
        {"tag", [](Item& i, const std::string& t) { i.tags = {t}; }},
        {"notes", [](Item& i, const std::string& t) { i.notes = "at the " + t; }},
        {"username", [](Item& i, const std::string& t) { i.setField("username", t + "@example.com", FieldKind::email); }},
    };
    // Ids tell the items apart where titles cannot: in four of the five cases the three accented
    // items are all titled "item".
    auto ids = [](const std::vector<Item>& items) {
        std::vector<Uuid> out;
        for (const Item& i : items) out.push_back(i.id);
        return out;
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.where);
        store_->payload().items.clear();
        std::vector<Uuid> want;
        for (const std::string* text : {&kDecomposed, &kComposed, &kUpperDecomposed}) {
            Item& item = put("item");
            c.set(item, *text);
            want.push_back(item.id);
        }
        const Uuid plain = put("plain cafe").id;
        // The last query is a capital É in precomposed form, which needs both case folding and
        // normalising to reach all three items.
        for (const std::string& query : {kComposed, kDecomposed, std::string("caf\u00c9")}) {
            EXPECT_EQ(ids(store_->search(query)), want) << query;
        }
        // A bare "e" is not the first letter of "é" once composed.
        EXPECT_EQ(ids(store_->search("cafe")), std::vector<Uuid>{plain});
    }
    // A changed text is searched as it is now, not as it was folded before.
    store_->payload().items.front().fields.clear();
    // The last case put the text in the username field, so clearing the first item's fields leaves
    // two matches of three. A text kept from the searches above would wrongly give a third.
    EXPECT_EQ(store_->search(kComposed).size(), 2u);
}

// ---- restore, delete, duplicate ----

TEST_F(EditTest, RestoreAndDeleteForeverOfOneItem) {
    Item& a = put("a");
    a.trashedAt = clock_.now();
    // Copied out before the next put, which may move the items and leave a pointing at nothing.
    const Uuid id = a.id;
    put("b");
    store_->restore(id);
    EXPECT_FALSE(stored(0).trashedAt);
    expectNotFoundAndNoWrite([&] { store_->restore(Uuid::random()); });

    store_->payload().items.push_back(stored(0));  // two items with the same id
    // Removes each item with this id and not just the first, so both copies go and only b is left.
    store_->deleteForever(id);
    EXPECT_THAT(titles(reopen()->payload().items), ElementsAre("b"));
    const std::string before = disk();
    store_->deleteForever(Uuid::random());  // nothing to delete: still saved
    EXPECT_NE(disk(), before);
}

TEST_F(EditTest, DuplicateCopiesEverythingButIdentityAndUse) {
    Item& mail = put("Mail");
    mail.favorite = true;
    mail.lastUsedAt = timestampFromSeconds(500);
    mail.history = {ItemVersion{timestampFromSeconds(1), "old", {}, ""}};
    mail.trashedAt = timestampFromSeconds(700);
    mail.tags = {"t"};
    mail.agentAccess = true;
    // Copied out because duplicate appends to the items, after which mail may no longer refer to a
    // live item.
    const Item original = mail;
    clock_.advance(seconds(3));

    const Item copy = store_->duplicate(original.id);
    EXPECT_EQ(copy.title, "Mail copy");
    EXPECT_NE(copy.id, original.id);
    EXPECT_THAT(copy.history, IsEmpty());
    EXPECT_FALSE(copy.lastUsedAt);
    EXPECT_FALSE(copy.favorite);
    EXPECT_EQ(copy.createdAt, clock_.now());
    EXPECT_EQ(copy.updatedAt, clock_.now());
    // The trash time is kept at 700, so the copy of a trashed item lies in the trash as well, even
    // though its creation and update times are new.
    EXPECT_EQ(copy.trashedAt, original.trashedAt);
    EXPECT_EQ(copy.fields, original.fields);
    EXPECT_EQ(copy.tags, original.tags);
    EXPECT_TRUE(copy.agentAccess);
    EXPECT_EQ(store_->payload().items.back(), copy);
    EXPECT_EQ(reopen()->payload().items.size(), 2u);
    expectNotFoundAndNoWrite([&] { store_->duplicate(Uuid::random()); });
}

// ---- bulk changes ----

TEST_F(EditTest, BulkTrashUsesOneInstantAndRestoreUndoesIt) {
    std::vector<Uuid> ids;
    for (const char* t : {"a", "b", "c"}) ids.push_back(put(t).id);
    // One value serves for all three items because the clock stood still while they were put.
    const auto updatedAt = stored(0).updatedAt;
    clock_.advance(seconds(42));
    store_->trash(ids);
    for (const Item& item : store_->payload().items) {
        EXPECT_EQ(item.trashedAt, clock_.now());
        EXPECT_EQ(item.updatedAt, updatedAt);
    }
    store_->restore(ids);
    const auto reopened = reopen();
    for (const Item& item : reopened->payload().items) EXPECT_FALSE(item.trashedAt);
}

TEST_F(EditTest, BulkChangeWithNoMatchingIdThrowsAndWritesNothing) {
    const Uuid id = put("a").id;
    store_->save();
    // An empty list and a list of unknown ids are treated alike: neither matches an item, so both
    // throw.
    const std::vector<std::vector<Uuid>> kLists = {{}, {Uuid::random(), Uuid::random()}};
    for (const auto& ids : kLists) {
        SCOPED_TRACE(ids.size());
        expectNotFoundAndNoWrite([&] { store_->trash(ids); });
        expectNotFoundAndNoWrite([&] { store_->restore(ids); });
        expectNotFoundAndNoWrite([&] { store_->setFavorite(ids, true); });
        expectNotFoundAndNoWrite([&] { store_->setArchived(ids, true); });
        // The target vault exists, so the error here can only be about the items.
        expectNotFoundAndNoWrite([&] { store_->move(ids, work_.id); });
        expectNotFoundAndNoWrite([&] { store_->addTag(ids, "tag"); });
    }
    expectNotFoundAndNoWrite([&] { store_->archive(Uuid::random()); });
    expectNotFoundAndNoWrite([&] { store_->setDismissed(Uuid::random(), "weak", true); });
    store_->setFavorite({id, Uuid::random()}, true);  // one match is enough
    EXPECT_TRUE(stored(0).favorite);
}

TEST_F(EditTest, BulkChangeReachesEveryItemCarryingTheId) {
    const Item a = put("a");
    // Two stored items now share one id, and the call names that id twice. Both items must change;
    // stopping at the first match would leave the second as it was.
    store_->payload().items.push_back(a);
    store_->setFavorite({a.id, a.id}, true);
    EXPECT_TRUE(stored(0).favorite && stored(1).favorite);
}

TEST_F(EditTest, ArchiveAndUnarchive) {
    const Uuid id = put("a").id;
    store_->archive(id);
    EXPECT_TRUE(stored(0).archived);
    EXPECT_THAT(store_->activeItems(), IsEmpty());
    const std::string before = disk();
    store_->unarchive(id);
    store_->unarchive(id);  // no change, still a write
    EXPECT_FALSE(reopen()->payload().items[0].archived);
    EXPECT_NE(disk(), before);
}

TEST_F(EditTest, AddTagTrimsSkipsBlanksAndNeverDoubles) {
    const Uuid id = put("a").id;
    store_->addTag({Uuid::random()}, "  \t ");  // blank: nothing, not even notFound
    store_->addTag({id}, "  Work ");
    // Tags are compared with their case, so "work" is added beside "Work", which was stored
    // without its outer spaces.
    store_->addTag({id}, "work");
    EXPECT_THAT(stored(0).tags, ElementsAre("Work", "work"));
    const std::string before = disk();
    // The tag is already there, so the list stays the same, yet the file is written again.
    store_->addTag({id}, "Work");
    EXPECT_THAT(stored(0).tags, ElementsAre("Work", "work"));
    EXPECT_NE(disk(), before);
    store_->addTag({id}, "line\n");  // line breaks are kept
    EXPECT_EQ(stored(0).tags.back(), "line\n");
}

TEST_F(EditTest, SetDismissedAddsOnceAndRemovesEveryCopy) {
    Item& a = put("a");
    a.dismissedFindings = {"weak", "reused", "weak"};
    const Uuid id = a.id;
    // Adding a finding that is already listed changes nothing and leaves the repeated "weak"
    // alone. Removing "weak" then takes out both copies.
    store_->setDismissed(id, "reused", true);
    EXPECT_THAT(stored(0).dismissedFindings, ElementsAre("weak", "reused", "weak"));
    store_->setDismissed(id, "weak", false);
    EXPECT_THAT(stored(0).dismissedFindings, ElementsAre("reused"));
    store_->setDismissed(id, "insecure", true);
    EXPECT_THAT(reopen()->payload().items[0].dismissedFindings, ElementsAre("reused", "insecure"));
}

TEST_F(EditTest, MoveIntoAHiddenVaultWorksAndIntoAnUnknownOneMovesNothing) {
    const Uuid id = put("a").id;
    store_->payload().settings.travelMode = true;
    // The target is looked up among all vaults and not just the visible ones, so the move succeeds
    // and the item then disappears from the active view.
    store_->move({id}, work_.id);
    EXPECT_EQ(stored(0).vaultId, work_.id);
    EXPECT_THAT(store_->activeItems(), IsEmpty());
    // An unknown vault gives the same message as an unknown item, and it must be refused before
    // the item's vault id changes.
    expectNotFoundAndNoWrite([&] { store_->move({id}, Uuid::random()); });
    EXPECT_EQ(stored(0).vaultId, work_.id);
}

// ---- trash housekeeping ----

TEST_F(EditTest, PurgeOldTrashRemovesOnlyItemsTrashedBeforeTheCutoff) {
    // 2'592'000 seconds are 30 days. The comparison is strict: an item trashed exactly at the
    // cutoff stays and one a second older goes. A trash time ahead of the clock is kept too.
    const auto cutoff = clock_.now() - seconds(2'592'000);
    put("at cutoff").trashedAt = cutoff;
    put("a second older").trashedAt = cutoff - seconds(1);
    put("not trashed");
    put("future").trashedAt = clock_.now() + seconds(3600);
    store_->save();
    store_->purgeOldTrash();
    EXPECT_THAT(titles(reopen()->payload().items), ElementsAre("at cutoff", "not trashed", "future"));

    const std::string before = disk();
    // With nothing left to remove the purge does not write, unlike emptyTrash, which saves even
    // when the trash is empty.
    store_->purgeOldTrash();
    EXPECT_EQ(disk(), before);
}

TEST_F(EditTest, PurgeOldTrashSwallowsAFailedSave) {
    // 3'000'000 seconds is more than the 2'592'000 allowed, so the item is due. The failed save
    // raises nothing, and the item is still gone from memory, so a later save would write the
    // removal.
    put("old").trashedAt = clock_.now() - seconds(3'000'000);
    file::ScopedAtomicWriteFault fault(file::AtomicWriteStep::write);
    store_->purgeOldTrash();
    EXPECT_THAT(store_->payload().items, IsEmpty());
}

TEST_F(EditTest, EmptyTrashRemovesTrashOfEveryVaultAndAlwaysWrites) {
    put("keep");
    put("hidden trash", work_).trashedAt = clock_.now();
    Item& archived = put("archived trash");
    archived.archived = true;
    archived.trashedAt = clock_.now();
    // Hides the Work vault, whose trashed item must go all the same.
    store_->payload().settings.travelMode = true;
    store_->emptyTrash();
    EXPECT_THAT(titles(reopen()->payload().items), ElementsAre("keep"));
    const std::string before = disk();
    store_->emptyTrash();
    EXPECT_NE(disk(), before);
}

// ---- vaults and tags ----

TEST_F(EditTest, VaultsCanBeAddedUpdatedAndDeletedButNeverTheLastOne) {
    put("home item");
    put("work item", work_);
    put("work trashed", work_).trashedAt = clock_.now();
    // The vault is found by its id, so a changed copy replaces the stored one and keeps its place
    // as second in the list.
    Vault renamed = work_;
    renamed.name = "Office";
    store_->updateVault(renamed);
    EXPECT_EQ(store_->payload().vaults[1].name, "Office");
    expectNotFoundAndNoWrite([&] { store_->updateVault(Vault::make("x", "y", false)); });

    std::string before = disk();
    store_->deleteVault(Uuid::random());  // names no vault: removes nothing, still writes
    EXPECT_NE(disk(), before);
    EXPECT_EQ(store_->payload().vaults.size(), 2u);

    // Deleting a vault takes its items with it, the trashed one included, so only the home item is
    // left of the three.
    store_->deleteVault(work_.id);
    EXPECT_THAT(titles(reopen()->payload().items), ElementsAre("home item"));
    ASSERT_EQ(store_->payload().vaults.size(), 1u);

    before = disk();
    // The check for the last vault comes before the lookup of the id. With one vault left even an
    // unknown id throws, although the same call with two vaults went through and wrote the file.
    for (const Uuid& id : {home_.id, Uuid::random()}) {
        EXPECT_THAT([&] { store_->deleteVault(id); }, ThrowsMessage<VaultError>(StrEq("You need at least one vault.")));
    }
    EXPECT_EQ(disk(), before);
    EXPECT_EQ(store_->payload().vaults.size(), 1u);

    // work_ still has its first name, as only the copy was renamed. It goes in at the end and must
    // be read back equal.
    store_->addVault(work_);
    EXPECT_EQ(reopen()->payload().vaults.back(), work_);
}

TEST_F(EditTest, AllTagsAreTheDistinctTagsOfActiveItemsInCodePointOrder) {
    put("a").tags = {"travel", "Bank", "\xC3\xA9t\xC3\xA9"};
    put("b").tags = {"bank", "travel", "e\xCC\x81te\xCC\x81"};  // "été" decomposed: the same tag
    put("trashed").tags = {"secret-trash"};
    store_->payload().items.back().trashedAt = clock_.now();
    put("archived").tags = {"secret-archive"};
    store_->payload().items.back().archived = true;
    put("hidden", work_).tags = {"secret-work"};
    store_->payload().settings.travelMode = true;
    // Code point order puts capitals before small letters and é after z. Tags that differ in case
    // stay apart, while the two spellings of "été" give one entry, returned here in its composed
    // form.
    EXPECT_THAT(store_->allTags(), ElementsAre("Bank", "bank", "travel", "\xC3\xA9t\xC3\xA9"));
}

}  // namespace
}  // namespace quenvar
