/*
 * Tests the thread services. A request without attributes starts a detached thread on the
 * requested small stack. Each way a thread can end leaves it reported as not alive. Null requests,
 * a missing routine and a null attribute object give PS_RC_INVALID. A timed condition wait either
 * runs out or returns once another thread sets the predicate and signals, and psDelay sleeps for
 * at least its milliseconds. Started threads wait on a Gate, so the test can check psIsThreadAlive
 * before letting them finish and then poll with waitUntilCompleted.
 */
#include "unx/psthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <unistd.h>

#include "tests/unx/child_process.h"
#include "tests/unx/thread_gate.h"

namespace {

using Clock = std::chrono::steady_clock;

// Filled in by the started thread about itself. detachState starts at -1 and stackSize at 0, so a
// thread that never reported shows up in the checks.
struct Observed {
    Gate go;
    int detachState = -1;
    size_t stackSize = 0;
};

// Reads the attributes the running thread actually got, not the ones that were asked for. It then
// blocks on the gate so that the thread is still alive when the test checks it.
void* observe(void* p) {
    Observed* o = static_cast<Observed*>(p);
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getdetachstate(&attr, &o->detachState);
    pthread_attr_getstacksize(&attr, &o->stackSize);
    pthread_attr_destroy(&attr);
    o->go.wait();
    return nullptr;
}

TEST(PsThread, ThreadsWithoutAttributesAreDetachedWithTheirStackSize) {
    Observed o;
    pthread_t id;
    // No attribute object is given, so psThreadCreate must choose detachment and stack itself. The
    // last field, 65536, is the stack size the checks below look for.
    psThreadRequest request{&id, nullptr, observe, nullptr, nullptr, &o, 65536};
    ASSERT_EQ(psThreadCreate(&request), 0);
    EXPECT_EQ(psIsThreadAlive(id), 1);
    // The gate opens only after the alive check; otherwise the thread could already have finished.
    o.go.release();
    waitUntilCompleted(id);
    EXPECT_EQ(psIsThreadAlive(id), 0);
    EXPECT_EQ(o.detachState, PTHREAD_CREATE_DETACHED);
    EXPECT_LT(o.stackSize, 1u << 20); // far below the default of megabytes

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // psSetStackSize is checked on its own, on a fresh attribute object. There the size read back
    // must be exactly 65536, while the running thread above is only checked against 1 MiB.
    EXPECT_EQ(psSetStackSize(&attr, 65536), 0);
    size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    EXPECT_EQ(size, 65536u);
    pthread_attr_destroy(&attr);
}

void* exitEarly(void*) {
    psThreadExit(nullptr);
}

TEST(PsThread, EveryWayOutMarksTheThreadCompleted) {
    pthread_t id;
    // Preset to 1, so the check below shows that psThreadCreate wrote 0 through this pointer.
    int detach = 1;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    psThreadRequest request{&id, &attr, exitEarly, &detach, nullptr, nullptr, 0};
    ASSERT_EQ(psThreadCreate(&request), 0);
    EXPECT_EQ(detach, 0); // the caller's attributes make a joinable thread
    // The thread is joinable, so it is joined here. psIsThreadAlive must still report 0 after
    // psThreadExit has ended it.
    pthread_join(id, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(psIsThreadAlive(id), 0);

    // Null out-parameters are allowed.
    psThreadRequest quiet{nullptr, nullptr, exitEarly, nullptr, nullptr, nullptr, 0};
    // A request whose only non-null field is the routine is still accepted.
    EXPECT_EQ(psThreadCreate(&quiet), 0);
    EXPECT_EQ(psThreadCreate(nullptr), PS_RC_INVALID);
    psThreadRequest noRoutine{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
    EXPECT_EQ(psStartNamedThread(&noRoutine, "none"), PS_RC_INVALID);
    EXPECT_EQ(psSetStackSize(nullptr, 1), PS_RC_INVALID);
}

struct Waiter {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    int predicate = 0;
};

TEST(PsThread, TimedWaitExpiresOrSeesThePredicate) {
    Waiter w;
    ASSERT_EQ(psCondInit(&w.cond), 0);
    pthread_mutex_lock(&w.mutex);
    auto start = Clock::now();
    // The predicate is still 0 and nobody signals, so the wait must run its full 300 ms. The 290
    // ms bound leaves 10 ms for clock granularity.
    EXPECT_EQ(psCondTimedWait(&w.cond, &w.mutex, 300, &w.predicate), PS_RC_TIMEOUT);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(290));
    pthread_mutex_unlock(&w.mutex);

    pthread_t setter;
    pthread_create(
        &setter, nullptr,
        [](void* p) -> void* {
            Waiter* w = static_cast<Waiter*>(p);
            // The 50 ms sleep gives the main thread time to enter psCondTimedWait first, so the
            // signal usually arrives during a real wait.
            usleep(50000);
            pthread_mutex_lock(&w->mutex);
            w->predicate = 1;
            psCondSignal(&w->cond);
            pthread_mutex_unlock(&w->mutex);
            return nullptr;
        },
        &w);
    pthread_mutex_lock(&w.mutex);
    // This returns 0 well before the 5000 ms limit once predicate is 1. A timeout here would mean
    // the signal or the predicate was missed.
    EXPECT_EQ(psCondTimedWait(&w.cond, &w.mutex, 5000, &w.predicate), 0);
    pthread_mutex_unlock(&w.mutex);
    pthread_join(setter, nullptr);
    EXPECT_EQ(psCondDestroy(&w.cond), 0);
}

TEST(PsThread, DelaySleeps) {
    auto start = Clock::now();
    // The 95 ms bound leaves 5 ms of clock slack for a 100 ms delay.
    psDelay(100);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(95));
}

} // namespace
