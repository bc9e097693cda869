// Log and trace files reopened from any content: what another run, another
// version or a damaged disk left at their names. The first bytes choose the
// settings, the rest is the file. Opening reconciles the file with the
// settings or refuses it; every record written afterwards stands where the
// header says, with the end marker behind it, and grows the file past
// neither its old size nor its maximum; the log opens again afterwards. A
// reused trace file goes on inside its data area and below its maximum.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/fuzz/fuzz-check.h"
#include "ut/logutils.h"
#include "ut/trace.h"

namespace {

std::string directory;

std::string at(const char* name) {
    return directory + "/" + name;
}

void put(const std::string& path, const uint8_t* data, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(size == 0 || write(fd, data, size) == (ssize_t)size);
    close(fd);
}

std::string content(const std::string& path) {
    std::string text;
    FILE* f = fopen(path.c_str(), "rbe");
    if (!f)
        return text;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    fclose(f);
    return text;
}

int64_t sizeOf(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? (int64_t)status.st_size : -1;
}

void removeAll() {
    for (const char* name : {"fuzz.log", "fuzz.sav", "fuzz.trc"})
        unlink(at(name).c_str());
}

void checkLog(uint8_t settings, const uint8_t* data, size_t size) {
    static const uint32_t maxima[] = {0, 400, 2000, 5000, 20000};
    static const uint32_t retention[] = {10000, 0, 7};
    const uint32_t maxSize = maxima[settings % 5];
    std::string path = at("fuzz.log");
    put(path, data, size);
    char save[] = "fuzz.sav";
    utLogFile log;
    memset(&log, 0, sizeof log);
    utLogClear(&log);
    utLogSetup(&log, maxSize, save, retention[(settings / 5) % 3], 'S', 0, 0);
    if (!utLogOpen(&log, path.c_str())) {
        utLogClose(&log);
        return;
    }
    const int64_t limit = std::max<int64_t>(sizeOf(path), maxSize);
    const std::string end = std::string(utLogEndMarker()) + "\n";
    for (int i = 0; i < 3; ++i) {
        char record[96];
        int n =
            snprintf(record, sizeof record, "2024-01-0%d 10:00:00 fuzzed record %d\n", i + 1, i);
        FUZZ_CHECK(utWriteRecord(&log, record, (size_t)n));
        FUZZ_CHECK(sizeOf(path) <= limit || (log.wrapping == 0 && maxSize == 0));
        if (log.wrapping) {
            std::string text = content(path);
            unsigned long offset = strtoul(text.substr(13, 12).c_str(), nullptr, 10);
            FUZZ_CHECK(offset == log.nextWrite);
            FUZZ_CHECK(text.compare(offset, end.size(), end) == 0);
        }
    }
    utLogClose(&log);
    FILE* again = utLogOpen(&log, path.c_str());
    FUZZ_CHECK(again != nullptr);
    utLogClose(&log);
}

void checkTrace(const uint8_t* data, size_t size) {
    std::string path = at("fuzz.trc");
    put(path, data, size);
    const int64_t before = sizeOf(path);
    trSetFlags("GENERAL -TIMESTAMP", 1);
    trSetMaxSize(1);
    if (trOpenFile(path.c_str(), 0) == 0) {
        trPrintf("fuzz", 1, "a line of the next run\n");
        FUZZ_CHECK(sizeOf(path) <= std::max<int64_t>(before, 1048576 + 64));
        std::string text = content(path);
        unsigned long offset = strtoul(text.substr(12, 12).c_str(), nullptr, 10);
        FUZZ_CHECK(offset <= text.size());
        FUZZ_CHECK(text.compare(offset, 14, "\nEND OF DATA\n\n") == 0);
    }
    trReset(1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/dorvan-fuzz-logs-XXXXXX";
    if (!mkdtemp(name))
        std::abort();
    directory = name;
    // The logs' messages go to standard output; the fuzzer reports on error.
    if (!freopen("/dev/null", "w", stdout))
        std::abort();
    if (trInit(0, pthread_self(), nullptr) != 0)
        std::abort();
    atexit([] {
        removeAll();
        rmdir(directory.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    removeAll();
    checkLog(data[0], data + 1, size - 1);
    checkTrace(data + 1, size - 1);
    return 0;
}
