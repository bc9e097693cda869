/*
 * Wraps POSIX threads, mutexes, conditions and signals for the runtime. psThreadCreate starts each
 * of its threads through a trampoline that keeps SIGUSR1 blocked until a cleanup handler is
 * pushed, so any way out of the thread clears its entry in a registry of alive flags guarded by
 * one mutex. psThreadKill signals only threads flagged alive there, and psFatalSignalHandler turns
 * that SIGUSR1 into pthread_exit. psSetupSignals must run before other threads start: it installs
 * the fatal handler and blocks a shutdown set that psWaitShutdown later takes with sigwait. From
 * then on a shared shutdown flag makes the mutex calls and psCondDestroy return 0 without touching
 * their objects, and faults are reported with async-signal-safe writes before the process ends on
 * the signal's default action.
 */
#include "unx/psthread.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sched.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "unx/instrumentation.h"
#include "unx/linux/psunxthr.h"
#include "ut/trace.h"

namespace {

const char kSource[] = "psthread";

// Set by StaticInit, so it holds the thread that ran this file's static initialization;
// psIsMainThread and psGetMainThread compare against or return this value.
pthread_t psMainThread;
// Once nonzero, psMutexLock, psMutexUnlock, psMutexTryLock, psMutexDestroy and psCondDestroy
// return 0 without touching their object. psWaitShutdown and psSetShutdown store to it.
std::atomic<int> psShutdown{0};
// Its address is the exit value of a thread ended by SIGUSR1, so a joiner of a killed thread
// receives this pointer.
int psThreadExitValue = 0;

/* The registry of live threads. A thread is only signalled while it is known
 * alive here, and it leaves as its last act, both under the same mutex. */
pthread_mutex_t aliveMutex = PTHREAD_MUTEX_INITIALIZER;
// Created on first use by aliveFlag and deleted at exit. Keying a std::map on pthread_t needs
// pthread_t to compare with <, as it does where pthread_t is an integer.
std::map<pthread_t, int>* psAliveThreads = nullptr;

// The caller must hold aliveMutex. operator[] inserts a 0 entry for an unknown id, so asking about
// a thread never created returns 0 and grows the map; entries are never erased, and a completed
// thread keeps 0 until a new thread with the same id sets it to 1 again.
int& aliveFlag(pthread_t id) {
    if (!psAliveThreads)
        psAliveThreads = new std::map<pthread_t, int>();
    return (*psAliveThreads)[id];
}

// Registered with atexit by StaticInit. It deletes under the mutex so no lookup is mid-way; a
// later aliveFlag call would build a new, empty map.
void destroyAliveMap() {
    pthread_mutex_lock(&aliveMutex);
    delete psAliveThreads;
    psAliveThreads = nullptr;
    pthread_mutex_unlock(&aliveMutex);
}

struct StaticInit {
    // Runs during static initialization. Marking the main thread alive lets psThreadKill target it
    // as well.
    StaticInit() {
        psMainThread = pthread_self();
        pthread_mutex_lock(&aliveMutex);
        aliveFlag(psMainThread) = 1;
        pthread_mutex_unlock(&aliveMutex);
        atexit(destroyAliveMap);
    }
} staticInit;

/* What every thread runs first: the caller's routine, and on every way out
 * (return, psThreadExit, cancellation, SIGUSR1) the mark as completed. */
struct Start {
    void* (*routine)(void*);
    void* arg;
};

// Wraps psMarkThreadAsCompleted in the void(void*) shape that pthread_cleanup_push requires; the
// argument is unused.
void completed(void*) {
    psMarkThreadAsCompleted(nullptr);
}

/* A kill taken here unwinds through a frame of its own, without cleanups, so
 * that the unwinder finds the trampoline's cleanup at an ordinary call. */
__attribute__((noinline)) void unblockKill() {
    sigset_t kill;
    sigemptyset(&kill);
    sigaddset(&kill, SIGUSR1);
    // POSIX delivers at least one pending unblocked signal before pthread_sigmask returns, so a
    // kill sent while the thread was starting lands here, after the cleanup is pushed.
    pthread_sigmask(SIG_UNBLOCK, &kill, nullptr);
}
/* Called through a pointer the compiler cannot see through, so that the call
 * is not taken for one that never unwinds. */
void (*volatile unblockKillCall)() = unblockKill;

void* threadTrampoline(void* p) {
    // The block was allocated by psThreadCreate and handed over through pthread_create; it is
    // copied before being freed, and this thread owns it.
    Start start = *static_cast<Start*>(p);
    free(p);
    // pthread_cleanup_push and pop may be macros that open and close a block, so result is
    // declared outside it to stay usable after the pop.
    void* result = nullptr;
    pthread_cleanup_push(completed, nullptr);
    /* The thread was started with the kill signal blocked: a kill that came
     * before this point is taken only now that the mark is sure to run. */
    unblockKillCall();
    result = start.routine(start.arg);
    // The argument 1 runs completed on a normal return too, so the mark happens on every exit
    // path.
    pthread_cleanup_pop(1);
    return result;
}

struct NamedStart {
    void* (*routine)(void*);
    void* arg;
};

// Runs inside threadTrampoline as the routine given to psThreadCreate. It frees the block from
// psStartNamedThread after copying it, and the named routine's return value is dropped, so the
// thread's result is always null.
void* psNamedThreadStart(void* p) {
    NamedStart node = *static_cast<NamedStart*>(p);
    free(p);
    node.routine(node.arg);
    return nullptr;
}

} // namespace

