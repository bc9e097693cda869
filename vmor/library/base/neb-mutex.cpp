#include "neb-mutex.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "neb-errnoexception.h"
#include "neb-illegalaccessexception.h"
#include "neb-illegalstateexception.h"
#include "neb-outofmemoryexception.h"

namespace {
const char kSource[] = "neb-mutex";
// A recursive POSIX mutex answers EAGAIN when its hold count is exhausted;
// a few immediate retries ride out a count that another path is unwinding.
const int kLockAttempts = 5;
} // namespace

NEB_Mutex& NEB_Mutex::getInitMutex() {
    static NEB_Mutex sInitMutex;
    // Set up here, under the one-time initialisation of the static, so that
    // locking it never needs the initialisation mutex it is.
    static const bool sReady = (sInitMutex.init(), true);
    (void)sReady;
    return sInitMutex;
}

void NEB_Mutex::init() {
    if (pthread_mutexattr_init(&mAttr) == ENOMEM) {
        throw NEB_OutOfMemoryException(kSource, 95, 0);
    }
    int rc = pthread_mutexattr_settype(&mAttr, PTHREAD_MUTEX_RECURSIVE);
    if (rc != 0) {
        pthread_mutexattr_destroy(&mAttr);
        throw NEB_ErrnoException(kSource, 101, rc, 0);
    }
    rc = pthread_mutex_init(&mMutex, &mAttr);
    if (rc != 0) {
        pthread_mutexattr_destroy(&mAttr);
        throw NEB_ErrnoException(kSource, 112, rc, 0);
    }
    mLockCount.store(0, std::memory_order_relaxed);
    mOwner.store(0, std::memory_order_relaxed);
    mState.store(1, std::memory_order_release);
}

void NEB_Mutex::ensureInitialized() {
    NEB_MutexGuard guard(getInitMutex());
    if (mState.load(std::memory_order_acquire) != 1) {
        init();
    }
}

NEB_Mutex::~NEB_Mutex() {
    if (mState.load(std::memory_order_acquire) == 1) {
        int rc = pthread_mutex_destroy(&mMutex);
        if (rc != 0) {
            errno = rc;
            perror("can not destroy mutex");
        }
        pthread_mutexattr_destroy(&mAttr);
    }
}

NEB_Mutex& NEB_Mutex::operator=(const NEB_Mutex& other) {
    if (this != &other) {
        throw NEB_IllegalAccessException(kSource, 213, 0);
    }
    return *this;
}

void NEB_Mutex::lock() {
    if (mState.load(std::memory_order_acquire) != 1) {
        ensureInitialized();
    }
    for (int attempt = 1;; ++attempt) {
        int rc = pthread_mutex_lock(&mMutex);
        if (rc == 0) {
            if (mLockCount.fetch_add(1, std::memory_order_relaxed) == 0) {
                mOwner.store(pthread_self(), std::memory_order_relaxed);
            }
            return;
        }
        if (rc != EAGAIN || attempt == kLockAttempts) {
            throw NEB_ErrnoException(kSource, 162, rc, 0);
        }
        std::cout << "loop detector: try again to lock mutex " << static_cast<void*>(&mMutex)
                  << std::endl;
    }
}

bool NEB_Mutex::unlock() {
    if (mState.load(std::memory_order_acquire) != 1) {
        ensureInitialized();
    }
    // Only the owner may touch the count: a stranger's unlock must not disturb
    // the depth that the owner's own unlocks rely on. The POSIX mutex would
    // answer a stranger with EPERM; the count already tells, so a stranger
    // never reaches the POSIX call.
    if (mLockCount.load(std::memory_order_relaxed) <= 0 ||
        !pthread_equal(mOwner.load(std::memory_order_relaxed), pthread_self())) {
        throw NEB_IllegalStateException(NEB_WString(L"mutex to unlock is not owned by this thread"),
                                        kSource, 193, 0);
    }
    const int remaining = mLockCount.fetch_sub(1, std::memory_order_relaxed) - 1;
    if (remaining == 0) {
        mOwner.store(0, std::memory_order_relaxed);
    }
    int rc = pthread_mutex_unlock(&mMutex);
    if (rc != 0) {
        if (remaining == 0) {
            mOwner.store(pthread_self(), std::memory_order_relaxed);
        }
        mLockCount.fetch_add(1, std::memory_order_relaxed);
    }
    switch (rc) {
    case 0:
        return remaining == 0;
    case EINVAL:
        throw NEB_IllegalStateException(NEB_WString(L"mutex not initialized"), kSource, 191, 0);
    case EPERM:
        throw NEB_IllegalStateException(NEB_WString(L"mutex to unlock is not owned by this thread"),
                                        kSource, 193, 0);
    default:
        throw NEB_ErrnoException(kSource, 195, rc, 0);
    }
}
