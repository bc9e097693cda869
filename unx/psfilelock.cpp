/*
 * Manages a lock file opened as a stdio stream and places whole-file fcntl record locks on it. The
 * three createLockFile forms (narrow path, directory descriptor plus name, wide path) all lead to
 * createIn. createIn examines the name without following links inside the directory descriptor,
 * then opens an existing regular file or replaces any other entry with a newly created private
 * one; adopt wraps the descriptor in the stream and sets fd. lockExclusive, unlock and isLocked
 * act on fd, so they need a successful create first. closeLockFile, also run by the destructor,
 * closes the stream and resets every field. Failures leave errno in lastErrno and are traced
 * through nlTracePrintf.
 */
#include "unx/psfilelock.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "unx/psfile.h"
#include "unx/psfiletree.h"
#include "unx/psio.h"
#include "ut/trace.h"

/* Trace text of the message layer above. */
void nlTracePrintf(unsigned char classFlag, const char* file, unsigned line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

namespace {

const char kSource[] = "../unx/psfilelock";

} // namespace

// lastErrno is -1 until an operation runs, 0 after a success and the failing errno after a
// failure.
psFileLock::psFileLock() : fd(-1), lastErrno(-1), created(false), stream(nullptr), lockRecord() {}

psFileLock::~psFileLock() {
    closeLockFile();
}

void psFileLock::reset() {
    fd = -1;
    lastErrno = -1;
    created = false;
    stream = nullptr;
    memset(&lockRecord, 0, sizeof lockRecord);
}

bool psFileLock::failed(const char* label, const char* call, const char* path) {
    // errno is copied before tracing can change it. The result is always false, so callers can
    // write "return failed(...)".
    lastErrno = errno;
    nlTracePrintf(TR_FILEOPS, kSource, __LINE__, "(%s): %s(%s) failed with errno: %d (%s)\n", label,
                  call, path, lastErrno, strerror(lastErrno));
    return false;
}

bool psFileLock::isEmptyName(const char* name, const char* label) {
    if (name && *name)
        return false;
    // A null or empty name is reported as EACCES.
    lastErrno = EACCES;
    nlTracePrintf(TR_FILEOPS, kSource, __LINE__, "(%s): the passed-in lock file name is empty!\n",
                  label);
    return true;
}

bool psFileLock::createLockFile(const char* path, int mode) {
    static const char label[] = "psFileLock::createLockFile";
    FuncTraceGuard guard(kSource, __LINE__, label);
    // An object that already holds a stream succeeds without looking at path, so a second call
    // keeps the first file.
    if (stream)
        return true;
    if (isEmptyName(path, label))
        return false;
    std::string name;
    psDescriptor directory(psOpenFileDirectory(path, name));
    if (directory.get() < 0)
        return failed(label, "open", path);
    // From here on everything is done by the component left in name, relative to the directory
    // descriptor.
    return createIn(directory.get(), name.c_str(), path, mode, label);
}

bool psFileLock::createLockFile(int directory, const char* name, int mode) {
    static const char label[] = "psFileLock::createLockFile(directory)";
    FuncTraceGuard guard(kSource, __LINE__, label);
    if (stream)
        return true;
    if (isEmptyName(name, label))
        return false;
    // name also serves as the path shown in traces.
    return createIn(directory, name, name, mode, label);
}

/* Everything after the directory is found acts inside it by name: a
 * directory on the way that is swapped meanwhile changes nothing. */
bool psFileLock::createIn(int directory, const char* name, const char* path, int mode,
                          const char* label) {
    struct stat64 status;
    // AT_SYMLINK_NOFOLLOW makes a link at the name show as a link, so the branch below removes the
    // link itself rather than using its target.
    if (fstatat64(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return createNew(directory, name, path, mode, label);
        return failed(label, "lstat", path);
    }
    if (S_ISREG(status.st_mode))
        return openExisting(directory, name, path, label);
    // A directory goes with AT_REMOVEDIR, which succeeds only when it is empty; anything else is
    // unlinked.
    if (unlinkat(directory, name, S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) != 0)
        return failed(label, "remove", path);
    nlTracePrintf(TR_FILEOPS, kSource, __LINE__,
                  "(%s): a non-regular lock file %s has been detected.\n", label, path);
    return createNew(directory, name, path, mode, label);
}

bool psFileLock::createLockFile(const wchar_t* path, int mode) {
    static const char label[] = "psFileLock::createLockFile(wchar_t)";
    FuncTraceGuard guard(kSource, __LINE__, label);
    char name[PS_WIDE_PATH_LIMIT];
    if (!path || psWidePath(name, sizeof name, path) != 0) {
        // A null path is reported as EACCES, a failed conversion with the errno the conversion
        // left.
        lastErrno = path ? errno : EACCES;
        nlTracePrintf(TR_FILEOPS, kSource, __LINE__,
                      "(%s): the lock file name cannot be converted, errno: %d (%s)\n", label,
                      lastErrno, strerror(lastErrno));
        return false;
    }
    return createLockFile(name, mode);
}

/* The file that lstat found regular; what is opened must still be one, and
 * the caller's own: a lock file that anyone may open is a lock anyone may
 * hold for ever. */
bool psFileLock::openExisting(int directory, const char* name, const char* path,
                              const char* label) {
    int descriptor = psOpenOwnFileAt(directory, name, O_RDWR, PS_MODE_PRIVATE);
    if (descriptor == -1)
        return failed(label, "open", path);
    return adopt(descriptor, false, path, label);
}

/* Made exclusively and private; reopened under the same rule as an existing
 * one, so a file put at the name in between is refused, never adopted. */
bool psFileLock::createNew(int directory, const char* name, const char* path, int mode,
                           const char* label) {
    // O_EXCL makes creation fail if something appeared at the name after the lstat above, instead
    // of opening it.
    int descriptor = psOpenOwnFileAt(directory, name, O_RDWR | O_CREAT | O_EXCL, PS_MODE_PRIVATE);
    if (descriptor == -1)
        return failed(label, "open", path);
    // Mode 0 keeps PS_MODE_PRIVATE. A failing fchmod is recorded in lastErrno and traced but does
    // not stop creation.
    if (mode != 0 && fchmod(descriptor, (mode_t)mode) != 0) {
        lastErrno = errno;
        nlTracePrintf(TR_FILEOPS, kSource, __LINE__,
                      "%s(%s): fchmod(%d %o) failed with errno: %d (%s)\n", label, path, descriptor,
                      (unsigned)mode, lastErrno, strerror(lastErrno));
    }
    if (close(descriptor) != 0) {
        lastErrno = errno;
        nlTracePrintf(TR_FILEOPS, kSource, __LINE__,
                      "%s(%s): close(%d) failed with errno: %d (%s)\n", label, path, descriptor,
                      lastErrno, strerror(lastErrno));
        return false;
    }
    descriptor = psOpenOwnFileAt(directory, name, O_RDWR, PS_MODE_PRIVATE);
    if (descriptor == -1)
        return failed(label, "fopen", path);
    return adopt(descriptor, true, path, label);
}

bool psFileLock::adopt(int descriptor, bool madeHere, const char* path, const char* label) {
    // "rb+" matches the O_RDWR open. If fdopen fails the descriptor is closed here, with errno
    // restored so that failed records the fdopen error.
    FILE* opened = fdopen(descriptor, "rb+");
    if (!opened) {
        int error = errno;
        close(descriptor);
        errno = error;
        return failed(label, "fopen", path);
    }
    stream = opened;
    // The same descriptor, now owned by the stream; it must not be closed apart from it.
    fd = fileno(opened);
    created = madeHere;
    lastErrno = 0;
    return true;
}

bool psFileLock::setLock(short type, int command, const char* label) {
    // start 0 and length 0 cover the whole file, including any later growth.
    memset(&lockRecord, 0, sizeof lockRecord);
    lockRecord.l_type = type;
    lockRecord.l_whence = SEEK_SET;
    lockRecord.l_start = 0;
    lockRecord.l_len = 0;
    lockRecord.l_pid = getpid();
    if (fcntl(fd, command, &lockRecord) == -1) {
        lastErrno = errno;
        nlTracePrintf(TR_FILEOPS, kSource, __LINE__, "(%s): fcntl(%d) failed with errno: %d (%s)\n",
                      label, fd, lastErrno, strerror(lastErrno));
        return false;
    }
    lastErrno = 0;
    return true;
}

bool psFileLock::lockExclusive(int wait) {
    static const char label[] = "psFileLock::lockExclusive";
    FuncTraceGuard guard(kSource, __LINE__, label);
    // wait 1 blocks until the lock is granted; any other value fails at once while another process
    // holds a conflicting lock.
    return setLock(F_WRLCK, wait == 1 ? F_SETLKW64 : F_SETLK64, label);
}

bool psFileLock::unlock() {
    static const char label[] = "psFileLock::unlock";
    FuncTraceGuard guard(kSource, __LINE__, label);
    return setLock(F_UNLCK, F_SETLK64, label);
}

bool psFileLock::isLocked() {
    static const char label[] = "psFileLock::isLocked";
    FuncTraceGuard guard(kSource, __LINE__, label);
    memset(&lockRecord, 0, sizeof lockRecord);
    lockRecord.l_type = F_WRLCK;
    lockRecord.l_whence = SEEK_SET;
    // Asks whether a whole-file write lock could be placed. Locks held by this process are not
    // reported, so a holder asking about its own lock gets false.
    if (fcntl(fd, F_GETLK64, &lockRecord) == -1) {
        lastErrno = errno;
        nlTracePrintf(TR_FILEOPS, kSource, __LINE__, "(%s): fcntl(%d) failed with errno: %d (%s)\n",
                      label, fd, lastErrno, strerror(lastErrno));
        // A failed query also returns false; only lastErrno tells it apart from "not locked". A
        // successful query leaves lastErrno unchanged.
        return false;
    }
    if (lockRecord.l_type == F_UNLCK) {
        nlTracePrintf(TR_FILEOPS, kSource, __LINE__, "(%s): lock file %d is not locked\n", label,
                      fd);
        return false;
    }
    nlTracePrintf(TR_FILEOPS, kSource, __LINE__, "(%s): lock file %d is locked by pid %d\n", label,
                  fd, (int)lockRecord.l_pid);
    return true;
}

void psFileLock::closeLockFile() {
    if (!stream)
        return;
    // fclose also closes fd. reset runs even when fclose fails, so the stream is never closed
    // twice.
    if (fclose(stream) != 0) {
        lastErrno = errno;
        nlTracePrintf(TR_FILEOPS, kSource, __LINE__,
                      "psFileLock::closeLockFile: fclose(%p) failed with errno: %d (%s)\n",
                      (void*)stream, lastErrno, strerror(lastErrno));
    }
    reset();
}
