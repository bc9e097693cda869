// Thread services whose cases send signals or misuse a mutex on purpose; they
// stay out of the ThreadSanitizer run, which reports exactly that.
#include "unx/psthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <unistd.h>

#include "tests/unx/child_process.h"
#include "tests/unx/thread_gate.h"
#include "unx/pkshrmem.h"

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
