// The collections and the hash map against the standard containers, with the
// same element type on both sides (NEB_CString, hashed by its own hash): what
// the node pools, the iterator handles and the fixed buckets cost or save.
#include <benchmark/benchmark.h>

#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "neb-cstring.h"
#include "neb-hashset.h"
#include "neb-listbase.h"
#include "neb-sortablecollection.h"
#include "neb-vectorbase.h"

namespace {

std::vector<NEB_CString> paths(long count) {
    std::vector<NEB_CString> out;
    for (long i = 0; i < count; ++i)
        out.emplace_back(
            ("/oracle/QAS/sapdata" + std::to_string(i % 7) + "/data" + std::to_string(i) + ".dbf")
                .c_str());
    return out;
}

struct Hash {
    std::size_t operator()(const NEB_CString& key) const { return key.hash(); }
};
typedef std::unordered_map<NEB_CString, unsigned int, Hash> StdMap;
typedef NEB_HashSet<NEB_CString, unsigned int> Map;

// --- lists
void BM_ListAppend_Neb(benchmark::State& state) {
    const auto items = paths(state.range(0));
    for (auto _ : state) {
        NEB_List<NEB_CString> list;
        for (const auto& item : items)
            list.add(item);
        benchmark::DoNotOptimize(list.size());
    }
}
void BM_ListAppend_Std(benchmark::State& state) {
    const auto items = paths(state.range(0));
    for (auto _ : state) {
        std::list<NEB_CString> list;
        for (const auto& item : items)
            list.push_back(item);
        benchmark::DoNotOptimize(list.size());
    }
}

// The pool keeps the nodes of a cleared list for the refill.
void BM_ListClearRefill_Neb(benchmark::State& state) {
    const auto items = paths(state.range(0));
    NEB_List<NEB_CString> list;
    for (auto _ : state) {
        list.clear();
        for (const auto& item : items)
            list.add(item);
        benchmark::DoNotOptimize(list.size());
    }
}
void BM_ListClearRefill_Std(benchmark::State& state) {
    const auto items = paths(state.range(0));
    std::list<NEB_CString> list;
    for (auto _ : state) {
        list.clear();
        for (const auto& item : items)
            list.push_back(item);
        benchmark::DoNotOptimize(list.size());
    }
}

void BM_ListWalk_Neb(benchmark::State& state) {
    NEB_List<NEB_CString> list;
    for (const auto& item : paths(state.range(0)))
        list.add(item);
    for (auto _ : state) {
        std::size_t total = 0;
        NEB_UnsafeCollectionIterator<NEB_CString> it(list, true);
        while (it.next())
            total += it.valueRef().length();
        benchmark::DoNotOptimize(total);
    }
}
void BM_ListWalk_Std(benchmark::State& state) {
    std::list<NEB_CString> list;
    for (const auto& item : paths(state.range(0)))
        list.push_back(item);
    for (auto _ : state) {
        std::size_t total = 0;
        for (const auto& item : list)
            total += item.length();
        benchmark::DoNotOptimize(total);
    }
}

// --- vectors
void BM_VectorAdd_Neb(benchmark::State& state) {
    const auto items = paths(state.range(0));
    for (auto _ : state) {
        NEB_Vector<NEB_CString> vector;
        for (const auto& item : items)
            vector.add(item);
        benchmark::DoNotOptimize(vector.size());
    }
}
void BM_VectorAdd_Std(benchmark::State& state) {
    const auto items = paths(state.range(0));
    for (auto _ : state) {
        std::vector<NEB_CString> vector;
        for (const auto& item : items)
            vector.push_back(item);
        benchmark::DoNotOptimize(vector.size());
    }
}

void BM_VectorGet_Neb(benchmark::State& state) {
    NEB_Vector<NEB_CString> vector;
    for (const auto& item : paths(state.range(0)))
        vector.add(item);
    const long size = vector.size();
    for (auto _ : state) {
        std::size_t total = 0;
        for (long i = 0; i < size; ++i)
            total += vector.get(i).length();
        benchmark::DoNotOptimize(total);
    }
}
void BM_VectorGet_Std(benchmark::State& state) {
    std::vector<NEB_CString> vector;
    for (const auto& item : paths(state.range(0)))
        vector.push_back(item);
    const long size = static_cast<long>(vector.size());
    for (auto _ : state) {
        std::size_t total = 0;
        for (long i = 0; i < size; ++i)
            total += vector[static_cast<std::size_t>(i)].length();
        benchmark::DoNotOptimize(total);
    }
}

// --- maps: every key looked up (or stored) once per iteration
void BM_MapContainsKey_Neb(benchmark::State& state) {
    const auto keys = paths(state.range(0));
    Map map;
    for (const auto& key : keys)
        map.put(key, 1);
    for (auto _ : state) {
        long found = 0;
        for (const auto& key : keys)
            found += map.containsKey(key);
        benchmark::DoNotOptimize(found);
    }
}
void BM_MapContainsKey_Std(benchmark::State& state) {
    const auto keys = paths(state.range(0));
    StdMap map;
    for (const auto& key : keys)
        map[key] = 1;
    for (auto _ : state) {
        long found = 0;
        for (const auto& key : keys)
            found += map.count(key);
        benchmark::DoNotOptimize(found);
    }
}

void BM_MapGet_Neb(benchmark::State& state) {
    const auto keys = paths(state.range(0));
    Map map;
    for (const auto& key : keys)
        map.put(key, 1);
    for (auto _ : state) {
        unsigned int total = 0, value = 0;
        for (const auto& key : keys)
            if (map.get(key, value))
                total += value;
        benchmark::DoNotOptimize(total);
    }
}
void BM_MapGet_Std(benchmark::State& state) {
    const auto keys = paths(state.range(0));
    StdMap map;
    for (const auto& key : keys)
        map[key] = 1;
    for (auto _ : state) {
        unsigned int total = 0;
        for (const auto& key : keys) {
            auto found = map.find(key);
            if (found != map.end())
                total += found->second;
        }
        benchmark::DoNotOptimize(total);
    }
}

// Replacing the value of every key present.
void BM_MapPut_Neb(benchmark::State& state) {
    const auto keys = paths(state.range(0));
    Map map;
    for (const auto& key : keys)
        map.put(key, 1);
    unsigned int value = 0;
    for (auto _ : state) {
        ++value;
        for (const auto& key : keys)
            map.put(key, value);
        benchmark::DoNotOptimize(map.size());
    }
}
void BM_MapPut_Std(benchmark::State& state) {
    const auto keys = paths(state.range(0));
    StdMap map;
    for (const auto& key : keys)
        map[key] = 1;
    unsigned int value = 0;
    for (auto _ : state) {
        ++value;
        for (const auto& key : keys)
            map.insert_or_assign(key, value);
        benchmark::DoNotOptimize(map.size());
    }
}

// Filling a new map.
void BM_MapFill_Neb(benchmark::State& state) {
    const auto keys = paths(state.range(0));
    for (auto _ : state) {
        Map map;
        for (const auto& key : keys)
            map.put(key, 1);
        benchmark::DoNotOptimize(map.size());
    }
}
void BM_MapFill_Std(benchmark::State& state) {
    const auto keys = paths(state.range(0));
    for (auto _ : state) {
        StdMap map;
        for (const auto& key : keys)
            map.insert_or_assign(key, 1u);
        benchmark::DoNotOptimize(map.size());
    }
}

// --- sorting paths, descending as directory-tree removal does
void BM_SortPaths(benchmark::State& state) {
    const auto items = paths(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        NEB_List<NEB_CString> list;
        for (const auto& item : items)
            list.add(item);
        NEB_SortableCollection<NEB_CString> sorter(&list, 1);
        state.ResumeTiming();
        sorter.sort();
        benchmark::DoNotOptimize(list.size());
    }
}

} // namespace

