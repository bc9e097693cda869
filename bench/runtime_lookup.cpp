// Message lookup through the repository's cache: a hit walks at most ten
// entries and formats; a miss reads the catalog and parses the record.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdlib>

#include "nls/amsgrtrv.h"

namespace {

char* fetch(unsigned number, ...) {
    va_list args;
    va_start(args, number);
    char* text = nlGetMessageCopy(number, args);
    va_end(args);
    return text;
}

void openRepository() {
    static bool opened = false;
    if (!opened) {
        setenv("LANG", "C", 1);
        opened = nlInitRepository("qbxzev.cat", DORVAN_BENCH_CATALOG_DIR) == 0;
    }
}

void BM_CachedLookup(benchmark::State& state) {
    openRepository();
    for (auto _ : state) {
        char* text = fetch(9999, "unit", 12u, "what failed");
        benchmark::DoNotOptimize(text);
        free(text);
    }
}
BENCHMARK(BM_CachedLookup);

void BM_LookupAfterFlush(benchmark::State& state) {
    openRepository();
    nlsRepository* r = nlGetRepository();
    for (auto _ : state) {
        nlFlushCache(r, &r->localRing);
        char* text = fetch(9999, "unit", 12u, "what failed");
        benchmark::DoNotOptimize(text);
        free(text);
    }
}
BENCHMARK(BM_LookupAfterFlush);

} // namespace

BENCHMARK_MAIN();
