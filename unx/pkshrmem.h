/* Mutex handles and shared-memory segments of the client runtime.
 *
 * The message repository, the global return code and the logs lock with the
 * mutex handles; in this runtime they are null mutexes: taking and releasing
 * always succeed at once, because their callers are serialised by the
 * caller's own lock. */
#ifndef UNX_PKSHRMEM_H
#define UNX_PKSHRMEM_H

#include <cstddef>

typedef void* pkMutexHandle;

pkMutexHandle pkMutexCreate(void);
int pkMutexAcquire(pkMutexHandle handle);
int pkMutexRelease(pkMutexHandle handle);
int pkMutexDestroy(pkMutexHandle handle);
int pkGlobalMutexAcquire(pkMutexHandle handle);
int pkGlobalMutexRelease(pkMutexHandle handle);

/* A new private System V segment of size bytes, read and write for its owner
 * (the real user), attached where the system chooses; its id in *shmIdOut.
 * Null on failure (*shmIdOut -1 when the segment could not be made). */
void* pkShmCreate(size_t size, int* shmIdOut);

/* Detaches and removes the segment; nothing for id -1. */
void pkShmRelease(int shmId, void* address);

#endif
