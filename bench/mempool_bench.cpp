// Memory pools against malloc: carving small pieces (8 to 256 bytes), and
// releasing a million pieces at once against a million free calls. The
// counter bytes_per_piece is what one piece costs in memory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <malloc.h>
#include <random>
#include <vector>

#include "mem/mempool.h"

namespace {

// 65,536 pieces per iteration.
const int kBatch = 1 << 16;
const int kMillion = 1000000;

std::vector<int> sizes(int n) {
    std::mt19937 random(11);
    std::vector<int> out(n);
    for (int& s : out)
        s = 8 + (int)(random() % 249);
    return out;
}

long poolBytes(int pool) {
    long total = 0;
    // Walks the block chain from mpGetBlocks while a block has a successor, adding each such
    // block's header size and its used and free bytes.
    for (mpBlock* b = mpGetBlocks(pool); b && b->next; b = b->next)
        total += (long)sizeof(mpBlock) + b->used + b->free;
    return total;
}

void BM_Malloc(benchmark::State& state) {
    const std::vector<int> size = sizes(kBatch);
    std::vector<void*> pieces(kBatch);
    // heapUsed is taken after the last batch is allocated and before it is freed. Divided by
    // kBatch, it gives the heap growth per piece, malloc's own overhead included.
    size_t heapBefore = mallinfo2().uordblks, heapUsed = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            pieces[i] = malloc((size_t)size[i]);
        // Freeing is paused, so only the mallocs are timed.
        state.PauseTiming();
        heapUsed = mallinfo2().uordblks - heapBefore;
        for (void* p : pieces)
            free(p);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["bytes_per_piece"] = (double)heapUsed / kBatch;
}
BENCHMARK(BM_Malloc);

void BM_MpAlloc(benchmark::State& state) {
    const std::vector<int> size = sizes(kBatch);
    // mpInit comes before any pool is created, and mpTerminate comes after the last mpDestroy.
    mpInit();
    long bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        int pool = kvopCreate(64, "mempool_bench", __LINE__);
        state.ResumeTiming();
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(mpAlloc(pool, size[i]));
        state.PauseTiming();
        bytes = poolBytes(pool);
        mpDestroy(pool, "mempool_bench", __LINE__);
        state.ResumeTiming();
    }
    mpTerminate();
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["bytes_per_piece"] = (double)bytes / kBatch;
}
BENCHMARK(BM_MpAlloc);

void BM_FreeMillionPieces(benchmark::State& state) {
    const std::vector<int> size = sizes(kMillion);
    std::vector<void*> pieces(kMillion);
    for (auto _ : state) {
        state.PauseTiming();
        // The mallocs are untimed here, so only the million free calls count.
        for (int i = 0; i < kMillion; ++i)
            pieces[i] = malloc((size_t)size[i]);
        state.ResumeTiming();
        for (void* p : pieces)
            free(p);
    }
}
BENCHMARK(BM_FreeMillionPieces)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DestroyPoolOfMillionPieces(benchmark::State& state) {
    const std::vector<int> size = sizes(kMillion);
    mpInit();
    for (auto _ : state) {
        state.PauseTiming();
        int pool = kvopCreate(64, "mempool_bench", __LINE__);
        for (int i = 0; i < kMillion; ++i)
            mpAlloc(pool, size[i]);
        state.ResumeTiming();
        // Only this one call, which releases all million pieces, is timed.
        mpDestroy(pool, "mempool_bench", __LINE__);
    }
    mpTerminate();
}
BENCHMARK(BM_DestroyPoolOfMillionPieces)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
