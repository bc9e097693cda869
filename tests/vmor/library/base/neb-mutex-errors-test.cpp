// Error answers of the POSIX mutex calls, made up by stand-ins of those calls
// that answer an error for a mutex lying inside the object under test and
// pass every other call on. Not built under ThreadSanitizer, which provides
// these functions itself.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <functional>
#include <pthread.h>
#include <string>

#include "neb-errnoexception.h"
#include "neb-illegalstateexception.h"
#include "neb-mutex.h"
#include "neb-nonrecursivemutex.h"
#include "neb-outofmemoryexception.h"
#include "strings-test-support.h"

namespace {

// Indexes the two tables below, with one slot for each intercepted call; CALLS is the table size.
enum Call { ATTR_INIT, SET_TYPE, MUTEX_INIT, LOCK, UNLOCK, CALLS };

// Byte range [gBegin, gEnd) of the watched object; while both are null, every address fails the
// range test in refusal, so every call is passed on.
std::atomic<const char*> gBegin{nullptr};
std::atomic<const char*> gEnd{nullptr};
std::atomic<int> gAnswer[CALLS];
std::atomic<int> gRefused[CALLS];

// The error to answer for this call on this object, or 0 to pass it on.
int refusal(Call call, const void* object) {
    // Compared as byte addresses, so any pointer inside the watched range matches, not only its
    // first byte.
    const char* at = static_cast<const char*>(object);
    if (at < gBegin.load() || at >= gEnd.load() || gAnswer[call].load() == 0) {
        return 0;
    }
    // Counts only real refusals, so a test can tell how many attempts the code made.
    gRefused[call].fetch_add(1);
    return gAnswer[call].load();
}

template <class Fn> Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {
// With C linkage these definitions take the place of the library functions for the whole test
// binary; each one asks refusal first and otherwise forwards the same arguments to the real
// function.
int pthread_mutexattr_init(pthread_mutexattr_t* attr) {
    // Resolved once, on first use, through a function-local static.
    static auto real = next<int (*)(pthread_mutexattr_t*)>("pthread_mutexattr_init");
    int rc = refusal(ATTR_INIT, attr);
    return rc != 0 ? rc : real(attr);
}
int pthread_mutexattr_settype(pthread_mutexattr_t* attr, int type) {
    static auto real = next<int (*)(pthread_mutexattr_t*, int)>("pthread_mutexattr_settype");
    int rc = refusal(SET_TYPE, attr);
    return rc != 0 ? rc : real(attr, type);
}
int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr) {
    static auto real =
        next<int (*)(pthread_mutex_t*, const pthread_mutexattr_t*)>("pthread_mutex_init");
    // For init, the address of the mutex, not of its attribute, decides the refusal.
    int rc = refusal(MUTEX_INIT, mutex);
    return rc != 0 ? rc : real(mutex, attr);
}
int pthread_mutex_lock(pthread_mutex_t* mutex) {
    static auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    int rc = refusal(LOCK, mutex);
    return rc != 0 ? rc : real(mutex);
}
int pthread_mutex_unlock(pthread_mutex_t* mutex) {
    static auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_unlock");
    int rc = refusal(UNLOCK, mutex);
    return rc != 0 ? rc : real(mutex);
}
}

