/*
 * Tests the memory pool table and its allocator through the public calls and the block lists they
 * expose. Most tests use the fixture: mpInit runs before each test, and mpTerminate runs after it
 * and must return 0. The sizes of pools and blocks, the choice of block, and the refusals of bad
 * pools and sizes are checked against exact numbers. The tests of messages, traces and
 * address-space limits run in a child process, so their catalog, return-code holder, trace file
 * and limits do not reach the other tests.
 */
#include "mem/mempool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <utility>
#include <vector>

#include "nls/amsgrtrv.h"
#include "tests/unx/child_process.h"
#include "tests/unx/temp_dir.h"
#include "tests/unx/test_flags.h"
#include "ut/GlobalRC.h"

namespace {

// Counts the entries of the pool's block list that have a successor, so the final entry is not
// counted; a pool that has allocated nothing gives 0, as TextCopies expects.
int blockCount(int pool) {
    int n = 0;
    for (mpBlock* b = mpGetBlocks(pool); b && b->next; b = b->next)
        ++n;
    return n;
}

/* The block whose data area holds piece. */
mpBlock* blockOf(int pool, const void* piece) {
    for (mpBlock* b = mpGetBlocks(pool); b && b->next; b = b->next) {
        // The data area starts right after the block header and spans used plus free bytes; the
        // final entry without a successor is skipped here as in blockCount.
        const char* data = reinterpret_cast<const char*>(b + 1);
        if (piece >= data && piece < data + b->used + b->free)
            return b;
    }
    return nullptr;
}

class MemPool : public ::testing::Test {
protected:
    void SetUp() override { mpInit(); }
    void TearDown() override { EXPECT_EQ(mpTerminate(), 0); }
    // Each pool is created with this file's name and the calling line, and both appear in the
    // pool's trace messages, as in "(mempool_test, 7)".
    int create(int kilobytes) { return kvopCreate(kilobytes, "mempool_test", __LINE__); }
};

TEST_F(MemPool, CreationSizesAndIndexes) {
    int p = create(64);
    EXPECT_EQ(p, 1);
    // 64 KB gives 65536 bytes, and 65000 of them make the block size.
    EXPECT_EQ(mpPoolTable[p].sizeBytes, 65536);
    EXPECT_EQ(mpPoolTable[p].blockSize, 65000);
    // 1 KB or less, negative sizes included, makes a pool of 2 KB whose
    // blocks fit in it.
    const struct {
        int kilobytes;
        int blockSize;
    } small[] = {{0, 2024}, {1, 2016}, {-1, 2024}, {-268000000, 2024}, {INT_MIN, 2024}};
    for (const auto& c : small) {
        int q = create(c.kilobytes);
        ASSERT_GT(q, 0) << c.kilobytes;
        EXPECT_EQ(mpPoolTable[q].sizeBytes, 2048) << c.kilobytes;
        EXPECT_EQ(mpPoolTable[q].blockSize, c.blockSize) << c.kilobytes;
    }
    // The six pools created so far still fit in the table's first allocation.
    EXPECT_EQ(mpPoolCapacity, MP_TABLE_GROWTH);

    // Sizes that do not fit an int are refused.
    EXPECT_EQ(create(INT_MAX / 1024 + 1), -1);
    EXPECT_EQ(create(INT_MAX), -1);
    // INT_MAX / 1024 is the largest count of kilobytes whose byte size still fits an int; one more
    // is refused, as is INT_MAX.
    EXPECT_GT(create(INT_MAX / 1024), 0);

    // Entry 2 is one of the small pools, and destroying it frees its table entry.
    mpDestroy(2, "mempool_test", __LINE__);
    EXPECT_EQ(create(8), 2); // a destroyed entry is the first reused
    // Index 0 and the index equal to the capacity are not pools; these calls only have to return.
    mpDestroy(0, "mempool_test", __LINE__);
    mpDestroy(MP_TABLE_GROWTH, "mempool_test", __LINE__);
    EXPECT_GE(mpGetMaxPools(), 4);
}

TEST_F(MemPool, PiecesAreAlignedAndNeverOverlap) {
    int p = create(4);
    char* a = static_cast<char*>(mpAlloc(p, 1));
    char* b = static_cast<char*>(mpAlloc(p, 8));
    char* c = static_cast<char*>(mpAlloc(p, 9));
    char* d = static_cast<char*>(mpAlloc(p, 1));
    // Sizes round up to a multiple of 8 within one block: 1 takes 8, 8 takes 8 and 9 takes 16,
    // which gives the distances checked here.
    EXPECT_EQ(b - a, 8);
    EXPECT_EQ(c - b, 8);
    EXPECT_EQ(d - c, 16);

    std::mt19937 random(3);
    std::vector<std::pair<uintptr_t, int>> pieces;
    for (int i = 0; i < 5000; ++i) {
        int size = 1 + (int)(random() % 300);
        // Every 500th request is 10000 bytes, more than a 4 KB pool's block can hold.
        if (i % 500 == 0)
            size = 10000; // above the block size: a block of its own
        char* piece = static_cast<char*>(mpAlloc(p, size));
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(piece) % 8, 0u);
        memset(piece, i & 0xFF, (size_t)size);
        pieces.emplace_back(reinterpret_cast<uintptr_t>(piece), size);
    }
    std::sort(pieces.begin(), pieces.end());
    for (size_t i = 1; i < pieces.size(); ++i)
        ASSERT_LE(pieces[i - 1].first + (uintptr_t)pieces[i - 1].second, pieces[i].first);
}

