// Reading BACKINT listings and writing restore requests, on generated data.
//
// Targets: a BID listing of 100,000 lines (in BID order, and shuffled) and a file listing of
// 1,000,000 lines (names of about 80 bytes) cost at most 3 times a plain line-by-line read of the
// same file in the same run (counter "ratio"); the duplicate tests grow linearly (time per line
// about equal across sizes); a listing of 1,000,000 files takes at most 100 bytes per file beyond
// the names' own bytes (counter "bytes_per_file", from mallinfo2); the restore request for 100,000
// marked files is written well under a second.
//
// Memory is the heap's count (mallinfo2: bytes in use, mapped chunks included)
// plus the large storage blocks that the lists map outside the heap.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "browser/bidlist.h"
#include "browser/rnv_int.h"

namespace {

const char* const BID = "QASBKPA0MITVFG1S";

std::string bid36(long n) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text(9, '0');
    for (int i = 8; i >= 0 && n; --i, n /= 36)
        text[static_cast<size_t>(i)] = digits[n % 36];
    return "QASBKPA" + text;
}

// The generated listing files, made once per run and removed at exit.
struct Listings {
    std::map<long, std::string> bidFiles, fileFiles; // key: lines, negative when shuffled
    ~Listings() {
        for (auto& f : bidFiles)
            unlink(f.second.c_str());
        for (auto& f : fileFiles)
            unlink(f.second.c_str());
    }
    static std::string tempName() {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/lists-bench.XXXXXX";
        int fd = mkstemp(pattern.data());
        close(fd);
        return pattern;
    }
    // BID lines in BID order, or shuffled (the duplicate test's table then
    // answers for every line).
    const std::string& bids(long lines, bool shuffled = false) {
        auto& path = bidFiles[shuffled ? -lines : lines];
        if (path.empty()) {
            path = tempName();
            FILE* f = std::fopen(path.c_str(), "w");
            for (long i = 0; i < lines; ++i) {
                long n = shuffled ? (i * 7919) % lines : i; // 7919 is prime: a permutation
                std::fprintf(f, "#BACKUP %s %ld level%ld\n",
                             bid36(1765000000000L + n * 1000).c_str(), n, n % 3);
            }
            std::fclose(f);
        }
        return path;
    }
    const std::string& files(long lines) {
        auto& path = fileFiles[lines];
        if (path.empty()) {
            path = tempName();
            FILE* f = std::fopen(path.c_str(), "w");
            for (long i = 0; i < lines; ++i) {
                // an 80-byte name
                std::fprintf(f,
                             "#BACKUP %s /oracle/QAS/sapdata%ld/tablespace_%08ld/primary data file "
                             "number %08ld.dbf",
                             BID, i % 10, i, i);
                if (i % 2)
                    std::fprintf(f, "\t2026-06-30\n");
                else
                    std::fprintf(f, " 2026-07-01 23:59:59\n");
            }
            std::fclose(f);
        }
        return path;
    }
};

Listings listings;

double plainRead(const std::string& path) {
    auto start = std::chrono::steady_clock::now();
    FILE* f = std::fopen(path.c_str(), "r");
    char* line = nullptr;
    size_t capacity = 0;
    long count = 0;
    while (getline(&line, &capacity, f) != -1)
        ++count;
    std::free(line);
    std::fclose(f);
    benchmark::DoNotOptimize(count);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReadBIDListing(benchmark::State& state) {
    const std::string& path = listings.bids(state.range(0), state.range(1) != 0);
    double plain = 0, parse = 0;
    for (auto _ : state) {
        plain += plainRead(path);
        auto start = std::chrono::steady_clock::now();
        FILE* f = std::fopen(path.c_str(), "r");
        BIDNode* list = nullptr;
        readBIDListing(f, &list);
        std::fclose(f);
        parse += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (countBIDs(list) != state.range(0))
            state.SkipWithError("wrong count");
        freeBIDList(list);
    }
    state.counters["ratio"] = parse / plain;
    state.counters["ns_per_line"] =
        parse * 1e9 / (static_cast<double>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReadBIDListing)
    ->ArgNames({"lines", "shuffled"})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReadFileListing(benchmark::State& state) {
    const std::string& path = listings.files(state.range(0));
    double plain = 0, parse = 0, perFile = 0;
    for (auto _ : state) {
        plain += plainRead(path);
        BIDNode* bid = newBIDNode(BID);
        size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
        auto start = std::chrono::steady_clock::now();
        FILE* f = std::fopen(path.c_str(), "r");
        readFileListing(f, bid);
        std::fclose(f);
        parse += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        size_t after = mallinfo2().uordblks + mallinfo2().hblkhd + mappedFileStorage(bid);
        size_t names = 0;
        for (FileNode* file = bid->files; file; file = file->next)
            names += std::strlen(file->name);
        if (countFiles(bid) != state.range(0))
            state.SkipWithError("wrong count");
        perFile = (static_cast<double>(after - before) - static_cast<double>(names)) /
                  static_cast<double>(state.range(0));
        freeBIDList(bid);
    }
    state.counters["ratio"] = parse / plain;
    state.counters["bytes_per_file"] = perFile;
    state.counters["ns_per_line"] =
        parse * 1e9 / (static_cast<double>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReadFileListing)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Marked files under several BIDs, a tenth of the names repeated under a later
// BID: the restore's duplicate-name test sees every kind of line.
BIDNode* markedLists(long files) {
    BIDNode* head = nullptr;
    BIDNode** link = &head;
    long perBID = files / 10;
    for (int b = 0; b < 10; ++b) {
        BIDNode* bid = newBIDNode(bid36(1765000000000L + b * 1000).c_str());
        *link = bid;
        link = &bid->next;
        for (long i = 0; i < perBID; ++i) {
            long n = (b > 0 && i % 10 == 0) ? i : b * perBID + i;
            char name[128];
            int length = std::snprintf(name, sizeof name,
                                       "/oracle/QAS/sapdata%d/tablespace_%08ld/data file %08ld.dbf",
                                       b, n, n);
            appendFile(bid,
                       newFileNode(name, static_cast<size_t>(length), "2026-06-30", 10, "", 0));
        }
        markAllFiles(bid);
    }
    return head;
}

// The skip notices of the plain terminal, away while timing.
struct QuietConsole : RestoreConsole {
    void print(const std::string&) override {}
};

void BM_WriteRestoreRequest(benchmark::State& state) {
    BIDNode* list = markedLists(state.range(0));
    FILE* sink = std::fopen("/dev/null", "w");
    QuietConsole console;
    long written = 0;
    for (auto _ : state) {
        NameNode* queued = nullptr;
        long skipped = 0;
        written = writeRestoreRequest(sink, list, " ", &queued, &skipped, console);
        freeNameList(queued);
    }
    std::fclose(sink);
    freeBIDList(list);
    state.counters["lines"] = static_cast<double>(written);
    state.counters["ns_per_file"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteRestoreRequest)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
