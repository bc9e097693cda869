#include "unx/pkshrmem.h"

namespace {
char dummyMutex;
}

pkMutexHandle pkMutexCreate(void) { return &dummyMutex; }
int pkMutexAcquire(pkMutexHandle) { return 0; }
int pkMutexRelease(pkMutexHandle) { return 0; }
int pkMutexDestroy(pkMutexHandle) { return 0; }
int pkGlobalMutexAcquire(pkMutexHandle) { return 0; }
int pkGlobalMutexRelease(pkMutexHandle) { return 0; }