class BestFit : public MemPool, public ::testing::WithParamInterface<bool> {};

TEST_P(BestFit, APieceComesFromTheFullestBlockThatHoldsIt) {
    // The false parameter switches the flag off, so the same expectations must hold for both
    // searches named in the instantiation below.
    TestFlag simple(TF_MEMPOOLSIMPLESEARCH);
    if (!GetParam())
        TF_MEMPOOLSIMPLESEARCH.on = 0;
    int p = create(1);          // blocks of 2016 bytes
    void* a = mpAlloc(p, 2000); // block A: 16 free
    void* b = mpAlloc(p, 1000); // block B: 1016 free
    void* c = mpAlloc(p, 1496); // block C: 520 free
    EXPECT_EQ(blockCount(p), 3);
    // 8 bytes fit A (16 free), B (1016) and C (520); A has the least room left, so it is chosen.
    EXPECT_EQ(blockOf(p, mpAlloc(p, 8)), blockOf(p, a));   // 8 left in A
    // 500 no longer fits A's 8 bytes, and C with 520 is fuller than B with 1016.
    EXPECT_EQ(blockOf(p, mpAlloc(p, 500)), blockOf(p, c)); // 16 left in C
    // Only B, with 1016 free, has room for 600.
    EXPECT_EQ(blockOf(p, mpAlloc(p, 600)), blockOf(p, b)); // 416 left in B
    // 16 fits both C (16 free) and B (416 free); C has less room left and is filled exactly.
    EXPECT_EQ(blockOf(p, mpAlloc(p, 16)), blockOf(p, c));  // C full
    EXPECT_EQ(blockCount(p), 3);

    // A piece larger than a block gets a block of exactly its rounded size;
    // the others keep serving what fits them.
    void* big = mpAlloc(p, 5001);
    mpBlock* bigBlock = blockOf(p, big);
    ASSERT_NE(bigBlock, nullptr);
    // 5001 rounded up to a multiple of 8 is 5008, and the block has no room beyond it.
    EXPECT_EQ(bigBlock->used, 5008);
    EXPECT_EQ(bigBlock->free, 0);
    // Only B, with 416 free, can take 400: A has 8 left, C and the large block none.
    EXPECT_EQ(blockOf(p, mpAlloc(p, 400)), blockOf(p, b));
    EXPECT_EQ(blockCount(p), 4);
}