int psMutexInit(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr, void*) {
    return psUnxMutexInit(mutex, attr);
}

// During shutdown it returns 0 without locking. EDEADLK arises only for mutexes that check
// ownership, when the owner locks again; every other failure code is reported as
// PS_RC_OUT_OF_MEMORY.
int psMutexLock(pthread_mutex_t* mutex, void*) {
    if (psShutdown.load())
        return 0;
    int rc = pthread_mutex_lock(mutex);
    if (rc == 0)
        return 0;
    if (rc == EDEADLK) {
        if (TR_THREAD)
            trPrintf(kSource, __LINE__, "psMutexLock : D E A D L O C K\n");
        return PS_RC_DEADLOCK;
    }
    if (TR_THREAD)
        trPrintf(kSource, __LINE__, "psMutexLock : OUT OF MEMORY\n");
    return PS_RC_OUT_OF_MEMORY;
}

// Unlike psMutexLock, this returns pthread_mutex_unlock's code unmapped.
int psMutexUnlock(pthread_mutex_t* mutex) {
    if (psShutdown.load())
        return 0;
    return pthread_mutex_unlock(mutex);
}

int psMutexTryLock(pthread_mutex_t* mutex) {
    if (psShutdown.load())
        return 0;
    int rc = pthread_mutex_trylock(mutex);
    if (rc == 0)
        return 0;
    // EBUSY means another thread holds the mutex; every other failure collapses to -1.
    return rc == EBUSY ? PS_RC_BUSY : -1;
}

int psMutexDestroy(pthread_mutex_t* mutex) {
    if (psShutdown.load())
        return 0;
    int rc = pthread_mutex_destroy(mutex);
    if (rc == 0)
        return 0;
    // The two known cases return the fixed numbers 16 and 22, and any other code passes through
    // unchanged.
    if (rc == EBUSY) {
        if (TR_THREAD)
            trPrintf(kSource, __LINE__, "%s: The mutex is busy\n", "psMutexDestroy()");
        return 16;
    }
    if (rc == EINVAL) {
        if (TR_THREAD)
            trPrintf(kSource, __LINE__, "%s: Invalid mutex\n", "psMutexDestroy()");
        return 22;
    }
    if (TR_THREAD)
        trPrintf(kSource, __LINE__, "%s: pthread_mutex_destroy() returned %d\n", "psMutexDestroy()",
                 rc);
    return rc;
}

