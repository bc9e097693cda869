// The method-table list's natural merge sort against std::list::sort on a
// million nodes with random values.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <list>
#include <random>
#include <vector>

#include "ut/linklist.h"

namespace {

// One million values, each stored directly as a node's data pointer.
const int kNodes = 1000000;

std::vector<uintptr_t> randomValues() {
    // The fixed seed 5 gives both benchmarks the same sequence in every run.
    std::mt19937 random(5);
    std::vector<uintptr_t> values(kNodes);
    for (uintptr_t& v : values)
        v = random();
    return values;
}

int byValue(const llNode* a, const llNode* b, void*) {
    // Reads the integers back out of the data pointers and returns -1, 0 or 1; the context
    // argument goes unused.
    uintptr_t x = reinterpret_cast<uintptr_t>(a->data), y = reinterpret_cast<uintptr_t>(b->data);
    return x < y ? -1 : x > y ? 1 : 0;
}

void BM_LinkedListSort(benchmark::State& state) {
    const std::vector<uintptr_t> values = randomValues();
    for (auto _ : state) {
        // Filling and destroying the list are paused, so only the sort is timed on both sides.
        state.PauseTiming();
        LinkedList* list = llCreateList(nullptr, 0);
        for (uintptr_t v : values)
            list->addTail(list, reinterpret_cast<void*>(v));
        state.ResumeTiming();
        list->sort(list, byValue, nullptr);
        state.PauseTiming();
        llDestroyList(list);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LinkedListSort)->Unit(benchmark::kMillisecond);

void BM_StdListSort(benchmark::State& state) {
    const std::vector<uintptr_t> values = randomValues();
    for (auto _ : state) {
        state.PauseTiming();
        // The same values in the same order as the linked list gets.
        std::list<uintptr_t> list(values.begin(), values.end());
        state.ResumeTiming();
        list.sort();
        state.PauseTiming();
        list.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StdListSort)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
