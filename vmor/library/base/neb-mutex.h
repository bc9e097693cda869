// The recursive lock of the base library: every process-wide lock and every
// monitor is one.
//
// The constructor only sets constant values, so a NEB_Mutex with static
// storage duration is constant-initialised: it can be locked from another
// unit's static initialiser before (or without) any code of this unit having
// run, and it is never initialised twice. The POSIX mutex and its attribute
// object are set up on first use, under the class's initialisation mutex.
#ifndef NEB_MUTEX_H
#define NEB_MUTEX_H

#include <atomic>
#include <pthread.h>

class NEB_Mutex {
public:
    constexpr NEB_Mutex() noexcept : mState(0), mMutex(), mAttr(), mLockCount(0), mOwner(0) {}
    NEB_Mutex(const NEB_Mutex&) = delete;
    // Assigning a mutex to itself does nothing; any other assignment raises
    // NEB_IllegalAccessException.
    NEB_Mutex& operator=(const NEB_Mutex& other);
    // Never raises: a failing destroy is reported on standard error.
    ~NEB_Mutex();

    // Takes the mutex for the calling thread; the owner may take it again.
    void lock();
    // Releases one hold; true when this call released the owner's last one.
    // A thread that does not hold the mutex gets NEB_IllegalStateException and
    // the owner's count stays as it was.
    bool unlock();

    // The owner's nesting depth (0 when free).
    int getLockCount() const { return mLockCount.load(std::memory_order_relaxed); }
    bool isInitialized() const { return mState.load(std::memory_order_acquire) == 1; }

private:
    void init();
    void ensureInitialized();
    static NEB_Mutex& getInitMutex();

    std::atomic<int> mState;
    pthread_mutex_t mMutex;
    pthread_mutexattr_t mAttr;
    std::atomic<int> mLockCount;
    // The holding thread (0 when free): lets unlock tell a stranger from the
    // owner before it touches the count.
    std::atomic<pthread_t> mOwner;
};

// Holds a NEB_Mutex for the life of the object, so every way out of a locked
// stretch releases it.
class NEB_MutexGuard {
public:
    explicit NEB_MutexGuard(NEB_Mutex& mutex) : mMutex(mutex) { mMutex.lock(); }
    ~NEB_MutexGuard() noexcept(false) { mMutex.unlock(); }
    NEB_MutexGuard(const NEB_MutexGuard&) = delete;
    NEB_MutexGuard& operator=(const NEB_MutexGuard&) = delete;

private:
    NEB_Mutex& mMutex;
};

#endif