// Default attributes leave the condition on the system realtime clock, which is the clock
// psCondTimedWait reads with gettimeofday for its deadline; switching this condition to another
// clock would shift every timed wait.
int psCondInit(pthread_cond_t* cond) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    int rc = pthread_cond_init(cond, &attr);
    if (rc != 0)
        trErrorPrintf(kSource, __LINE__, TR_THREAD, "Create condition failed: %d.\n", rc);
    pthread_condattr_destroy(&attr);
    return rc;
}

int psCondSignal(pthread_cond_t* cond) {
    int rc = pthread_cond_signal(cond);
    if (rc != 0)
        trErrorPrintf(kSource, __LINE__, TR_THREAD, "Signal condition failed: %d.\n", rc);
    return rc;
}

// The caller must hold mutex. A return of 0 can also follow a spurious wakeup, so the caller
// rechecks its own condition.
int psCondWait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
    Instrumentation::instance().beginCategory(INSTR_CATEGORY_THREAD_WAIT);
    int rc = pthread_cond_wait(cond, mutex);
    Instrumentation::instance().endCategory(INSTR_CATEGORY_THREAD_WAIT, 0);
    if (rc != 0) {
        if (TR_THREAD)
            trPrintf(kSource, __LINE__, "Condition wait failed: error %d\n", rc);
        return PS_RC_UNKNOWN;
    }
    return 0;
}

int psCondTimedWait(pthread_cond_t* cond, pthread_mutex_t* mutex, unsigned milliseconds,
                    int* predicate) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    // Builds an absolute deadline. Example: tv_usec 900000 and 1500 ms give nanos 900,000,000 +
    // 500,000,000 = 1,400,000,000, so tv_sec gains 1 + 1 and tv_nsec is 400,000,000, i.e. 2.4 s
    // ahead.
    long long nanos = (long long)now.tv_usec * 1000 + (long long)(milliseconds % 1000) * 1000000;
    struct timespec deadline;
    deadline.tv_sec = now.tv_sec + milliseconds / 1000 + (time_t)(nanos / 1000000000);
    deadline.tv_nsec = (long)(nanos % 1000000000);
    // The deadline is fixed, so waking again does not extend the wait. With a null predicate a
    // wakeup loops back, so the call returns only PS_RC_TIMEOUT or an error. The predicate is read
    // with the mutex held, since the wait reacquires it, and is checked once more on timeout.
    for (;;) {
        int rc = pthread_cond_timedwait(cond, mutex, &deadline);
        if (rc == 0) {
            if (predicate && *predicate)
                return 0;
            continue;
        }
        if (rc == ETIMEDOUT)
            return (predicate && *predicate) ? 0 : PS_RC_TIMEOUT;
        return rc;
    }
}

int psCondDestroy(pthread_cond_t* cond) {
    if (psShutdown.load())
        return 0;
    int rc;
    // While waiters still block the destroy, wakes them all and yields so they can leave; it
    // repeats until the result is anything but EBUSY.
    while ((rc = pthread_cond_destroy(cond)) == EBUSY) {
        pthread_cond_broadcast(cond);
        sched_yield();
    }
    if (rc != 0)
        trErrorPrintf(kSource, __LINE__, TR_THREAD, "Destroy condition failed: %d.\n", rc);
    return rc;
}