namespace {

// Watches one object for the life of the guard.
struct Refuse {
    // Zeroes all refusal counts so each guard counts from nothing, then arms exactly one call with
    // its error and publishes the range.
    Refuse(const void* object, std::size_t size, Call call, int answer) {
        for (auto& n : gRefused) {
            n.store(0);
        }
        gAnswer[call].store(answer);
        gBegin.store(static_cast<const char*>(object));
        gEnd.store(static_cast<const char*>(object) + size);
    }
    // Disarms the range and every answer but leaves the counts, which LoopDetectorRetriesFourTimes
    // reads after its guard is gone.
    ~Refuse() {
        gBegin.store(nullptr);
        gEnd.store(nullptr);
        for (auto& a : gAnswer) {
            a.store(0);
        }
    }
};

// Gives file|line|errno value, with the file name narrowed by the test support.
std::string errnoWhere(const NEB_ErrnoException& e) {
    return strtest::str(e.getFile()) + "|" + std::to_string(e.getLine()) + "|" +
           std::to_string(e.getErrorNumber());
}

// Runs the call and describes what it raised: "errno|file|line|number" or the
// test repository's "number|file|line[|reason]".
std::string raised(const std::function<void()>& call) {
    strtest::initMessages();
    // The errno exception is caught ahead of the general handler so that it gets its own errno|
    // form.
    try {
        call();
    } catch (const NEB_ErrnoException& e) {
        return "errno|" + errnoWhere(e);
    } catch (const NEB_Exception& e) {
        return strtest::where(e);
    }
    return "nothing";
}

// The lock is built and, if lockFirst, held before the watch starts, so only the call made inside
// the watch can be refused. For UNLOCK that call is unlock; for every other call it is lock. The
// attribute and init rows therefore expect their failures to come out of lock().
template <class Lock> std::string failure(Call call, int answer, bool lockFirst) {
    Lock lock;
    if (lockFirst) {
        lock.lock();
    }
    std::string what;
    {
        // Scoped so the guard is disarmed before the final unlock, which must reach the real
        // function.
        Refuse refuse(&lock, sizeof lock, call, answer);
        what = raised([&] {
            if (call == UNLOCK) {
                lock.unlock();
            } else {
                lock.lock();
            }
        });
    }
    // Releases the earlier hold with nothing refused, so the lock is destroyed unlocked.
    if (lockFirst) {
        lock.unlock();
    }
    return what;
}

TEST(NEB_Mutex, ErrorsOfThePosixCalls) {
    // Each row names the case, builds its own lock inside run and gives the exact text raised
    // expects; "nothing" means no exception.
    const struct {
        const char* name;
        std::function<std::string()> run;
        std::string expected;
    } rows[] = {
        {"attribute memory", [] { return failure<NEB_Mutex>(ATTR_INIT, ENOMEM, false); },
         "9213|neb-mutex|95"},
        {"type", [] { return failure<NEB_Mutex>(SET_TYPE, EINVAL, false); },
         "errno|neb-mutex|101|" + std::to_string(EINVAL)},
        {"init", [] { return failure<NEB_Mutex>(MUTEX_INIT, EAGAIN, false); },
         "errno|neb-mutex|112|" + std::to_string(EAGAIN)},
        {"lock", [] { return failure<NEB_Mutex>(LOCK, EDEADLK, true); },
         "errno|neb-mutex|162|" + std::to_string(EDEADLK)},
        {"unlock, not initialised", [] { return failure<NEB_Mutex>(UNLOCK, EINVAL, true); },
         "9211|neb-mutex|191|mutex not initialized"},
        {"unlock, other", [] { return failure<NEB_Mutex>(UNLOCK, EIO, true); },
         "errno|neb-mutex|195|" + std::to_string(EIO)},
        {"plain attribute memory",
         [] { return failure<NEB_NonRecursiveMutex>(ATTR_INIT, ENOMEM, false); },
         "9213|neb-nonrecursivemutex|69"},
        {"plain type", [] { return failure<NEB_NonRecursiveMutex>(SET_TYPE, EINVAL, false); },
         "errno|neb-nonrecursivemutex|74|" + std::to_string(EINVAL)},
        {"plain init", [] { return failure<NEB_NonRecursiveMutex>(MUTEX_INIT, EAGAIN, false); },
         "errno|neb-nonrecursivemutex|86|" + std::to_string(EAGAIN)},
        {"plain lock", [] { return failure<NEB_NonRecursiveMutex>(LOCK, EINVAL, true); },
         "9211|neb-nonrecursivemutex|146|mutex not initialized"},
        {"plain lock, other errors ignored",
         [] { return failure<NEB_NonRecursiveMutex>(LOCK, EDEADLK, false); }, "nothing"},
        {"plain unlock", [] { return failure<NEB_NonRecursiveMutex>(UNLOCK, EINVAL, true); },
         "9211|neb-nonrecursivemutex|167|mutex not initialized"},
    };
    // Rows share no lock, so one row's failure cannot disturb the next; the row name labels any
    // mismatch.
    for (const auto& row : rows) {
        EXPECT_EQ(row.run(), row.expected) << row.name;
    }
}

// A refused unlock throws but must not drop the hold: the count stays 1, and the next real unlock
// releases the last hold and so returns true.
TEST(NEB_Mutex, FailedUnlockKeepsTheHold) {
    NEB_Mutex mutex;
    mutex.lock();
    {
        Refuse refuse(&mutex, sizeof mutex, UNLOCK, EIO);
        EXPECT_THROW(mutex.unlock(), NEB_ErrnoException);
    }
    EXPECT_EQ(mutex.getLockCount(), 1);
    EXPECT_TRUE(mutex.unlock());
}

// The first lock and unlock run unwatched, so the watched lock below meets a mutex that has
// already been set up.
TEST(NEB_Mutex, LoopDetectorRetriesFourTimes) {
    NEB_Mutex mutex;
    mutex.lock();
    mutex.unlock();
    std::string what;
    // The retry messages go to standard output, so the output is captured for counting.
    testing::internal::CaptureStdout();
    {
        Refuse refuse(&mutex, sizeof mutex, LOCK, EAGAIN);
        what = raised([&] { mutex.lock(); });
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(what, "errno|neb-mutex|162|" + std::to_string(EAGAIN));
    // 5 refusals equal the first attempt plus four retries, and each retry prints one line, hence
    // the 4 lines expected below.
    EXPECT_EQ(gRefused[LOCK].load(), 5);
    const std::string line = "loop detector: try again to lock mutex 0x";
    std::size_t lines = 0;
    // Counts every occurrence, starting each new search one character after the last match.
    for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 4u) << out;
    // The lock that failed for good leaves no hold behind.
    EXPECT_EQ(mutex.getLockCount(), 0);
}

} // namespace
