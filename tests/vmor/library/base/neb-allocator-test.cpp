// The node pool and its blocks: how a reservation is sized, the order in
// which nodes come back, and that every value is destroyed exactly once.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "collections-test-support.h"
#include "failing-allocation.h"
#include "neb-allocator.h"
#include "neb-listbase.h"

using coll_test::Counted;
using coll_test::failure;

namespace {

// The nodes carry Counted values, so each test can count constructions and destructions.
typedef NEB_Element<Counted> Node;
typedef NEB_Allocator<Node> Pool;

// Follows the chain from the first block through mpNext and lists each block's node count, in
// chain order.
std::vector<long> blockSizes(const Pool& pool) {
    std::vector<long> sizes;
    for (const Pool::Block* block = pool.getFirstArray(); block != nullptr; block = block->mpNext)
        sizes.push_back(block->mCount);
    return sizes;
}

// TearDown requires every Counted to be gone, so each test also checks that no value leaks.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override { Counted::resetCounts(); }
    void TearDown() override { EXPECT_EQ(Counted::live, 0); }
};

} // namespace

// Each row uses a granularity of 2*sizeof(Node), a unit of two nodes. The reservation is rounded
// up to whole units, and a count that fills its units exactly gains one more unit: 3 missing gives
// 4, while 4 missing gives 6.
TEST_F(PoolTest, AReservationFillsTheGranularityUnitItBegins) {
    // Lists: a unit of two nodes, so an odd count gains one node, an even two.
    const struct {
        long missing;
        long block;
    } lists[] = {{1, 2}, {2, 4}, {3, 4}, {4, 6}};
    for (const auto& row : lists) {
        // A fresh pool for each row, so blockSizes sees exactly one block.
        Pool pool(2 * sizeof(Node));
        pool.reserve(row.missing);
        EXPECT_EQ(blockSizes(pool), std::vector<long>{row.block}) << "missing " << row.missing;
        EXPECT_EQ(pool.getAvailable(), row.block);
    }
    // Vectors: 4096-byte units, a whole unit more when the count fills units.
    typedef NEB_Element<long> Slot;
    // 4096 / 32 = 128 slots per unit, so 127 missing still fits one unit, while 128 missing gets a
    // second one and gives 256.
    static_assert(sizeof(Slot) == 32, "128 slots fill a unit");
    const struct {
        long missing;
        long block;
    } vectors[] = {{1, 128}, {47, 128}, {127, 128}, {128, 256}, {129, 256}};
    for (const auto& row : vectors) {
        NEB_Allocator<Slot> pool(4096);
        pool.reserve(row.missing);
        ASSERT_NE(pool.getFirstArray(), nullptr);
        EXPECT_EQ(pool.getFirstArray()->mCount, row.block) << "missing " << row.missing;
    }
}

// reserve(3) makes a block of 4. reserve(4) then adds nothing because 4 nodes are already
// available, and reserve(0) adds nothing either. Once the nodes run out, allocate answers nullptr
// and does not grow the pool. The later reserve(1) chains a block of 2 behind the first block.
TEST_F(PoolTest, OnlyMissingNodesAreReservedAndBlocksAreChained) {
    Pool pool(2 * sizeof(Node));
    pool.reserve(3);
    pool.reserve(4);
    pool.reserve(0);
    EXPECT_EQ(blockSizes(pool), std::vector<long>{4});
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(pool.allocate(), nullptr);
    EXPECT_EQ(pool.allocate(), nullptr);
    EXPECT_EQ(pool.getAvailable(), 0);
    pool.reserve(1);
    EXPECT_EQ(blockSizes(pool), (std::vector<long>{4, 2}));
}

TEST_F(PoolTest, FreedNodesComeBackMostRecentFirstThenFreshOnesInArrayOrder) {
    Pool pool(2 * sizeof(Node));
    EXPECT_EQ(pool.allocate(), nullptr);
    EXPECT_EQ(pool.getAvailable(), 0);
    pool.reserve(4);
    Node* a = pool.allocate();
    Node* b = pool.allocate();
    // Fresh nodes come one after another from the same block.
    EXPECT_EQ(b, a + 1);
    pool.free(a);
    pool.free(b);
    // Freed nodes are handed out again last-in first-out, before any untouched node of the block.
    EXPECT_EQ(pool.allocate(), b);
    EXPECT_EQ(pool.allocate(), a);
    EXPECT_EQ(pool.allocate(), a + 2);
}

// A node that never held a value is freed without a destructor call. A node with a value is
// destroyed once on free and marked unconstructed. A value still in use is destroyed by the pool's
// destructor.
TEST_F(PoolTest, EveryValueIsDestroyedExactlyOnce) {
    int destroyedBefore = 0;
    {
        Pool pool(2 * sizeof(Node));
        pool.reserve(3);
        Node* unbuilt = pool.allocate();
        Node* built = pool.allocate();
        Node* inUse = pool.allocate();
        built->store(Counted(1));
        inUse->store(Counted(2));
        inUse->store(Counted(3)); // assigned into the value already there
        EXPECT_EQ(Counted::live, 2);
        destroyedBefore = Counted::destroyed;
        pool.free(unbuilt);
        EXPECT_EQ(Counted::destroyed, destroyedBefore);
        pool.free(built);
        EXPECT_EQ(Counted::destroyed, destroyedBefore + 1);
        EXPECT_FALSE(built->isConstructed());
        // Read again just before the pool ends, so the final check counts only what the destructor
        // does.
        destroyedBefore = Counted::destroyed;
    }
    // The pool's end destroyed the value still in use, once.
    EXPECT_EQ(Counted::destroyed, destroyedBefore + 1);
}

// The empty list already holds its sentinel, so one of the first block's two nodes is left. The
// second element forces a new chained block, again of two nodes.
TEST_F(PoolTest, AListTakesItsSentinelFromAFirstBlockOfTwo) {
    NEB_List<NEB_CString> list;
    const auto& pool = list.getAllocator();
    EXPECT_EQ(pool.getAvailable(), 1);
    list.add("a");
    EXPECT_EQ(pool.getAvailable(), 0);
    EXPECT_EQ(pool.getFirstArray()->mpNext, nullptr);
    list.add("b");
    ASSERT_NE(pool.getFirstArray()->mpNext, nullptr);
    EXPECT_EQ(pool.getFirstArray()->mpNext->mCount, 2);
}

// Every row must fail with the message shown and leave the single block of 2 with both nodes still
// free. The two Scope rows fail at different places, one in the allocator and one in the element
// array.
TEST_F(PoolTest, FailuresNameTheirPlaceAndLeaveThePoolAsItWas) {
    Pool pool(2 * sizeof(Node));
    pool.reserve(1);
    const struct {
        std::function<void()> action;
        const char* expected;
    } rows[] = {
        {[] { NEB_ElementArray<Node> block(0); }, "IllegalAccess neb-elementarray:106"},
        {[] { NEB_ElementArray<Node> block(LONG_MAX); }, "OutOfMemory neb-elementarray:110"},
        {[&] { pool.reserve(LONG_MAX); }, "OutOfMemory neb-allocator:168"},
        {[&] {
             failing_allocation::Scope noBlock(1);
             pool.reserve(3);
         },
         "OutOfMemory neb-allocator:168"},
        {[&] {
             failing_allocation::Scope noNodes(2);
             pool.reserve(3);
         },
         "OutOfMemory neb-elementarray:110"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(failure(row.action), row.expected);
        EXPECT_EQ(blockSizes(pool), std::vector<long>{2});
        EXPECT_EQ(pool.getAvailable(), 2);
    }
}
