/* The trace state shared by the two halves of the trace unit: trace.cpp
 * (tables, flag parsers, start and reset) and trfile.cpp (outputs, wrap mode
 * and printers). No other unit includes it. */
#ifndef UT_TRSTATE_H
#define UT_TRSTATE_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <pthread.h>
#include <sys/types.h>

#include "ut/trace.h"

/* Static storage, zero until trInit fills it. What the printers read
 * without the state mutex is atomic; the rest changes only under the state
 * mutex, and what writers read under the write mutex changes only under
 * both. */
struct trStateRecord {
    std::atomic<FILE*> stream;
    FILE* echoStream;
    off_t dataStart; /* wrap mode: behind the file header */
    off_t nextWrite; /* wrap mode: where the next text goes */
    pthread_mutex_t mutex;
    std::atomic<pthread_t> lastThread;
    int clientType;
    char label[TR_LABEL_SIZE];
    int sensitiveOn;
    int wrap;
    int firstParse;
    std::atomic<int> consoleAllowed;
    char traceFileName[TR_NAME_SIZE];
    char currentFileName[TR_NAME_SIZE];
    uint32_t maxMB;
    int sizeSet;
    uint32_t segmentMB;
    uint32_t segmentCount;
    uint32_t segment;
    uint32_t previousSegment;
    uint32_t lastSegmentMB;
    int segmentSwitch;
    std::atomic<int> active;
    std::atomic<int> callbackMode;
    trOutputCallback outputCallback;
    void* callbackData;
    trThreadHeaderFn threadHeaderFn;
    int opened;
    /* A write to this output failed and its writer is ending the output:
     * other writers drop their texts instead of reporting again. */
    int writeFailed;
};

/* The state once trInit ran, else null. */
trStateRecord* trState(void);

/* The state mutex (recursive); the depth this thread holds it with. */
void trLockState(void);
void trUnlockState(void);
bool trHoldsState(void);
/* The write mutex: recursive, for the whole process. */
void trLockWrite(void);
void trUnlockWrite(void);

class trStateLock {
public:
    trStateLock() { trLockState(); }
    ~trStateLock() { trUnlockState(); }
    trStateLock(const trStateLock&) = delete;
    trStateLock& operator=(const trStateLock&) = delete;
};

class trWriteLock {
public:
    trWriteLock() { trLockWrite(); }
    ~trWriteLock() { trUnlockWrite(); }
    trWriteLock(const trWriteLock&) = delete;
    trWriteLock& operator=(const trWriteLock&) = delete;
};

/* Clears the switches of the class table, ERROR's excepted. */
void trClearSwitchesButError(void);
/* No segments: one output file, numbered from 1 when segments come back. */
void trClearSegments(trStateRecord* s);

#endif