// Returns PS_RC_INVALID for a missing request or routine, -1 if the start block cannot be
// allocated, otherwise pthread_create's code. Without attributes the thread is detached, with an
// optional stack size; given attributes are used as the caller set them, and 0 is written to
// detachStateOut only when they are joinable.
int psThreadCreate(psThreadRequest* request) {
    if (!request || !request->startRoutine)
        return PS_RC_INVALID;
    Start* start = static_cast<Start*>(malloc(sizeof(Start)));
    if (!start)
        return -1;
    start->routine = request->startRoutine;
    start->arg = request->arg;
    pthread_t local{};
    // The registry is keyed by the new id, so a local slot is used when the caller does not want
    // it.
    pthread_t* idOut = request->idOut ? request->idOut : &local;

    int rc;
    /* The registry's mutex is held over the creation so that the new thread
     * cannot mark itself completed before it was marked alive. */
    sigset_t kill, saved;
    sigemptyset(&kill);
    sigaddset(&kill, SIGUSR1);
    // A new thread inherits the creator's signal mask, so it starts with SIGUSR1 blocked until its
    // trampoline has pushed the cleanup; the saved mask is restored below.
    pthread_sigmask(SIG_BLOCK, &kill, &saved);
    // If the new thread could finish first, its 0 would be overwritten by the 1 below and it would
    // seem alive for good.
    pthread_mutex_lock(&aliveMutex);
    if (!request->attr) {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        // A stack size of 0 keeps the attribute's default.
        if (request->stackSize)
            psSetStackSize(&attr, request->stackSize);
        psUnxAttrHook(&attr);
        rc = pthread_create(idOut, &attr, threadTrampoline, start);
        pthread_attr_destroy(&attr);
    } else {
        int state;
        if (pthread_attr_getdetachstate(request->attr, &state) == 0 &&
            state == PTHREAD_CREATE_JOINABLE && request->detachStateOut)
            *request->detachStateOut = 0;
        psUnxAttrHook(request->attr);
        rc = pthread_create(idOut, request->attr, threadTrampoline, start);
    }
    if (rc == 0) {
        aliveFlag(*idOut) = 1;
        if (TR_THREAD)
            trPrintf(kSource, __LINE__, "psThreadCreate(): mark thread(%u) as being alive.\n",
                     (unsigned)*idOut);
    } else {
        // No thread will free the block when creation fails; on success the trampoline frees it.
        free(start);
    }
    pthread_mutex_unlock(&aliveMutex);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    Instrumentation::instance().threadStart(*idOut);
    return rc;
}

// The name only reaches the trace. The caller's request is copied, so it is left unchanged; on
// success the NamedStart block is freed by psNamedThreadStart, on failure here.
int psStartNamedThread(psThreadRequest* request, const char* name) {
    /* The wrapper below would otherwise start and call a null routine. */
    if (!request || !request->startRoutine)
        return PS_RC_INVALID;
    if (TR_THREAD)
        trPrintf(kSource, __LINE__, "Starting thread %s\n", name ? name : "");
    NamedStart* node = static_cast<NamedStart*>(malloc(sizeof(NamedStart)));
    if (!node)
        return -1;
    node->routine = request->startRoutine;
    node->arg = request->arg;
    psThreadRequest named = *request;
    named.startRoutine = psNamedThreadStart;
    named.arg = node;
    int rc = psThreadCreate(&named);
    if (rc != 0)
        free(node);
    return rc;
}

// pthread_exit never returns. The completion mark depends on the trampoline's cleanup, so a thread
// not started by psThreadCreate keeps its flag.
void psThreadExit(void* result) {
    if (TR_THREAD)
        trPrintf(kSource, __LINE__, "Thread %d exit called.\n", (int)pthread_self());
    Instrumentation& in = Instrumentation::instance();
    in.threadEndDone(in.threadEnd(pthread_self()));
    /* Unwinding runs the trampoline's cleanup, which marks the thread completed. */
    pthread_exit(result);
}

// Writes 0 rather than erasing the entry, so later queries for this id still answer 0.
void psMarkThreadAsCompleted(void*) {
    pthread_t self = pthread_self();
    pthread_mutex_lock(&aliveMutex);
    aliveFlag(self) = 0;
    pthread_mutex_unlock(&aliveMutex);
    if (TR_THREAD)
        trPrintf(kSource, __LINE__, "psMarkThreadAsCompleted(%u): done.\n", (unsigned)self);
}

int psIsThreadAlive(pthread_t thread) {
    pthread_mutex_lock(&aliveMutex);
    int alive = aliveFlag(thread);
    pthread_mutex_unlock(&aliveMutex);
    if (TR_THREAD)
        trPrintf(kSource, __LINE__, "psIsThreadAlive(%u): isAlive(%d)\n", (unsigned)thread, alive);
    return alive;
}

