// The wildcard matcher against the C library's fnmatch (case folded, no
// escapes) on ordinary file names, and on a pattern whose naive backtracking
// is exponential.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fnmatch.h>
#include <string>
#include <vector>

#include "ut/utparse.h"

namespace {

// The mix covers lower and upper case extensions such as ".log" and ".LOG", digits, and names that
// no pattern matches.
const std::vector<std::string> kNames = {
    "dsmerror.log",          "dsmsched.log",  "backint_20240511_0300.log",
    "initQAS.utl",           "SAPDATA1.dbf",  "control01.ctl",
    "redo_g1_m1.log",        "alert_QAS.LOG", "qbx_trace_0001.out",
    "restore_1715400000.txt"};
const std::vector<std::string> kPatterns = {"*.log", "backint_????????_????.log", "*QAS*", "*.dbf",
                                            "redo_g?_m?.*"};

// Each iteration matches all five patterns against all ten names, which makes 50 calls.
void BM_UtWildcardMatch(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& p : kPatterns)
            for (const std::string& n : kNames)
                benchmark::DoNotOptimize(
                    utWildcardMatch(n.data(), n.size(), p.data(), p.size(), '*', '?', 1));
    // Items are counted per match (iterations × 5 × 10), so the rate compares directly with
    // BM_Fnmatch.
    state.SetItemsProcessed(state.iterations() * kPatterns.size() * kNames.size());
}
BENCHMARK(BM_UtWildcardMatch);

void BM_Fnmatch(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& p : kPatterns)
            for (const std::string& n : kNames)
                benchmark::DoNotOptimize(
                    fnmatch(p.c_str(), n.c_str(), FNM_CASEFOLD | FNM_NOESCAPE));
    state.SetItemsProcessed(state.iterations() * kPatterns.size() * kNames.size());
}
BENCHMARK(BM_Fnmatch);

void BM_UtWildcardMatchManyStars(benchmark::State& state) {
    std::string pattern;
    // The loop builds "*a" twenty times, then "b": a pattern of 41 characters.
    for (int i = 0; i < 20; ++i)
        pattern += "*a";
    pattern += "b";
    // The name holds no 'b', so every attempt fails only at the end. A matcher that backtracks
    // must then try the ways of spreading 60 a's over 20 stars.
    const std::string name(60, 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(
            utWildcardMatch(name.data(), name.size(), pattern.data(), pattern.size(), '*', '?', 1));
}
// A single call can take long, so times are shown in microseconds.
BENCHMARK(BM_UtWildcardMatchManyStars)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
