// The tagged text writer and reader against the plain C way on the same text:
// 100,000 int records and one string of 10 MB. Writing is set against
// snprintf into a std::string, reading against a memcmp/strtoll loop that
// copies the string out, as the reader does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "neb-cstring.h"
#include "neb-stringserialization.h"

namespace {

const int kRecords = 100000;
// 10 << 20 is 10,485,760 bytes.
const std::size_t kStringBytes = 10 << 20;

int value(int i) {
    // Gives both negative and positive values: i = 0 gives -400,000,000 and i = 99,999 gives
    // 391,892,081, all within int.
    return i * 7919 - 400000000;
}

const NEB_CString& bigString() {
    // Built once on first use from a repeating a to z pattern.
    static const NEB_CString big = [] {
        NEB_CString s(kStringBytes);
        for (std::size_t i = 0; i < kStringBytes; ++i)
            s.append(static_cast<char>('a' + i % 26));
        return s;
    }();
    return big;
}

const std::string& bigStdString() {
    static const std::string big(bigString().data(), bigString().length());
    return big;
}

// BM_ReadMemcmpStrtoll aborts unless this text has the form "\nint=<value>" per record followed by
// "\nstring=<length>,<bytes>", so that benchmark also checks that both sides read the same text.
NEB_CString written() {
    NEB_StringSerialization writer;
    for (int i = 0; i < kRecords; ++i)
        writer.writeInt(value(i));
    writer.writeCString(bigString());
    return writer.getText();
}

void BM_WriteTaggedText(benchmark::State& state) {
    // Builds the big string before timing, so its one-time setup is not counted.
    bigString();
    for (auto _ : state) {
        NEB_CString text = written();
        benchmark::DoNotOptimize(text);
    }
}

void BM_WriteSnprintf(benchmark::State& state) {
    const std::string& big = bigStdString();
    for (auto _ : state) {
        std::string text;
        char record[48];
        for (int i = 0; i < kRecords; ++i) {
            // 48 bytes hold "\nint=" plus any int and the terminator.
            int n = std::snprintf(record, sizeof record, "\nint=%d", value(i));
            text.append(record, static_cast<std::size_t>(n));
        }
        int n = std::snprintf(record, sizeof record, "\nstring=%zu,", big.size());
        text.append(record, static_cast<std::size_t>(n));
        text.append(big);
        benchmark::DoNotOptimize(text);
    }
}

void BM_ReadTaggedText(benchmark::State& state) {
    // The text is written once; each iteration makes a new reader, which starts again at the
    // beginning.
    const NEB_CString text = written();
    for (auto _ : state) {
        NEB_StringSerialization reader(text);
        long long sum = 0;
        for (int i = 0; i < kRecords; ++i)
            sum += reader.readInt();
        NEB_CString big = reader.readCString();
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(big);
    }
}

void BM_ReadMemcmpStrtoll(benchmark::State& state) {
    const NEB_CString written_ = written();
    const std::string text(written_.data(), written_.length());
    for (auto _ : state) {
        const char* p = text.c_str();
        long long sum = 0;
        for (int i = 0; i < kRecords; ++i) {
            if (std::memcmp(p, "\nint=", 5) != 0)
                std::abort();
            char* end = nullptr;
            sum += std::strtoll(p + 5, &end, 10);
            p = end;
        }
        if (std::memcmp(p, "\nstring=", 8) != 0)
            std::abort();
        char* end = nullptr;
        // strtoull leaves end on the comma, so the bytes start at end + 1. They are copied into a
        // new string, as the reader copies them out.
        std::size_t length = std::strtoull(p + 8, &end, 10);
        std::string big(end + 1, length);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(big);
    }
}

} // namespace

BENCHMARK(BM_WriteTaggedText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSnprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTaggedText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMemcmpStrtoll)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