// Returns -1 unless psFatalSignalHandler is installed for SIGUSR1, pthread_kill's code for a live
// thread, and 0 with no signal sent when the thread is not flagged alive. Holding the mutex while
// sending keeps the target blocked in its cleanup, so its id stays valid during the send.
int psThreadKill(pthread_t thread) {
    /* SIGUSR1 without our handler would end the whole process. */
    struct sigaction current;
    if (sigaction(SIGUSR1, nullptr, &current) != 0 || current.sa_handler != psFatalSignalHandler)
        return -1;
    int rc = 0;
    pthread_mutex_lock(&aliveMutex);
    if (aliveFlag(thread)) {
        rc = pthread_kill(thread, SIGUSR1);
        if (rc != 0 && TR_THREAD)
            trPrintf(kSource, __LINE__,
                     "psThreadKill(): pthread_kill() returned rc(%d) for tid(%u) due to errno(%d), "
                     "reason:(%s)\n",
                     rc, (unsigned)thread, rc, strerror(rc));
    } else if (TR_THREAD) {
        trPrintf(kSource, __LINE__,
                 "psThreadKill(): tid(%u) has exited already or never existed!\n",
                 (unsigned)thread);
    }
    pthread_mutex_unlock(&aliveMutex);
    return rc;
}

pthread_t psThreadSelf(void) {
    return pthread_self();
}
int psThreadEqual(pthread_t a, pthread_t b) {
    return pthread_equal(a, b) ? 1 : 0;
}
int psThreadYield(void) {
    return sched_yield();
}
int psIsMainThread(void) {
    return pthread_equal(pthread_self(), psMainThread) ? 1 : 0;
}
pthread_t psGetMainThread(void) {
    return psMainThread;
}
int psGetPid(void) {
    return (int)getpid();
}
int psIsShuttingDown(void) {
    return psShutdown.load();
}
void psSetShutdown(int value) {
    psShutdown.store(value);
}
int psAttrGetDetachState(const pthread_attr_t* attr, int* state) {
    return pthread_attr_getdetachstate(attr, state);
}
int psThreadZero(void) {
    return 0;
}
void psThreadNoopA(void*) {}
void psThreadNoopB(void*) {}

// psThreadCreate does not check this result, so a rejected size still lets the thread start with
// whatever the attribute then holds.
int psSetStackSize(pthread_attr_t* attr, size_t size) {
    if (!attr)
        return PS_RC_INVALID;
    int rc = pthread_attr_setstacksize(attr, size);
    if (TR_THREAD) {
        if (rc == 0)
            trPrintf(kSource, __LINE__, "pthread_attr_setstacksize: new stacksize=%u\n",
                     (unsigned)size);
        else
            trPrintf(kSource, __LINE__, "pthread_attr_setstacksize failed: errno=%d\n", rc);
    }
    return rc;
}

void psDelay(unsigned milliseconds) {
    Instrumentation::instance().beginCategory(INSTR_CATEGORY_SLEEP);
    bool talk = TR_THREAD_STATUS && milliseconds > 999;
    if (talk)
        trPrintf(kSource, __LINE__, "Thread %d delaying for %d milliseconds.\n",
                 (int)pthread_self(), (int)milliseconds);
    struct timeval tv;
    // Example: 2500 ms gives tv_sec 2 and tv_usec 500000. select with no descriptors only sleeps;
    // a caught signal ends it early, and the remaining time is not waited.
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    select(0, nullptr, nullptr, nullptr, &tv);
    if (talk)
        trPrintf(kSource, __LINE__, "Thread %d awakened.\n", (int)pthread_self());
    Instrumentation::instance().endCategory(INSTR_CATEGORY_SLEEP, 0);
}

namespace {
// The first seven entries get psFatalSignalHandler in psSetupSignals; the last five form the
// shutdown set that is blocked and taken by sigwait.
const int psSignalTable[12] = {SIGILL,  SIGFPE,  SIGBUS,  SIGSEGV, SIGUSR1, SIGABRT,
                               SIGTRAP, SIGQUIT, SIGTERM, SIGPWR,  SIGXCPU, SIGXFSZ};
}

