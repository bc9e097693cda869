/*
 * Provides the client's shared memory as a private System V segment, plus mutex calls that do
 * nothing. pkShmCreate creates and attaches a segment, returning its address and id. pkShmRelease
 * takes that same id and address to detach and remove it. Each mutex call returns at once with
 * success, and the handle is the address of one static byte.
 */
#include "unx/pkshrmem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include "ut/trace.h"

namespace {

const char kSource[] = "../unx/pkshrmem";

char dummyMutex;

/* Read and write for the owner; created anew each time. */
const int kShmFlags = IPC_CREAT | 0600;

// Gives symbolic names for six errno values; any other value is written as a decimal number into
// buffer, which is then returned.
const char* errnoName(int value, char* buffer, size_t size) {
    switch (value) {
    case ENOENT:
        return "ENOENT";
    case ENOMEM:
        return "ENOMEM";
    case EACCES:
        return "EACCES";
    case EEXIST:
        return "EEXIST";
    case EINVAL:
        return "EINVAL";
    case EIDRM:
        return "EIDRM";
    default:
        snprintf(buffer, size, "%d", value);
        return buffer;
    }
}

} // namespace

pkMutexHandle pkMutexCreate(void) {
    return &dummyMutex;
}
int pkMutexAcquire(pkMutexHandle) {
    return 0;
}
int pkMutexRelease(pkMutexHandle) {
    return 0;
}
int pkMutexDestroy(pkMutexHandle) {
    return 0;
}
int pkGlobalMutexAcquire(pkMutexHandle) {
    return 0;
}
int pkGlobalMutexRelease(pkMutexHandle) {
    return 0;
}

void* pkShmCreate(size_t size, int* shmIdOut) {
    int id = shmget(IPC_PRIVATE, size, kShmFlags);
    if (id == -1) {
        int error = errno;
        char number[16];
        trErrorPrintf(kSource, __LINE__, TR_COMM,
                      "Error allocating Shared Memory block: errno(%s), reason(%s), shmflg(%o)\n",
                      errnoName(error, number, sizeof number), strerror(error), kShmFlags);
        *shmIdOut = -1;
        // Tracing may change errno, so the shmget error is restored for the caller.
        errno = error;
        return nullptr;
    }
    struct shmid_ds status;
    // The segment's owner is set to the real user id; a failure here is ignored.
    if (shmctl(id, IPC_STAT, &status) == 0) {
        status.shm_perm.uid = getuid();
        shmctl(id, IPC_SET, &status);
    }
    void* address = shmat(id, nullptr, 0);
    if (address == (void*)-1) {
        int error = errno;
        trErrorPrintf(kSource, __LINE__, TR_COMM,
                      "Unable to attach shared memory block, errno = %d.\n", error);
        // The segment that could not be attached is removed so it does not outlive the failure.
        shmctl(id, IPC_RMID, nullptr);
        errno = error;
        return nullptr;
    }
    if (TR_COMM || TR_GENERAL)
        trPrintf(kSource, __LINE__, "Value of shrMemP (sys-client): %p\n", address);
    *shmIdOut = id;
    return address;
}

void pkShmRelease(int shmId, void* address) {
    // -1 is the id a failed pkShmCreate stores, so nothing is detached.
    if (shmId == -1)
        return;
    shmdt(address);
    shmctl(shmId, IPC_RMID, nullptr);
}
