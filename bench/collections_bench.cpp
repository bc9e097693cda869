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

// Builds count paths that cycle through sapdata0 to sapdata6 and stay unique through the index;
// for example, i = 9 gives "/oracle/QAS/sapdata2/data9.dbf". Because no key repeats, a map filled
// from them holds exactly count entries.
std::vector<NEB_CString> paths(long count) {
    std::vector<NEB_CString> out;
    for (long i = 0; i < count; ++i)
        out.emplace_back(
            ("/oracle/QAS/sapdata" + std::to_string(i % 7) + "/data" + std::to_string(i) + ".dbf")
                .c_str());
    return out;
}

// Makes std::unordered_map hash with NEB_CString's own hash(), so both maps spread the same keys
// by the same function.
struct Hash {
    std::size_t operator()(const NEB_CString& key) const { return key.hash(); }
};
typedef std::unordered_map<NEB_CString, unsigned int, Hash> StdMap;
typedef NEB_HashSet<NEB_CString, unsigned int> Map;

// The same steps on both sides.
void append(NEB_List<NEB_CString>& list, const NEB_CString& item) {
    // The overloads give every benchmark template one spelling for each step. Unqualified calls
    // such as append(container, item) pick the NEB or the standard version from the container's
    // type, so a template body runs the same steps on both sides.
    list.add(item);
}
void append(std::list<NEB_CString>& list, const NEB_CString& item) {
    list.push_back(item);
}
void append(NEB_Vector<NEB_CString>& vector, const NEB_CString& item) {
    vector.add(item);
}
void append(std::vector<NEB_CString>& vector, const NEB_CString& item) {
    vector.push_back(item);
}
const NEB_CString& at(const NEB_Vector<NEB_CString>& vector, long i) {
    return vector.get(i);
}
const NEB_CString& at(const std::vector<NEB_CString>& vector, long i) {
    return vector[static_cast<std::size_t>(i)];
}
// Returns 1 or 0 as unsigned so BM_Lookup can add up hits. Every key is stored first, so the total
// equals the key count.
unsigned int contains(const Map& map, const NEB_CString& key) {
    return map.containsKey(key);
}
unsigned int contains(const StdMap& map, const NEB_CString& key) {
    return map.count(key) != 0;
}
unsigned int lookup(const Map& map, const NEB_CString& key) {
    // Starts at 0 so that a key get does not find yields 0, the same result as the std side's
    // end() case; get's own return value is ignored.
    unsigned int value = 0;
    map.get(key, value);
    return value;
}
unsigned int lookup(const StdMap& map, const NEB_CString& key) {
    auto found = map.find(key);
    return found != map.end() ? found->second : 0;
}
void store(Map& map, const NEB_CString& key, unsigned int value) {
    map.put(key, value);
}
void store(StdMap& map, const NEB_CString& key, unsigned int value) {
    // insert_or_assign overwrites the value of a key already present, which BM_Put needs on the
    // std side, because all its keys are already in the map.
    map.insert_or_assign(key, value);
}
// Turns size() into one type for both families, so DoNotOptimize sees a value that depends on the
// whole fill.
template <class C> long sizeOf(const C& container) {
    return static_cast<long>(container.size());
}

template <class C> void fill(C& container, long count) {
    // Calls paths afresh on each call, so callers use fill only outside the timed loop.
    for (const auto& item : paths(count))
        append(container, item);
}

// --- lists and vectors
template <class C> void BM_Append(benchmark::State& state) {
    // The items are built before the loop so string building is not timed. Each iteration makes a
    // new container, so construction and destruction are timed along with the appends.
    const auto items = paths(state.range(0));
    for (auto _ : state) {
        C container;
        for (const auto& item : items)
            append(container, item);
        benchmark::DoNotOptimize(sizeOf(container));
    }
}

// The pool keeps the nodes of a cleared list for the refill.
template <class C> void BM_ClearRefill(benchmark::State& state) {
    const auto items = paths(state.range(0));
    // The container lives across iterations, so every clear after the first empties the full set
    // from the previous refill.
    C container;
    for (auto _ : state) {
        container.clear();
        for (const auto& item : items)
            append(container, item);
        benchmark::DoNotOptimize(sizeOf(container));
    }
}