// No SA_RESTART, so system calls interrupted by this handler fail with EINTR; without SA_NODEFER
// the signal stays blocked while its own handler runs.
int psSetSignalHandler(int signal, void (*handler)(int)) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    return sigaction(signal, &action, nullptr);
}

// Must run before other threads start: they inherit the block on the shutdown set, so only sigwait
// receives those signals. Ignoring SIGPIPE turns writes to a closed pipe or socket into EPIPE
// errors. The set pair is handed to blockOut even on failure, for the caller to free; without
// blockOut it is freed here.
int psSetupSignals(sigset_t** blockOut) {
    psSetSignalHandler(SIGPIPE, SIG_IGN);
    psUnxSignalHook();
    sigset_t* block = static_cast<sigset_t*>(malloc(2 * sizeof(sigset_t)));
    if (!block)
        return -1;
    int rc = sigemptyset(&block[0]);
    // The rc test stops the loop at the first failing sigaddset.
    for (int i = 0; i < 7 && rc == 0; ++i)
        rc = sigaddset(&block[0], psSignalTable[i]);
    if (rc == 0)
        rc = sigemptyset(&block[1]);
    for (int i = 7; i < 12 && rc == 0; ++i)
        rc = sigaddset(&block[1], psSignalTable[i]);
    if (rc == 0)
        rc = pthread_sigmask(SIG_BLOCK, &block[1], nullptr);
    if (rc == 0) {
        for (int i = 0; i < 7; ++i) {
            if (psSetSignalHandler(psSignalTable[i], psFatalSignalHandler) != 0) {
                trErrorPrintf(kSource, __LINE__, TR_THREAD,
                              "Unable to establish handler for trap %d.\n", psSignalTable[i]);
                rc = -1;
                break;
            }
        }
    } else {
        rc = -1;
    }
    if (blockOut)
        *blockOut = block;
    else
        free(block);
    return rc;
}

// block must be the pair built by psSetupSignals; only its second set is waited on. The shutdown
// flag is set even when sigwait fails, so the mutex calls stop working either way.
int psWaitShutdown(sigset_t* block) {
    int sig = 0;
    int rc;
    for (;;) {
        rc = sigwait(&block[1], &sig);
        if (TR_THREAD)
            trPrintf(kSource, __LINE__,
                     "psWaitShutdown: sigwait returned(%d), reason(%s), errno(%d), reason(%s)\n",
                     rc, strerror(rc), errno, strerror(errno));
        if (rc != EINTR)
            break;
        if (TR_THREAD)
            trPrintf(kSource, __LINE__, "psWaitShutdown: continue waiting...\n");
    }
    psShutdown.store(1);
    if (rc != 0) {
        if (TR_THREAD)
            trPrintf(kSource, __LINE__,
                     "sigwait failed in pkWaitshutdown. returned: %d, (errno %d: reason %s)\n", rc,
                     errno, strerror(errno));
        return -1;
    }
    if (TR_THREAD)
        trPrintf(kSource, __LINE__, "WOLT shutting down, signal %s (%d) \n",
                 sig == 2    ? "SIGINT"
                 : sig == 3  ? "SIGQUIT"
                 : sig == 15 ? "SIGTERM"
                             : "",
                 sig);
    return 0;
}

void psSendShutdown(int kind) {
    // SIGTERM is in the shutdown set, so once psSetupSignals has run it wakes psWaitShutdown's
    // sigwait rather than ending the process; kinds other than 1 only trace.
    if (kind == 1)
        kill(getpid(), SIGTERM);
    else if (TR_THREAD)
        trPrintf(kSource, __LINE__, "Called with invalid signal (%d).\n", kind);
}

int psSignalShutdown(void) {
    return kill(getpid(), SIGTERM);
}

