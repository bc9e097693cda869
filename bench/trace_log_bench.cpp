// Trace lines and log records against plain stdio: a 100-byte trace line to a
// plain and to a wrapping trace file, next to fprintf and fflush of the same
// line; and 100-byte records appended to a plain log and to wrapping logs of
// 64 KB and of 256 MB, through the error-log writer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "nls/amsglog.h"
#include "nls/amsgrtrv.h"
#include "ut/logutils.h"
#include "ut/trace.h"

namespace {

const std::string kLine = std::string(99, 't') + "\n";

// A private directory for the run's files, removed at the end (each
// benchmark removes its own file).
struct Scratch {
    std::string dir;
    Scratch() {
        const char* base = getenv("TMPDIR");
        dir = std::string(base && *base ? base : "/tmp") + "/dorvan-bench-XXXXXX";
        if (!mkdtemp(&dir[0]))
            abort();
    }
    ~Scratch() { rmdir(dir.c_str()); }
};

std::string scratch(const char* name) {
    static Scratch run;
    return run.dir + "/" + name;
}

void BM_FprintfFflush(benchmark::State& state) {
    std::string path = scratch("stdio.trc");
    FILE* file = fopen(path.c_str(), "w");
    for (auto _ : state) {
        fprintf(file, "%s", kLine.c_str());
        fflush(file);
    }
    fclose(file);
    unlink(path.c_str());
}
BENCHMARK(BM_FprintfFflush);

// Arguments: maximum size in MB (0: plain file), 1 for TIMESTAMP and PREFIX.
void BM_TracePrintf(benchmark::State& state) {
    std::string path = scratch("trace.trc");
    unlink(path.c_str());
    trInit(0, pthread_self(), nullptr);
    trSetFlags("GENERAL", 1);
    TR_TIMESTAMP = state.range(1) ? 1 : 0;
    TR_PREFIX = state.range(1) ? 1 : 0;
    if (state.range(0))
        trSetMaxSize((unsigned)state.range(0));
    if (trOpenFile(path.c_str(), 0) != 0)
        state.SkipWithError("no trace file");
    for (auto _ : state)
        trPrintf("../ut/bench", 1, "%s", kLine.c_str());
    trReset(1);
    trTerminate();
    unlink(path.c_str());
}
BENCHMARK(BM_TracePrintf)->Args({0, 0})->Args({0, 1})->Args({16, 0})->Args({16, 1});

void openRepository() {
    static bool opened = false;
    if (!opened) {
        setenv("LANG", "C", 1);
        opened = nlInitRepository("qbxzev.cat", DORVAN_BENCH_CATALOG_DIR) == 0;
    }
}

// A wrapping log that already holds maximum bytes (a sparse file), with its
// next record due in the middle.
void prepareFullLog(const std::string& path, uint32_t maximum) {
    utLogFile log;
    memset(&log, 0, sizeof log);
    utLogSetup(&log, maximum, nullptr, UT_LOG_RETAIN_FOREVER, 0, 0, 0);
    FILE* file = utLogOpen(&log, path.c_str());
    if (!file)
        abort();
    char header[32];
    int n = snprintf(header, sizeof header, "LOGHEADERREC %-12lu", (unsigned long)maximum / 2);
    if (pwrite(fileno(file), header, (size_t)n, 0) != n || ftruncate(fileno(file), maximum) != 0)
        abort();
    utLogClose(&log);
}

// Argument: the log's maximum in KB, 0 for a plain log.
void BM_ErrorLogRecord(benchmark::State& state) {
    openRepository();
    std::string path = scratch("error.log");
    unlink(path.c_str());
    uint32_t maximum = (uint32_t)state.range(0) * 1024;
    if (maximum >= 1024 * 1024)
        prepareFullLog(path, maximum);
    utLogSetup(&utErrorLog, maximum, nullptr, UT_LOG_RETAIN_FOREVER, 0, 0, 0);
    if (!utLogOpen(&utErrorLog, path.c_str()))
        state.SkipWithError("no log");
    // With its date and time the record is 100 bytes.
    const std::string text(100 - 21, 'r');
    for (auto _ : state)
        nlWriteErrorLog(text.c_str());
    utLogClose(&utErrorLog);
    utLogClear(&utErrorLog);
    unlink(path.c_str());
}
BENCHMARK(BM_ErrorLogRecord)->Arg(0)->Arg(64)->Arg(256 * 1024);

} // namespace

BENCHMARK_MAIN();
