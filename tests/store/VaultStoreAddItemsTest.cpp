/*
 * Checks that adding a batch of items appends it in order and that a failed save takes the whole
 * batch back. The tests note the titles present beforehand, add the batch, then compare the
 * payload in memory and a store reopened from the file with that list plus the expected additions.
 */
#include <gtest/gtest.h>

#include "platform/File.h"
#include "store/StoreFixture.h"

namespace quenvar {
namespace {

using namespace quenvar::testing;

std::vector<std::string> titles(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.title);
    return out;
}

class AddItemsTest : public StoreTest {};

TEST_F(AddItemsTest, AppendsAllInOrderWithOneSave) {
    const auto before = titles(store_->payload().items);
    std::vector<Item> items = {makeItem("a"), makeItem("b", ItemCategory::secureNote), makeItem("c")};
    store_->addItems(items);
    auto want = before;
    want.insert(want.end(), {"a", "b", "c"});
    EXPECT_EQ(titles(reopen()->payload().items), want);
    // Compares the whole item, so a changed id, category or field would show where the titles
    // alone would not.
    EXPECT_EQ(store_->payload().items.back(), items.back());

    store_->addItems({});  // nothing to add still saves, harmlessly
    EXPECT_EQ(titles(reopen()->payload().items), want);
}

TEST_F(AddItemsTest, AFailedSaveAddsNothingOnDiskOrInMemory) {
    const std::string disk = readBytes(path_);
    const auto before = titles(store_->payload().items);
    for (auto step : {file::AtomicWriteStep::write, file::AtomicWriteStep::rename}) {
        // The fault ends with each pass, so the add after the loop can save.
        file::ScopedAtomicWriteFault fault(step);
        EXPECT_EQ(vaultErrorCode([&] { store_->addItems({makeItem("x"), makeItem("y")}); }), VaultError::Code::io);
        EXPECT_EQ(titles(store_->payload().items), before);
    }
    EXPECT_EQ(readBytes(path_), disk);
    // The next save writes no trace of the failed import.
    store_->add(makeItem("later"));
    auto want = before;
    want.push_back("later");
    EXPECT_EQ(titles(reopen()->payload().items), want);
}

}  // namespace
}  // namespace quenvar