namespace {

/* A copy of the error log's descriptor for the fatal-signal report; -1 for
 * none. */
std::atomic<int> fatalReportFd{-1};

// Both fstat calls must succeed; matching device and inode makes two separately opened descriptors
// of one file count as the same.
bool sameFile(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

/* text at *used in out (size bytes, terminated), cut at its end. */
void put(char* out, size_t size, size_t* used, const char* text) {
    // Stops with room left for the terminator. Example: size 5, used 0 and "abcdef" copy "abcd",
    // leave used at 4 and write 0 at out[4].
    while (*text && *used + 1 < size)
        out[(*used)++] = *text++;
    out[*used] = 0;
}

/* The number in decimal, without the formatting functions. */
void putNumber(char* out, size_t size, size_t* used, int number) {
    char digits[16];
    int n = 0;
    // Negating in unsigned arithmetic avoids signed overflow: INT_MIN becomes 2147483648. Digits
    // come out lowest first and the sign is appended last, so reversing -45's "54-" gives "-45";
    // 16 bytes hold 10 digits, a sign and the terminator.
    unsigned value = number < 0 ? 0u - (unsigned)number : (unsigned)number;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    if (number < 0)
        digits[n++] = '-';
    char text[16];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = 0;
    put(out, size, used, text);
}

void writeAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        // Partial writes continue from where they stopped; any other error or a zero-length write
        // gives up silently, since the handler has nowhere to report it.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= (size_t)n;
    }
}

} // namespace

// A negative fd drops and closes the kept copy. The copy is close-on-exec and numbered 3 or
// higher, away from the standard descriptors, and the caller may close its own fd afterwards. The
// sameFile check also keeps dup3 from ever seeing equal numbers, which it rejects with EINVAL.
int psSetFatalReportFile(int fd) {
    if (fd < 0) {
        int old = fatalReportFd.exchange(-1);
        if (old >= 0)
            close(old);
        return 0;
    }
    int current = fatalReportFd.load();
    if (current >= 0) {
        if (sameFile(current, fd))
            return 0;
        /* The kept number now names the new file: a report under way writes
         * to one file or the other, never to a descriptor reused elsewhere. */
        return dup3(fd, current, O_CLOEXEC) < 0 ? -1 : 0;
    }
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0)
        return -1;
    if (!fatalReportFd.compare_exchange_strong(current, copy))
        close(copy); /* another thread kept its copy first */
    return 0;
}

/* A fatal signal may come from inside the allocator or the standard I/O with
 * their locks held (the allocator aborts on a corrupted heap while it holds
 * its lock), so the report is built and written with async-signal-safe calls
 * only: no trace, no catalog, no allocation. */
void psFatalSignalHandler(int signal) {
    trThreadRegistry* registry = trGetThreadRegistry();
    const trThreadRecord* thread = registry ? registry->currentThread() : nullptr;
    // Without a registry or a named record the report uses "Unknown".
    const char* name = thread && thread->name() ? thread->name() : "Unknown";
    if (signal == SIGUSR1) {
        /* The kill of one thread by psThreadKill, not a fault. */
        if (TR_THREAD)
            trPrintf(kSource, __LINE__, "%s thread %u terminating on signal %d\n", name,
                     (unsigned)pthread_self(), signal);
        // Unwinding from here runs the trampoline's cleanup, so a thread started by psThreadCreate
        // is marked completed.
        pthread_exit(&psThreadExitValue);
    }
    char report[192];
    size_t used = 0;
    // Capping the name at 144 bytes leaves 48 for the rest: 29 bytes of fixed text, at most 11 for
    // the number, the newline and the terminator.
    put(report, sizeof report - 48, &used, name);
    put(report, sizeof report, &used, " thread, fatal error, signal ");
    putNumber(report, sizeof report, &used, signal);
    put(report, sizeof report, &used, "\n");
    writeAll(STDERR_FILENO, report, used);
    int log = fatalReportFd.load();
    if (log >= 0)
        writeAll(log, report, used);

    /* The signal's own default action ends the process (with a core where
     * the system makes one): it is taken as soon as the handler unblocks it. */
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // The signal is blocked during its own handler, so raise only leaves it pending; unblocking it
    // below delivers it with the default action.
    raise(signal);
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, signal);
    pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
    // SIGABRT carries psFatalSignalHandler, so it is reset first; abort then cannot re-enter this
    // handler if the process is still running.
    sigaction(SIGABRT, &action, nullptr);
    abort();
}
