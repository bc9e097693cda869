/*
 * Four threads wait at one gate, then each takes 5000 pieces of 1 to 200 bytes from one of two
 * pools it shares with another thread, fills them and records their address and size. After all
 * threads are joined, the pieces are sorted by address and each must end at or before the next one
 * begins, and terminating the pool system must return 0.
 */
#include "mem/mempool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <utility>
#include <vector>

#include "tests/unx/thread_gate.h"

namespace {

struct Worker {
    Gate* go;
    int pool;
    unsigned seed;
    std::vector<std::pair<uintptr_t, int>> pieces;
};

void* allocate(void* p) {
    Worker* w = static_cast<Worker*>(p);
    w->go->wait();
    for (int i = 0; i < 5000; ++i) {
        // A linear congruential step advances the seed in place; its upper bits modulo 200, plus
        // 1, give a size from 1 to 200, and each worker's distinct seed gives it its own sequence.
        int size = 1 + (int)((w->seed = w->seed * 1103515245u + 12345u) >> 16) % 200;
        char* piece = static_cast<char*>(mpAlloc(w->pool, size));
        if (!piece)
            break;
        memset(piece, i & 0xFF, (size_t)size);
        w->pieces.emplace_back(reinterpret_cast<uintptr_t>(piece), size);
    }
    return nullptr;
}

TEST(MemPoolThreads, ThreadsSharingPoolsGetPiecesThatNeverOverlap) {
    mpInit();
    int pools[2] = {kvopCreate(8, "mempool_concurrency_test", __LINE__),
                    kvopCreate(8, "mempool_concurrency_test", __LINE__)};
    Gate go;
    Worker workers[4];
    pthread_t threads[4];
    for (int i = 0; i < 4; ++i) {
        // Workers 0 and 2 share the first pool and workers 1 and 3 the second, so each pool is
        // used by two threads at once.
        workers[i] = Worker{&go, pools[i % 2], (unsigned)i + 1, {}};
        ASSERT_EQ(pthread_create(&threads[i], nullptr, allocate, &workers[i]), 0);
    }
    // Released only after all four threads have been created, so that they allocate at the same
    // time.
    go.release();
    std::vector<std::pair<uintptr_t, int>> all;
    for (int i = 0; i < 4; ++i) {
        pthread_join(threads[i], nullptr);
        EXPECT_EQ(workers[i].pieces.size(), 5000u);
        all.insert(all.end(), workers[i].pieces.begin(), workers[i].pieces.end());
    }
    std::sort(all.begin(), all.end());
    // After sorting by address, pieces are disjoint exactly when each one ends at or before the
    // start of the next.
    for (size_t i = 1; i < all.size(); ++i)
        ASSERT_LE(all[i - 1].first + (uintptr_t)all[i - 1].second, all[i].first);
    EXPECT_EQ(mpTerminate(), 0);
}

} // namespace
