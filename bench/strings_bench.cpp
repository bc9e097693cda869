// The byte and wide strings against std::string on the same data: copying
// (one atomic increment against a deep copy), appending, searching and
// hashing, so the cost of the copy-on-write blocks is known.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "neb-cstring.h"
#include "neb-wstring.h"

namespace {

// Repeats "backup-<i>/" and cuts the result to the exact length; for example, 16 gives
// "backup-0/backup-".
std::string text(std::size_t length) {
    std::string s;
    for (std::size_t i = 0; s.size() < length; ++i) {
        s += "backup-" + std::to_string(i) + "/";
    }
    s.resize(length);
    return s;
}

void BM_CopyCString(benchmark::State& state) {
    const std::string data = text(static_cast<std::size_t>(state.range(0)));
    // The source string is built once; only the copy and its destruction run per iteration.
    const NEB_CString s(data.c_str());
    for (auto _ : state) {
        NEB_CString copy(s);
        benchmark::DoNotOptimize(copy);
    }
}

void BM_CopyStdString(benchmark::State& state) {
    const std::string s = text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string copy(s);
        benchmark::DoNotOptimize(copy);
    }
}

void BM_CopyAndWriteCString(benchmark::State& state) {
    const std::string data = text(static_cast<std::size_t>(state.range(0)));
    const NEB_CString s(data.c_str());
    for (auto _ : state) {
        NEB_CString copy(s);
        // The copy is still shared at this point, so the write to index 0 is what separates it.
        copy[0] = 'x'; // the private copy that a write costs
        benchmark::DoNotOptimize(copy);
    }
}

void BM_AppendCString(benchmark::State& state) {
    const auto count = state.range(0);
    for (auto _ : state) {
        // A new string each iteration. Each step appends 13 bytes plus a newline, so 1,000 steps
        // give 14,000 bytes.
        NEB_CString s;
        for (int64_t i = 0; i < count; ++i) {
            s.append("line of text;");
            s.append('\n');
        }
        benchmark::DoNotOptimize(s);
    }
}

void BM_AppendStdString(benchmark::State& state) {
    const auto count = state.range(0);
    for (auto _ : state) {
        std::string s;
        for (int64_t i = 0; i < count; ++i) {
            s.append("line of text;");
            s.push_back('\n');
        }
        benchmark::DoNotOptimize(s);
    }
}

void BM_AppendWString(benchmark::State& state) {
    const auto count = state.range(0);
    for (auto _ : state) {
        NEB_WString s;
        for (int64_t i = 0; i < count; ++i) {
            // The same text as wide characters, so the three append benchmarks differ only in
            // string type.
            s.append(L"line of text;");
            s.append(L'\n');
        }
        benchmark::DoNotOptimize(s);
    }
}

void BM_SearchCString(benchmark::State& state) {
    // The text holds only "backup-" and digits, so the needle is found only at the very end and
    // each search scans the whole text.
    const std::string data = text(static_cast<std::size_t>(state.range(0))) + "needle-17";
    const NEB_CString s(data.c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.indexOf("needle-17"));
    }
}

void BM_SearchIgnoreCaseCString(benchmark::State& state) {
    const std::string data = text(static_cast<std::size_t>(state.range(0))) + "needle-17";
    const NEB_CString s(data.c_str());
    for (auto _ : state) {
        // An uppercase needle against lowercase text, starting at index 0 with the third argument
        // set to true.
        benchmark::DoNotOptimize(s.indexOf("NEEDLE-17", 0, true));
    }
}

void BM_SearchStdString(benchmark::State& state) {
    const std::string s = text(static_cast<std::size_t>(state.range(0))) + "needle-17";
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.find("needle-17"));
    }
}

void BM_HashCString(benchmark::State& state) {
    const std::string data = text(static_cast<std::size_t>(state.range(0)));
    const NEB_CString s(data.c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.hash());
    }
}

void BM_HashWString(benchmark::State& state) {
    const std::string data = text(static_cast<std::size_t>(state.range(0)));
    // Built from the same byte text, so the wide and byte hashes run over the same characters.
    const NEB_WString s(data.c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.hash());
    }
}

void BM_HashStdString(benchmark::State& state) {
    const std::string s = text(static_cast<std::size_t>(state.range(0)));
    // The standard library's hash serves as the baseline for the other two.
    std::hash<std::string> hasher;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hasher(s));
    }
}

} // namespace

// 16, 256 and 4,096 bytes set the copy cost, small to large, against the fixed cost of sharing.
BENCHMARK(BM_CopyCString)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_CopyStdString)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_CopyAndWriteCString)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_AppendCString)->Arg(10)->Arg(1000);
BENCHMARK(BM_AppendStdString)->Arg(10)->Arg(1000);
BENCHMARK(BM_AppendWString)->Arg(10)->Arg(1000);
BENCHMARK(BM_SearchCString)->Arg(256)->Arg(4096);
BENCHMARK(BM_SearchIgnoreCaseCString)->Arg(256)->Arg(4096);
BENCHMARK(BM_SearchStdString)->Arg(256)->Arg(4096);
BENCHMARK(BM_HashCString)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_HashWString)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_HashStdString)->Arg(16)->Arg(256)->Arg(4096);

BENCHMARK_MAIN();
