// A plain, non-recursive lock: one per copy-on-write block of the strings.
//
// As NEB_Mutex, it is constant-initialised and sets up its POSIX objects on
// first use, so a block that never needs its lock pays nothing for it.
#ifndef NEB_NONRECURSIVEMUTEX_H
#define NEB_NONRECURSIVEMUTEX_H

#include <atomic>
#include <pthread.h>

class NEB_Mutex;

class NEB_NonRecursiveMutex {
public:
    constexpr NEB_NonRecursiveMutex() noexcept : mState(0), mMutex(), mAttr() {}
    NEB_NonRecursiveMutex(const NEB_NonRecursiveMutex&) = delete;
    // Assigning a mutex to itself does nothing; any other assignment raises
    // NEB_IllegalAccessException.
    NEB_NonRecursiveMutex& operator=(const NEB_NonRecursiveMutex& other);
    // Destroying a mutex that is still locked raises NEB_IllegalStateException.
    ~NEB_NonRecursiveMutex() noexcept(false);

    // Must not be called again by the thread that holds the mutex.
    void lock();
    // Always true: there is only one hold.
    bool unlock();

    bool isInitialized() const { return mState.load(std::memory_order_acquire) == 1; }

private:
    void init();
    void ensureInitialized();
    static NEB_Mutex& getInitMutex();

    std::atomic<int> mState;
    pthread_mutex_t mMutex;
    pthread_mutexattr_t mAttr;
};

#endif