// The name generator labels the true parameter InTheList and the false one ByHalves.
INSTANTIATE_TEST_SUITE_P(Searches, BestFit, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InTheList" : "ByHalves"; });

TEST_F(MemPool, WrongPoolsAndSizesGiveNothing) {
    int p = create(2);
    EXPECT_EQ(mpAlloc(0, 8), nullptr);
    // Index mpPoolCapacity lies one past the end of the table.
    EXPECT_EQ(mpAlloc(mpPoolCapacity, 8), nullptr);
    EXPECT_EQ(mpAlloc(p + 1, 8), nullptr); // not in use
    EXPECT_EQ(mpAlloc(-1, 8), nullptr);
    EXPECT_EQ(mpAlloc(p, 0), nullptr);
    EXPECT_EQ(mpAlloc(p, -5), nullptr);
    EXPECT_EQ(mpAlloc(p, INT_MAX), nullptr); // its rounding would overflow
    // None of these refusals marks the pool as failed; mpPoolFailed returns -1 only for an index
    // outside the table.
    EXPECT_EQ(mpPoolFailed(p), 0);
    EXPECT_EQ(mpPoolFailed(-1), -1);
    EXPECT_EQ(mpPoolFailed(mpPoolCapacity), -1);
    // Pool 0 is never handed out, because the first pool created gets index 1.
    EXPECT_EQ(mpStrDup(0, "x"), nullptr);
    EXPECT_EQ(mpGetShmId(p + 1), -1);
    EXPECT_EQ(mpGetBlocks(p + 1), nullptr);
}

TEST_F(MemPool, TextCopies) {
    int p = create(2);
    char* empty = mpStrDup(p, "");
    EXPECT_STREQ(empty, "");
    // Empty copies take no room: a second empty copy returns the same pointer, and no block is
    // made.
    EXPECT_EQ(mpStrDup(p, ""), empty);
    EXPECT_EQ(blockCount(p), 0); // nothing allocated
    char* copy = mpStrDup(p, "copied text");
    EXPECT_STREQ(copy, "copied text");
    EXPECT_EQ(blockCount(p), 1);
    EXPECT_EQ(mpStrDup(p, nullptr), nullptr);
}

TEST_F(MemPool, OneBlockModeGivesEveryPieceABlock) {
    int p = create(64);
    // From here on each 12-byte piece, rounded up to 16, gets a block of exactly that size, so
    // every call adds one block.
    mpSetOneBlockMode();
    for (int i = 1; i <= 10; ++i) {
        mpBlock* block = blockOf(p, mpAlloc(p, 12));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->used, 16);
        EXPECT_EQ(block->free, 0);
        EXPECT_EQ(blockCount(p), i);
    }
}

TEST_F(MemPool, TheTableGrowsByTheTestFlagsCount) {
    // The flag sets the table's growth to 4 entries: index 0 and pools 1 to 3 fill the first 4
    // entries, so the fourth pool grows the table to 8.
    TestFlag size(TF_MEMPOOLSIZE, 4);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(create(1), i);
    EXPECT_EQ(mpPoolCapacity, 4);
    EXPECT_EQ(create(1), 4);
    EXPECT_EQ(mpPoolCapacity, 8);
    EXPECT_EQ(create(1), 5);
    EXPECT_EQ(mpPoolCapacity, 8);
}

TEST_F(MemPool, EveryGrowthYieldsAUsablePool) {
    {
        // With a growth of 1, every new pool still finds an entry, and three pools leave a
        // capacity of 4.
        TestFlag size(TF_MEMPOOLSIZE, 1);
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(create(1), i);
        EXPECT_EQ(mpPoolCapacity, 4);
    }
    EXPECT_EQ(mpTerminate(), 0);
    mpInit();
    // A growth count of zero or below falls back to MP_TABLE_GROWTH; the mpTerminate and mpInit
    // pair starts each round with an empty table.
    for (long count : {0L, -3L}) {
        TestFlag size(TF_MEMPOOLSIZE, count);
        EXPECT_EQ(create(1), 1);
        EXPECT_EQ(mpPoolCapacity, MP_TABLE_GROWTH) << count;
        EXPECT_EQ(mpTerminate(), 0);
        mpInit();
    }
}