void BM_ListWalk_Neb(benchmark::State& state) {
    NEB_List<NEB_CString> list;
    fill(list, state.range(0));
    for (auto _ : state) {
        std::size_t total = 0;
        // Walks through next() and valueRef(), summing lengths so the walk cannot be dropped.
        NEB_UnsafeCollectionIterator<NEB_CString> it(list, true);
        while (it.next())
            total += it.valueRef().length();
        benchmark::DoNotOptimize(total);
    }
}
void BM_ListWalk_Std(benchmark::State& state) {
    std::list<NEB_CString> list;
    fill(list, state.range(0));
    for (auto _ : state) {
        std::size_t total = 0;
        for (const auto& item : list)
            total += item.length();
        benchmark::DoNotOptimize(total);
    }
}

template <class C> void BM_Get(benchmark::State& state) {
    C vector;
    fill(vector, state.range(0));
    // The size is read once, so the loop bound is a constant and each step costs only at().
    const long size = sizeOf(vector);
    for (auto _ : state) {
        std::size_t total = 0;
        for (long i = 0; i < size; ++i)
            total += at(vector, i).length();
        benchmark::DoNotOptimize(total);
    }
}

// --- maps: every key looked up (or stored) once per iteration
template <class M> void storeAll(M& map, const std::vector<NEB_CString>& keys, unsigned int value) {
    for (const auto& key : keys)
        store(map, key, value);
}

// Asks for every key once per iteration: containsKey or get.
template <class M, unsigned int (*Ask)(const M&, const NEB_CString&)>
void BM_Lookup(benchmark::State& state) {
    // Every asked key was stored, so each call is a hit; misses are not measured.
    const auto keys = paths(state.range(0));
    M map;
    storeAll(map, keys, 1);
    for (auto _ : state) {
        unsigned int total = 0;
        for (const auto& key : keys)
            total += Ask(map, key);
        benchmark::DoNotOptimize(total);
    }
}

// Replacing the value of every key present.
template <class M> void BM_Put(benchmark::State& state) {
    const auto keys = paths(state.range(0));
    M map;
    storeAll(map, keys, 1);
    // The value rises each iteration, so every pass writes a new value into each existing key
    // while the size stays at range(0).
    unsigned int value = 0;
    for (auto _ : state) {
        storeAll(map, keys, ++value);
        benchmark::DoNotOptimize(map.size());
    }
}

// Filling a new map.
template <class M> void BM_Fill(benchmark::State& state) {
    const auto keys = paths(state.range(0));
    for (auto _ : state) {
        M map;
        storeAll(map, keys, 1);
        benchmark::DoNotOptimize(map.size());
    }
}

// --- sorting paths, descending as directory-tree removal does
void BM_SortPaths(benchmark::State& state) {
    for (auto _ : state) {
        // Building the list and the sorter is untimed. Each iteration builds a fresh, unsorted
        // list, because sorting an already sorted list again would measure a different input.
        state.PauseTiming();
        NEB_List<NEB_CString> list;
        fill(list, state.range(0));
        NEB_SortableCollection<NEB_CString> sorter(&list, 1);
        state.ResumeTiming();
        sorter.sort();
        benchmark::DoNotOptimize(list.size());
    }
}

} // namespace

// Single-name aliases for the template arguments passed to the registration macros.
typedef NEB_List<NEB_CString> NebList;
typedef std::list<NEB_CString> StdList;
typedef NEB_Vector<NEB_CString> NebVector;
typedef std::vector<NEB_CString> StdVector;
BENCHMARK_TEMPLATE(BM_Append, NebList)->Arg(1000);
BENCHMARK_TEMPLATE(BM_Append, StdList)->Arg(1000);
BENCHMARK_TEMPLATE(BM_ClearRefill, NebList)->Arg(1000);
BENCHMARK_TEMPLATE(BM_ClearRefill, StdList)->Arg(1000);
BENCHMARK(BM_ListWalk_Neb)->Arg(1000);
BENCHMARK(BM_ListWalk_Std)->Arg(1000);
BENCHMARK_TEMPLATE(BM_Append, NebVector)->Arg(1000);
BENCHMARK_TEMPLATE(BM_Append, StdVector)->Arg(1000);
BENCHMARK_TEMPLATE(BM_Get, NebVector)->Arg(1000);
BENCHMARK_TEMPLATE(BM_Get, StdVector)->Arg(1000);
// The second template argument picks the contains or lookup overload whose first parameter matches
// the map type.
BENCHMARK_TEMPLATE(BM_Lookup, Map, contains)->Arg(47)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_Lookup, StdMap, contains)->Arg(47)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_Lookup, Map, lookup)->Arg(47)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_Lookup, StdMap, lookup)->Arg(47)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_Put, Map)->Arg(47)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_Put, StdMap)->Arg(47)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_Fill, Map)->Arg(47);
BENCHMARK_TEMPLATE(BM_Fill, StdMap)->Arg(47);
BENCHMARK(BM_SortPaths)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
