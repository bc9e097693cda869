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

int nullOperation(pkMutex*) {
    return 0;
}

pkMutex nullMutex = {nullOperation, nullOperation};

/* Read and write for the owner; created anew each time. */
const int kShmFlags = IPC_CREAT | 0600;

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
    return &nullMutex;
}
int pkMutexAcquire(pkMutexHandle handle) {
    return handle ? handle->acquire(handle) : 0;
}
int pkMutexRelease(pkMutexHandle handle) {
    return handle ? handle->release(handle) : 0;
}
/* A handle belongs to whoever made it; the null mutex is never freed. */
int pkMutexDestroy(pkMutexHandle) {
    return 0;
}
int pkGlobalMutexAcquire(pkMutexHandle handle) {
    return pkMutexAcquire(handle);
}
int pkGlobalMutexRelease(pkMutexHandle handle) {
    return pkMutexRelease(handle);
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
        errno = error;
        return nullptr;
    }
    struct shmid_ds status;
    if (shmctl(id, IPC_STAT, &status) == 0) {
        status.shm_perm.uid = getuid();
        shmctl(id, IPC_SET, &status);
    }
    void* address = shmat(id, nullptr, 0);
    if (address == (void*)-1) {
        int error = errno;
        trErrorPrintf(kSource, __LINE__, TR_COMM,
                      "Unable to attach shared memory block, errno = %d.\n", error);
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
    if (shmId == -1)
        return;
    shmdt(address);
    shmctl(shmId, IPC_RMID, nullptr);
}