// Without mpInit, creation returns -1 and every other call behaves as it does for an unknown pool;
// mpTerminate still returns 0.
TEST(MemPoolLifecycle, CallsBeforeInitFailAsForAnUnknownPool) {
    EXPECT_EQ(kvopCreate(4, "mempool_test", __LINE__), -1);
    EXPECT_EQ(mpAlloc(1, 8), nullptr);
    EXPECT_EQ(mpStrDup(1, "x"), nullptr);
    EXPECT_EQ(mpPoolFailed(1), -1);
    EXPECT_EQ(mpGetBlocks(1), nullptr);
    mpDestroy(1, "mempool_test", __LINE__);
    mpSetShared(1);
    EXPECT_EQ(mpTerminate(), 0);
}

TEST_F(MemPool, TracingTheStatisticsChangesNothing) {
    // With the memory and general traces switched on, the results must match those of the untraced
    // tests.
    TraceSwitch memory(TR_MEMORY), general(TR_GENERAL);
    int p = create(1);
    ASSERT_NE(mpAlloc(p, 100), nullptr);
    ASSERT_NE(mpStrDup(p, "text"), nullptr);
    EXPECT_EQ(mpAlloc(p, 0), nullptr);
    mpDumpStats(&mpPoolTable[p]);
    mpDestroy(p, "mempool_test", __LINE__);
    // Destroying the same pool a second time is accepted, and the freed entry is the one the next
    // creation returns.
    mpDestroy(p, "mempool_test", __LINE__);
    EXPECT_EQ(create(1), p);
}

TEST(MemPoolMessages, WrongCallsIssueErrorsThatRaiseTheReturnCode) {
    EXPECT_IN_CHILD([] {
        setenv("LANG", "C", 1);
        ASSERT_EQ(nlInitRepository("qbxzev.cat", DORVAN_BINARY_DIR "/bin"), 0);
        GlobalRC rc;
        installedGlobalRC = &rc;
        mpInit();
        int p = kvopCreate(1, "mempool_test", __LINE__);
        ASSERT_NE(mpAlloc(p, 8), nullptr);
        ASSERT_STREQ(mpStrDup(p, ""), "");
        // The successful calls, the empty copy included, leave the return code at 0, and the call
        // on pool 0 raises it to 12.
        EXPECT_EQ(rc.get(), 0);
        EXPECT_EQ(mpAlloc(0, 8), nullptr);
        EXPECT_EQ(rc.get(), 12);
        mpTerminate();
        // Cleared before the child ends, because rc is a local of this lambda.
        installedGlobalRC = nullptr;
    });
}