BENCHMARK(BM_ListAppend_Neb)->Arg(1000);
BENCHMARK(BM_ListAppend_Std)->Arg(1000);
BENCHMARK(BM_ListClearRefill_Neb)->Arg(1000);
BENCHMARK(BM_ListClearRefill_Std)->Arg(1000);
BENCHMARK(BM_ListWalk_Neb)->Arg(1000);
BENCHMARK(BM_ListWalk_Std)->Arg(1000);
BENCHMARK(BM_VectorAdd_Neb)->Arg(1000);
BENCHMARK(BM_VectorAdd_Std)->Arg(1000);
BENCHMARK(BM_VectorGet_Neb)->Arg(1000);
BENCHMARK(BM_VectorGet_Std)->Arg(1000);
BENCHMARK(BM_MapContainsKey_Neb)->Arg(47)->Arg(1000)->Arg(10000);
BENCHMARK(BM_MapContainsKey_Std)->Arg(47)->Arg(1000)->Arg(10000);
BENCHMARK(BM_MapGet_Neb)->Arg(47)->Arg(1000)->Arg(10000);
BENCHMARK(BM_MapGet_Std)->Arg(47)->Arg(1000)->Arg(10000);
BENCHMARK(BM_MapPut_Neb)->Arg(47)->Arg(1000)->Arg(10000);
BENCHMARK(BM_MapPut_Std)->Arg(47)->Arg(1000)->Arg(10000);
BENCHMARK(BM_MapFill_Neb)->Arg(47);
BENCHMARK(BM_MapFill_Std)->Arg(47);
BENCHMARK(BM_SortPaths)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
