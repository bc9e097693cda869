/* Portable thread services: recursive mutexes with return-code mapping,
 * conditions with a timed wait, thread creation with a registry of live
 * threads, delays, and the shutdown signal handling. */
#ifndef UNX_PSTHREAD_H
#define UNX_PSTHREAD_H

#include <cstddef>
#include <pthread.h>
#include <signal.h>

enum {
    PS_RC_OUT_OF_MEMORY = 102,
    PS_RC_INVALID = 109,
    PS_RC_UNKNOWN = 131,
    PS_RC_BUSY = 932,
    PS_RC_DEADLOCK = 936,
    PS_RC_TIMEOUT = 964
};

struct psThreadRequest {
    pthread_t* idOut;     /* receives the new thread's id; may be null */
    pthread_attr_t* attr; /* caller's attributes; null for a detached thread */
    void* (*startRoutine)(void*);
    int* detachStateOut; /* set to 0 for a joinable thread; may be null */
    void* reserved;
    void* arg;
    size_t stackSize; /* without caller attributes; 0 keeps the default */
};

int psMutexInit(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr, void* ignored);
int psMutexLock(pthread_mutex_t* mutex, void* ignored);
int psMutexUnlock(pthread_mutex_t* mutex);
int psMutexTryLock(pthread_mutex_t* mutex);
int psMutexDestroy(pthread_mutex_t* mutex);

int psCondInit(pthread_cond_t* cond);
int psCondSignal(pthread_cond_t* cond);
int psCondWait(pthread_cond_t* cond, pthread_mutex_t* mutex);
int psCondTimedWait(pthread_cond_t* cond, pthread_mutex_t* mutex, unsigned milliseconds,
                    int* predicate);
int psCondDestroy(pthread_cond_t* cond);

int psThreadCreate(psThreadRequest* request);
int psStartNamedThread(psThreadRequest* request, const char* name);
[[noreturn]] void psThreadExit(void* result);
void psMarkThreadAsCompleted(void* ignored);
int psIsThreadAlive(pthread_t thread);
int psThreadKill(pthread_t thread);
pthread_t psThreadSelf(void);
int psThreadEqual(pthread_t a, pthread_t b);
int psThreadYield(void);
int psIsMainThread(void);
pthread_t psGetMainThread(void);
int psGetPid(void);
int psIsShuttingDown(void);
int psAttrGetDetachState(const pthread_attr_t* attr, int* state);
int psThreadZero(void);
void psThreadNoopA(void* x);
void psThreadNoopB(void* x);
int psSetStackSize(pthread_attr_t* attr, size_t size);
void psDelay(unsigned milliseconds);

/* Signals and shutdown (Linux forms in unx/linux/psunxthr). */
int psSetSignalHandler(int signal, void (*handler)(int));
int psSetupSignals(sigset_t** blockOut);
int psWaitShutdown(sigset_t* block);
void psSendShutdown(int kind);
int psSignalShutdown(void);
/* Writes "<thread> thread, fatal error, signal <n>" to standard error and to
 * the fatal-report file, then ends the process by the signal's default
 * action; SIGUSR1 ends only the calling thread. */
void psFatalSignalHandler(int signal);
/* The file the fatal-signal report is also written to: the handler keeps a
 * copy of fd (closed on exec) that stays valid after the caller closes its
 * own; -1 forgets it. 0, or -1 when no copy could be made. */
int psSetFatalReportFile(int fd);

/* For the shutdown path only: marks the process as shutting down. */
void psSetShutdown(int value);

#endif
