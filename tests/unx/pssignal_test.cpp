// Thread services whose cases send signals or misuse a mutex on purpose; they
// stay out of the ThreadSanitizer run, which reports exactly that.
#include "unx/psthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "nls/amsglog.h"
#include "nls/amsgrtrv.h"
#include "tests/unx/child_process.h"
#include "tests/unx/temp_dir.h"
#include "tests/unx/thread_gate.h"
#include "unx/pkshrmem.h"
#include "ut/logutils.h"

namespace {

void* blockForever(void* p) {
    static_cast<Gate*>(p)->wait();
    return nullptr;
}

TEST(PsThread, KillIsRefusedWithoutItsHandlerAndStopsALiveThreadWithIt) {
    EXPECT_IN_CHILD([] {
        Gate never;
        pthread_t id;
        psThreadRequest request{&id, nullptr, blockForever, nullptr, nullptr, &never, 0};
        ASSERT_EQ(psThreadCreate(&request), 0);
        EXPECT_EQ(psThreadKill(id), -1); // SIGUSR1 would end the whole process
        EXPECT_EQ(psIsThreadAlive(id), 1);

        ASSERT_EQ(psSetSignalHandler(SIGUSR1, psFatalSignalHandler), 0);
        EXPECT_EQ(psThreadKill(id), 0);
        waitUntilCompleted(id);
        EXPECT_EQ(psIsThreadAlive(id), 0);

        pthread_t never_created = (pthread_t)0x1234;
        EXPECT_EQ(psThreadKill(never_created), 0);
        EXPECT_EQ(psIsThreadAlive(never_created), 0);
    });
}
#if defined(__SANITIZE_ADDRESS__)
const bool kAddressSanitizer = true;
#else
const bool kAddressSanitizer = false;
#endif

// A child that is to end by a fatal signal: its standard error joins the
// captured output, it leaves no core file, and one that hangs is ended by the
// watchdog's SIGALRM, which the test then sees in place of its signal.
void fatalChild() {
    dup2(1, 2);
    prctl(PR_SET_DUMPABLE, 0);
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    alarm(20);
}

// The runtime as a program runs it: the catalog, and an error log at path
// (a wrapping one of maxSize bytes, or a plain one for 0) with one line in it
// unless it is to stay empty.
void openErrorLog(const std::string& path, uint32_t maxSize = 0, bool writeOne = true) {
    setenv("LANG", "C", 1);
    if (nlInitRepository("qbxzev.cat", DORVAN_BINARY_DIR "/bin") != 0)
        _exit(3);
    utLogSetup(&utErrorLog, maxSize, nullptr, UT_LOG_RETAIN_FOREVER, 0, 0, 0);
    if (!utLogOpen(&utErrorLog, path.c_str()))
        _exit(3);
    utErrorLog.isOpen = 1;
    if (writeOne)
        nlWriteErrorLog("before the signal");
}

std::string endedBy(int signal) {
    return "[child ended by signal " + std::to_string(signal) + "]\n";
}

// A child with the runtime's handlers and an error log (see openErrorLog)
// that raises signal.
ChildResult raiseWithErrorLog(int signal, const std::string& log, uint32_t maxSize = 0,
                              bool writeOne = true) {
    return runInChild([&] {
        fatalChild();
        openErrorLog(log, maxSize, writeOne);
        sigset_t* block = nullptr;
        if (psSetupSignals(&block) != 0)
            _exit(4);
        raise(signal);
        _exit(5);
    });
}

TEST(PsFatalSignal, TheReportGoesToStandardErrorAndTheErrorLogAndTheSignalEndsTheProcess) {
    testfiles::TempDir dir;
    for (int signal : {SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGABRT}) {
        std::string log = dir / ("error" + std::to_string(signal) + ".log");
        ChildResult r = raiseWithErrorLog(signal, log);
        std::string report = "Unknown thread, fatal error, signal " + std::to_string(signal) + "\n";
        // The end comes first: runInChild puts it before the output.
        EXPECT_EQ(r.out, endedBy(signal) + report) << signal;
        std::string logged = testfiles::readFile(log);
        EXPECT_NE(logged.find("before the signal\n"), std::string::npos) << logged;
        EXPECT_NE(logged.find(report), std::string::npos) << signal << ": " << logged;
    }
    const std::string report = "Unknown thread, fatal error, signal 11\n";

    // A wrapping log keeps its layout: the report goes to standard error only.
    std::string wrapping = dir / "wrapping.log";
    ChildResult r = raiseWithErrorLog(SIGSEGV, wrapping, 100000);
    EXPECT_EQ(r.out, endedBy(SIGSEGV) + report);
    std::string logged = testfiles::readFile(wrapping);
    EXPECT_NE(logged.find("before the signal\n"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("fatal error"), std::string::npos) << logged;

    // An error log that was opened and never written to takes the report too.
    std::string fresh = dir / "fresh.log";
    r = raiseWithErrorLog(SIGSEGV, fresh, 0, false);
    EXPECT_EQ(r.out, endedBy(SIGSEGV) + report);
    logged = testfiles::readFile(fresh);
    EXPECT_NE(logged.find(report), std::string::npos) << logged;
}

void* idle(void* gate) {
    static_cast<Gate*>(gate)->wait();
    return nullptr;
}

TEST(PsFatalSignal, AHeapCorruptedUnderTheAllocatorsLockStillEndsTheProcess) {
    if (kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer finds the corruption itself and ends the process "
                        "before the allocator raises any signal";
    testfiles::TempDir dir;
    std::string log = dir / "error.log";
    ChildResult r = runInChild([&] {
        fatalChild();
        openErrorLog(log);
        // With a second thread the allocator takes its lock, and it still
        // holds it when it finds the corruption and aborts.
        static Gate never;
        pthread_t other;
        if (pthread_create(&other, nullptr, idle, &never) != 0)
            _exit(3);
        sigset_t* block = nullptr;
        if (psSetupSignals(&block) != 0)
            _exit(4);
        char* volatile chunk = static_cast<char*>(malloc(4000));
        char* volatile behind = static_cast<char*>(malloc(4000));
        free(chunk);
        free(chunk);
        free(behind);
        _exit(5);
    });
    EXPECT_NE(r.out.find("Unknown thread, fatal error, signal 6\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(endedBy(SIGABRT)), std::string::npos) << r.out;
    EXPECT_NE(testfiles::readFile(log).find("Unknown thread, fatal error, signal 6\n"),
              std::string::npos);
}

TEST(PsThread, MutexReturnCodes) {
    pthread_mutex_t m;
    ASSERT_EQ(psMutexInit(&m, nullptr, nullptr), 0);
    EXPECT_EQ(psMutexLock(&m, nullptr), 0);
    EXPECT_EQ(psMutexLock(&m, nullptr), 0); // recursive
    std::atomic<int> tryResult{-2};
    pthread_t other;
    struct Arg {
        pthread_mutex_t* m;
        std::atomic<int>* r;
    } arg{&m, &tryResult};
    pthread_create(
        &other, nullptr,
        [](void* p) -> void* {
            Arg* a = static_cast<Arg*>(p);
            a->r->store(psMutexTryLock(a->m));
            return nullptr;
        },
        &arg);
    pthread_join(other, nullptr);
    EXPECT_EQ(tryResult.load(), PS_RC_BUSY);
    EXPECT_EQ(psMutexDestroy(&m), 16);
    EXPECT_EQ(psMutexUnlock(&m), 0);
    EXPECT_EQ(psMutexUnlock(&m), 0);
    EXPECT_EQ(psMutexDestroy(&m), 0);

    pkMutexHandle h = pkMutexCreate();
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(h, pkMutexCreate());
    EXPECT_EQ(pkMutexAcquire(h), 0);
    EXPECT_EQ(pkMutexRelease(h), 0);
    EXPECT_EQ(pkMutexDestroy(h), 0);
}

TEST(PsThread, AfterShutdownMutexOperationsDoNothing) {
    EXPECT_IN_CHILD([] {
        sigset_t* block = nullptr;
        ASSERT_EQ(psSetupSignals(&block), 0);
        ASSERT_NE(block, nullptr);
        std::atomic<int> waited{-2};
        pthread_t waiter;
        struct Arg {
            sigset_t* block;
            std::atomic<int>* result;
        } arg{block, &waited};
        pthread_create(
            &waiter, nullptr,
            [](void* p) -> void* {
                Arg* a = static_cast<Arg*>(p);
                a->result->store(psWaitShutdown(a->block));
                return nullptr;
            },
            &arg);
        psSendShutdown(1);
        pthread_join(waiter, nullptr);
        EXPECT_EQ(waited.load(), 0);
        EXPECT_EQ(psIsShuttingDown(), 1);

        pthread_mutex_t held = PTHREAD_MUTEX_INITIALIZER;
        pthread_mutex_lock(&held);
        EXPECT_EQ(psMutexLock(&held, nullptr), 0); // does not wait
        free(block);
    });
}

} // namespace
