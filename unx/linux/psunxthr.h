/* Linux specifics of the thread services. */
#ifndef UNX_LINUX_PSUNXTHR_H
#define UNX_LINUX_PSUNXTHR_H

#include <pthread.h>

/* With attributes as given; without, a recursive mutex. */
int psUnxMutexInit(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr);

/* Placeholders for platform adjustments of thread attributes and signals. */
void psUnxAttrHook(pthread_attr_t* attr);
void psUnxSignalHook(void);

#endif
