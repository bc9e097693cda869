/*
 * Initializes mutexes for the thread services, recursive when no attributes are given, and defines
 * empty platform hooks.
 */
#include "unx/linux/psunxthr.h"

int psUnxMutexInit(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr) {
    if (attr)
        return pthread_mutex_init(mutex, attr);
    pthread_mutexattr_t recursive;
    int rc = pthread_mutexattr_init(&recursive);
    if (rc != 0)
        return rc;
    pthread_mutexattr_settype(&recursive, PTHREAD_MUTEX_RECURSIVE);
    rc = pthread_mutex_init(mutex, &recursive);
    // Destroying the attribute object leaves the already initialized mutex unaffected.
    pthread_mutexattr_destroy(&recursive);
    return rc;
}

void psUnxAttrHook(pthread_attr_t*) {}
void psUnxSignalHook(void) {}
