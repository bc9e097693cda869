// The trace facility started for one test and ended after it, with the
// helpers the trace tests share: a class switch by name, and reads of a
// trace file's header fields.
#ifndef TESTS_UT_TRACE_FIXTURE_H
#define TESTS_UT_TRACE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "tests/unx/temp_dir.h"
#include "ut/trace.h"

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(trInit(0, pthread_self(), nullptr), 0); }
    void TearDown() override {
        trReset(1);
        trTerminate();
        for (trTestFlagRow* row = trTestFlagTable; row->name; ++row)
            row->flag->on = 0, row->flag->number = 0;
        TR_ERROR = 0;
    }
    testfiles::TempDir dir;
};

inline trSwitch& classSwitch(const char* name) {
    for (trClassRow* row = trClassTable; row->name; ++row)
        if (!strcmp(row->name, name))
            return *row->flag;
    ADD_FAILURE() << "no trace class " << name;
    static trSwitch none;
    return none;
}

inline int classesOn() {
    int n = 0;
    for (trClassRow* row = trClassTable; row->name; ++row)
        n += *row->flag == 1;
    return n;
}

// The offset field of a wrap-mode trace file (bytes 12 to 23).
inline long traceOffset(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    char field[13] = "";
    if (fd < 0 || pread(fd, field, 12, 12) != 12)
        field[0] = 0;
    if (fd >= 0)
        close(fd);
    return strtol(field, nullptr, 10);
}

inline std::string bytesAt(const std::string& path, long offset, size_t length) {
    std::string out(length, '\0');
    int fd = open(path.c_str(), O_RDONLY);
    ssize_t n = fd < 0 ? -1 : pread(fd, &out[0], length, offset);
    if (fd >= 0)
        close(fd);
    out.resize(n < 0 ? 0 : (size_t)n);
    return out;
}

#endif
