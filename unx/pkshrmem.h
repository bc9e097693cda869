/* Mutex handles of the client runtime.
 *
 * The message repository, the global return code and the logs lock with these
 * handles; in this runtime they are null mutexes: taking and releasing always
 * succeed at once, because their callers are serialised by the caller's own
 * lock. */
#ifndef UNX_PKSHRMEM_H
#define UNX_PKSHRMEM_H

typedef void* pkMutexHandle;

pkMutexHandle pkMutexCreate(void);
int pkMutexAcquire(pkMutexHandle handle);
int pkMutexRelease(pkMutexHandle handle);
int pkMutexDestroy(pkMutexHandle handle);
int pkGlobalMutexAcquire(pkMutexHandle handle);
int pkGlobalMutexRelease(pkMutexHandle handle);

#endif
