// Sets trace switches and test-flag records for one scope and puts back what
// was there before, so that no case leaves a switch on for the next one.
#ifndef TESTS_UNX_TEST_FLAGS_H
#define TESTS_UNX_TEST_FLAGS_H

#include "ut/trace.h"

class TestFlag {
public:
    explicit TestFlag(trTestFlag& flag, long number = 0) : flag(flag), saved(flag) {
        flag.on = 1;
        flag.number = number;
    }
    ~TestFlag() { flag = saved; }
    TestFlag(const TestFlag&) = delete;
    TestFlag& operator=(const TestFlag&) = delete;

private:
    trTestFlag& flag;
    trTestFlag saved;
};

class TraceSwitch {
public:
    explicit TraceSwitch(unsigned char& value) : value(value), saved(value) { value = 1; }
    ~TraceSwitch() { value = saved; }
    TraceSwitch(const TraceSwitch&) = delete;
    TraceSwitch& operator=(const TraceSwitch&) = delete;

private:
    unsigned char& value;
    unsigned char saved;
};

#endif