TEST(MemPoolMessages, ErrorsReachTheTraceUnderMemoryEachOnItsOwnLine) {
    testfiles::TempDir dir;
    std::string path = dir / "pools.trc";
    EXPECT_IN_CHILD([&] {
        setenv("LANG", "C", 1);
        ASSERT_EQ(nlInitRepository("qbxzev.cat", DORVAN_BINARY_DIR "/bin"), 0);
        ASSERT_EQ(trInit(0, pthread_self(), nullptr), 0);
        trSetFlags("MEMORY", 1);
        TR_ERROR = 0;
        TR_TIMESTAMP = 0;
        ASSERT_EQ(trOpenFile(path.c_str(), 0), 0);
        mpInit();
        int p = kvopCreate(1, "mempool_test", 7);
        EXPECT_EQ(mpAlloc(0, 8), nullptr);
        EXPECT_EQ(mpAlloc(p, 0), nullptr);
        mpDestroy(p, "mempool_test", 9);
        mpTerminate();
        trReset(1);
    });
    std::ifstream in(path);
    std::vector<std::string> lines;
    // Only the lines that carry the pool source path are kept, so other trace lines cannot shift
    // the expected order.
    for (std::string line; std::getline(in, line);)
        if (line.find("../mem/mempool") != std::string::npos)
            lines.push_back(line);
    // The messages appear in the order the calls were made: creation, the two refused calls, the
    // destruction, then two statistics lines.
    const char* expected[] = {
        "Memory pool 1 created with 2048 bytes (mempool_test, 7).",
        "Memory pool 0 does not exist.",
        "Memory pool 1 was asked for a piece of no size or of too large a size.",
        "Memory pool 1 destroyed (mempool_test, 9).",
        "Memory pool of 2048 bytes, statistics 45:",
        "all blocks: 0 bytes with headers, 0 bytes of data, 0 free, 0 used",
    };
    ASSERT_EQ(lines.size(), sizeof expected / sizeof expected[0]) << testfiles::readFile(path);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
        // When the path occurs only once in a line, each message has a line of its own.
        EXPECT_EQ(lines[i].find("../mem/mempool"), lines[i].rfind("../mem/mempool")) << lines[i];
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Set in builds that use the address or thread sanitizer, where the failure test is skipped.
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif

TEST(MemPoolFailure, AFailedPoolGivesNothingUntilAPoolIsDestroyed) {
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers' allocators do not fail under an address-space limit";
    EXPECT_IN_CHILD([] {
        mpInit();
        int p = kvopCreate(1, "mempool_test", __LINE__);
        int other = kvopCreate(1, "mempool_test", __LINE__);
        ASSERT_NE(mpAlloc(p, 8), nullptr);
        // A 512 MB address-space limit makes the 1 GB request fail.
        struct rlimit limit = {512L << 20, 512L << 20};
        ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
        EXPECT_EQ(mpAlloc(p, 1 << 30), nullptr);
        EXPECT_EQ(mpPoolFailed(p), 1);
        // Once the pool is marked failed, it refuses even 8 bytes, while the other pool is
        // unaffected.
        EXPECT_EQ(mpAlloc(p, 8), nullptr);
        EXPECT_EQ(mpPoolFailed(other), 0);
        EXPECT_NE(mpAlloc(other, 8), nullptr);
        mpDestroy(other, "mempool_test", __LINE__);
        // Destroying another pool clears the failure mark, and the pool serves pieces again.
        EXPECT_EQ(mpPoolFailed(p), 0);
        EXPECT_NE(mpAlloc(p, 8), nullptr);
        mpTerminate();
    });
}

/* ---- Shared memory ------------------------------------------------------------- */

bool sharedMemoryPermitted() {
    // Creates and removes a private 4 KB segment to learn whether System V shared memory is
    // available.
    int id = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    if (id == -1)
        return false;
    shmctl(id, IPC_RMID, nullptr);
    return true;
}

bool segmentExists(int id) {
    struct shmid_ds status;
    return shmctl(id, IPC_STAT, &status) == 0;
}

TEST_F(MemPool, SharedMemoryPoolsServeLargePiecesAndLeaveNoSegment) {
    if (!sharedMemoryPermitted())
        GTEST_SKIP() << "shmget is not permitted here: " << strerror(errno);
    int p = create(1);
    mpSetShared(p);
    char* small = static_cast<char*>(mpAlloc(p, 100));
    ASSERT_NE(small, nullptr);
    // The first piece makes a segment, and mpGetShmId reports its id.
    int firstId = mpGetShmId(p);
    EXPECT_NE(firstId, -1);
    // A piece far above the pool's size: its segment holds all of it.
    char* large = static_cast<char*>(mpAlloc(p, 100000));
    ASSERT_NE(large, nullptr);
    memset(large, 0x5A, 100000);
    memset(small, 0x33, 100);
    int secondId = mpGetShmId(p);
    // The 100000-byte piece gets a segment of its own, and mpGetShmId now reports the newer id.
    EXPECT_NE(secondId, firstId);
    std::vector<int> ids;
    // Each block in the list records the segment it lives in; in whichever order, the two blocks
    // must hold exactly the two segments.
    for (mpBlock* b = mpGetBlocks(p); b->next; b = b->next)
        ids.push_back(b->shmId);
    std::sort(ids.begin(), ids.end());
    std::vector<int> expected = {firstId, secondId};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(segmentExists(firstId));

    mpDestroy(p, "mempool_test", __LINE__);
    // Destroying the pool removes both segments.
    EXPECT_FALSE(segmentExists(firstId));
    EXPECT_FALSE(segmentExists(secondId));

    // Terminating releases the segments of pools never destroyed.
    int q = create(1);
    mpSetShared(q);
    ASSERT_NE(mpAlloc(q, 8), nullptr);
    int id = mpGetShmId(q);
    EXPECT_EQ(mpTerminate(), 0);
    EXPECT_FALSE(segmentExists(id));
    // Initialized again so that the fixture's TearDown has a pool system to terminate.
    mpInit();
}

} // namespace
