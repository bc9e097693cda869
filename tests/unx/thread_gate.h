// Test-side helpers for the thread services' tests: a gate that started
// threads wait on, and a bounded wait for a thread to be marked completed.
#ifndef TESTS_UNX_THREAD_GATE_H
#define TESTS_UNX_THREAD_GATE_H

#include <pthread.h>
#include <unistd.h>

#include "unx/psthread.h"

struct Gate {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    int open = 0;
    void release() {
        pthread_mutex_lock(&mutex);
        open = 1;
        pthread_cond_broadcast(&cond);
        pthread_mutex_unlock(&mutex);
    }
    void wait() {
        pthread_mutex_lock(&mutex);
        while (!open)
            pthread_cond_wait(&cond, &mutex);
        pthread_mutex_unlock(&mutex);
    }
};

inline void waitUntilCompleted(pthread_t id) {
    for (int i = 0; i < 2000 && psIsThreadAlive(id); ++i)
        usleep(1000);
}

#endif
