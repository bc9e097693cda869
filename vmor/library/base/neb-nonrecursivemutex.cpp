/*
 * Sets up a normal-type POSIX mutex lazily: lock and unlock read mState and, while it is not 1, go
 * through ensureInitialized, which rechecks under a class-wide recursive mutex so only one thread
 * runs init. init publishes mState only after the attribute and mutex both exist, and the
 * destructor touches the POSIX objects only when that happened.
 */
#include "neb-nonrecursivemutex.h"

#include <cerrno>

#include "neb-errnoexception.h"
#include "neb-illegalaccessexception.h"
#include "neb-illegalstateexception.h"
#include "neb-mutex.h"
#include "neb-outofmemoryexception.h"

namespace {
const char kSource[] = "neb-nonrecursivemutex";
}

NEB_Mutex& NEB_NonRecursiveMutex::getInitMutex() {
    // Shared by every instance; only first-time setup takes it.
    static NEB_Mutex sInitMutex;
    return sInitMutex;
}

void NEB_NonRecursiveMutex::init() {
    if (pthread_mutexattr_init(&mAttr) == ENOMEM) {
        throw NEB_OutOfMemoryException(kSource, 69, 0);
    }
    int rc = pthread_mutexattr_settype(&mAttr, PTHREAD_MUTEX_NORMAL);
    // Each failure after the attribute exists destroys it and leaves mState at 0, so a later lock
    // tries init again.
    if (rc != 0) {
        pthread_mutexattr_destroy(&mAttr);
        throw NEB_ErrnoException(kSource, 74, rc, 0);
    }
    rc = pthread_mutex_init(&mMutex, &mAttr);
    if (rc != 0) {
        pthread_mutexattr_destroy(&mAttr);
        throw NEB_ErrnoException(kSource, 86, rc, 0);
    }
    // Release store pairing with the acquire loads, so a thread that sees 1 also sees the
    // initialised mutex.
    mState.store(1, std::memory_order_release);
}

void NEB_NonRecursiveMutex::ensureInitialized() {
    NEB_MutexGuard guard(getInitMutex());
    if (mState.load(std::memory_order_acquire) != 1) {
        init();
    }
}

NEB_NonRecursiveMutex::~NEB_NonRecursiveMutex() noexcept(false) {
    if (mState.load(std::memory_order_acquire) == 1) {
        if (pthread_mutex_destroy(&mMutex) == EBUSY) {
            throw NEB_IllegalStateException(
                NEB_WString(L"can not destroy a mutex which is still locked"), kSource, 106, 0);
        }
        pthread_mutexattr_destroy(&mAttr);
    }
}

NEB_NonRecursiveMutex& NEB_NonRecursiveMutex::operator=(const NEB_NonRecursiveMutex& other) {
    if (this != &other) {
        throw NEB_IllegalAccessException(kSource, 182, 0);
    }
    return *this;
}

void NEB_NonRecursiveMutex::lock() {
    if (mState.load(std::memory_order_acquire) != 1) {
        ensureInitialized();
    }
    if (pthread_mutex_lock(&mMutex) == EINVAL) {
        throw NEB_IllegalStateException(NEB_WString(L"mutex not initialized"), kSource, 146, 0);
    }
}

bool NEB_NonRecursiveMutex::unlock() {
    if (mState.load(std::memory_order_acquire) != 1) {
        ensureInitialized();
    }
    if (pthread_mutex_unlock(&mMutex) == EINVAL) {
        throw NEB_IllegalStateException(NEB_WString(L"mutex not initialized"), kSource, 167, 0);
    }
    return true;
}
