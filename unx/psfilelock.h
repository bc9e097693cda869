/* Advisory lock file of a log: writers in several processes serialise on a
 * record lock over the whole file. Within one process the caller serialises
 * its own use. Every failure keeps its errno in lastErrno and writes its text
 * to the trace (class FILEOPS). */
#ifndef UNX_PSFILELOCK_H
#define UNX_PSFILELOCK_H

#include <cstdio>
#include <cwchar>
#include <fcntl.h>

class psFileLock {
public:
    psFileLock();
    ~psFileLock();
    psFileLock(const psFileLock&) = delete;
    psFileLock& operator=(const psFileLock&) = delete;

    /* Opens the lock file at path, creating it (private to the owner, then
     * with mode when mode is not 0) when it does not exist; anything but a
     * regular file found there is removed first and never opened or
     * followed, and a regular file is used only when it is the effective
     * user's or root's with a single name (psOpenOwnFile). The directory
     * is reached by the runtime's link rule of directories and everything
     * after that acts inside it. */
    bool createLockFile(const char* path, int mode);
    bool createLockFile(const wchar_t* path, int mode);
    /* The same for the file name inside the open directory, for a caller
     * that keeps the directory of its files (psOpenFileDirectory). */
    bool createLockFile(int directory, const char* name, int mode);
    /* A write lock over the whole file; with wait == 1 until it is granted. */
    bool lockExclusive(int wait);
    bool unlock();
    /* True when another process holds a lock on the file; its pid then
     * stays in lockRecord.l_pid. */
    bool isLocked();
    void closeLockFile();

    int fd;        /* -1 when no file is open */
    int lastErrno; /* of the last failing step; 0 after an open, -1 when reset */
    bool created;  /* the file was created by this object */
    FILE* stream;
    struct flock64 lockRecord;

private:
    void reset();
    /* True, with the failure recorded, for a null or empty name. */
    bool isEmptyName(const char* name, const char* label);
    bool createIn(int directory, const char* name, const char* path, int mode, const char* label);
    bool openExisting(int directory, const char* name, const char* path, const char* label);
    bool createNew(int directory, const char* name, const char* path, int mode, const char* label);
    bool adopt(int descriptor, bool madeHere, const char* path, const char* label);
    bool failed(const char* label, const char* format, const char* path);
    bool setLock(short type, int command, const char* label);
};

#endif
