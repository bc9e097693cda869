/* Instrumentation hooks of the thread services; empty in this runtime. */
#ifndef UNX_INSTRUMENTATION_H
#define UNX_INSTRUMENTATION_H

#include <pthread.h>

class Instrumentation {
public:
    Instrumentation() {}
    ~Instrumentation() {}
    void threadStart(pthread_t) {}
    int threadEnd(pthread_t) { return 0; }
    void threadEndDone(int) {}
    void beginCategory(int) {}
    void endCategory(int, int) {}

    /* The one process-wide instance. */
    static Instrumentation& instance();
};

enum { INSTR_CATEGORY_SLEEP = 17, INSTR_CATEGORY_THREAD_WAIT = 39 };

#endif
