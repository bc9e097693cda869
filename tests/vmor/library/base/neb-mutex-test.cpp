/*
 * Tests the lock classes away from their error paths. Storage that was only zero-filled, never
 * constructed, must initialise itself on the first lock. Recursive holds are counted, assignment
 * accepts only the object itself, and a held non-recursive mutex refuses to be destroyed. A global
 * lock that another global's constructor takes twice must keep both holds, so the constructor must
 * not reset a lock that is already in use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "neb-illegalaccessexception.h"
#include "neb-illegalstateexception.h"
#include "neb-monitor.h"
#include "neb-mutex.h"
#include "neb-nonrecursivemutex.h"
#include "strings-test-support.h"

namespace {

// A lock in storage whose constructor never ran, as a static lock seen from
// another unit's static initialiser.
template <class Lock> struct ZeroFilled {
    // Zero bytes stand for a lock whose constructor never ran; std::launder lets the cast pointer
    // reach those bytes as a Lock.
    ZeroFilled() { std::memset(static_cast<void*>(storage), 0, sizeof storage); }
    Lock& get() { return *std::launder(reinterpret_cast<Lock*>(storage)); }
    alignas(Lock) unsigned char storage[sizeof(Lock)];
};

TEST(NEB_Mutex, ZeroFilledStorageInitialisesOnFirstLock) {
    ZeroFilled<NEB_Mutex> zero;
    EXPECT_FALSE(zero.get().isInitialized());
    zero.get().lock();
    EXPECT_TRUE(zero.get().isInitialized());
    EXPECT_TRUE(zero.get().unlock());
    // The destructor is called by hand because no constructor made this object and the byte buffer
    // needs no cleanup of its own.
    zero.get().~NEB_Mutex();

    ZeroFilled<NEB_NonRecursiveMutex> plain;
    plain.get().lock();
    EXPECT_TRUE(plain.get().unlock());
    plain.get().~NEB_NonRecursiveMutex();
}

TEST(NEB_Mutex, RecursiveHoldsAreCounted) {
    NEB_Mutex mutex;
    mutex.lock();
    mutex.lock();
    EXPECT_EQ(mutex.getLockCount(), 2);
    // unlock answers false while holds remain and true when the last one goes: two holds give
    // false, then true, then a count of 0.
    EXPECT_FALSE(mutex.unlock());
    EXPECT_TRUE(mutex.unlock());
    EXPECT_EQ(mutex.getLockCount(), 0);

    NEB_Monitor monitor;
    monitor.lock();
    monitor.lock();
    EXPECT_FALSE(monitor.unlock());
    EXPECT_TRUE(monitor.unlock());
}

// Each class returns itself on self-assignment and throws an illegal-access exception, recorded at
// its own source place, when given another object.
TEST(NEB_Mutex, AssignmentOnlyToItself) {
    NEB_Mutex a;
    NEB_Mutex b;
    EXPECT_EQ(&(a = a), &a);
    EXPECT_TRUE(
        strtest::failsWith<NEB_IllegalAccessException>([&] { a = b; }, "9201|neb-mutex|213"));
    NEB_NonRecursiveMutex c;
    NEB_NonRecursiveMutex d;
    EXPECT_EQ(&(c = c), &c);
    EXPECT_TRUE(strtest::failsWith<NEB_IllegalAccessException>([&] { c = d; },
                                                               "9201|neb-nonrecursivemutex|182"));
    NEB_Monitor e;
    NEB_Monitor f;
    EXPECT_EQ(&(e = e), &e);
    EXPECT_TRUE(
        strtest::failsWith<NEB_IllegalAccessException>([&] { e = f; }, "9201|neb-monitor|46"));
}

TEST(NEB_NonRecursiveMutex, DestroyingALockedMutexRaises) {
    // Placement new lets the test call the destructor by hand and still use the object after that
    // call throws, because the storage outlives it.
    alignas(NEB_NonRecursiveMutex) unsigned char storage[sizeof(NEB_NonRecursiveMutex)];
    auto* mutex = new (storage) NEB_NonRecursiveMutex();
    mutex->lock();
    EXPECT_TRUE(strtest::failsWith<NEB_IllegalStateException>(
        [&] { mutex->~NEB_NonRecursiveMutex(); },
        "9211|neb-nonrecursivemutex|106|can not destroy a mutex which is still locked"));
    // Still a valid, locked mutex: release and destroy it properly.
    EXPECT_TRUE(mutex->unlock());
    mutex->~NEB_NonRecursiveMutex();
}

// A process-wide lock is constant-initialised: it works before its unit's
// dynamic initialisation, and its constructor never runs again over it.
NEB_Mutex gStaticLock;
// Runs during this unit's dynamic initialisation and takes gStaticLock twice; the test below fails
// if anything resets the lock after that.
struct EarlyUser {
    EarlyUser() {
        gStaticLock.lock();
        gStaticLock.lock();
    }
    ~EarlyUser() {
        // Drops whatever holds remain at program end, in case the test did not release both.
        while (gStaticLock.getLockCount() > 0) {
            gStaticLock.unlock();
        }
    }
} gEarlyUser;

TEST(NEB_Mutex, StaticLockIsNotInitialisedTwice) {
    // The two holds taken by gEarlyUser's constructor are still there.
    EXPECT_EQ(gStaticLock.getLockCount(), 2);
    EXPECT_FALSE(gStaticLock.unlock());
    EXPECT_TRUE(gStaticLock.unlock());
}

} // namespace
