/*
 * Provides the runtime's file services over POSIX calls. Most functions copy their path into a
 * fixed-size buffer through copyPath or joinPath, make one or a few system calls, and turn a
 * failing errno into a return code through TransErrnoEx; traces save and restore errno around
 * them. Directory enumeration runs one of two ways. When TF_UNIX_OLD_PSFILEENUMENTRIES is on, it
 * uses enumerateOld, which matches a suffix in one directory. Otherwise it uses the recursive
 * EnumerateEntriesInDir, which matches wildcards and appends psFileEnumEntry records to a list
 * whose free function is psFileFreeEnumEntry. Tree removal opens the tree's parent with
 * psFileTreeOpenTop and hands a TreeRemoval visitor to psFileTreeWalk. DirStream and PathBuffer
 * release their resource on every early return.
 */
#include "unx/psfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "unx/linux/pserrno.h"
#include "unx/psfiletree.h"
#include "unx/psio.h"
#include "unx/psstr.h"
#include "unx/psthread.h"
#include "ut/linklist.h"
#include "ut/trace.h"
#include "ut/utparse.h"

namespace {

// Source label given to trPrintf by every trace line in this file.
const char kSource[] = "../unx/psfile";

/* Copies src into dst of size bytes; false, with dst untouched and errno
 * ENAMETOOLONG, when it does not fit. */
bool copyPath(char* dst, size_t size, const char* src) {
    size_t n = strlen(src);
    // The terminator needs one byte, so a string of exactly size characters is refused: with size
    // 4104, a 4103-character path fits and a 4104-character one does not.
    if (n >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    // n + 1 bytes, so the terminator is copied too.
    memcpy(dst, src, n + 1);
    return true;
}

bool isDotOrDotDot(const char* name) {
    // name[2] is read only when name[1] is '.', so a one-character name is never read past its
    // terminator.
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

/* Owns an open directory stream. */
class DirStream {
public:
    // opendir failure leaves dir null; callers test the object through operator bool before
    // calling next, since readdir must not get a null stream.
    explicit DirStream(const char* path) : dir(opendir(path)) {}
    ~DirStream() {
        if (dir)
            closedir(dir);
    }
    DirStream(const DirStream&) = delete;
    DirStream& operator=(const DirStream&) = delete;
    explicit operator bool() const { return dir != nullptr; }
    struct dirent* next() {
        return readdir(dir);
    }

private:
    DIR* dir;
};

/* Owns a zero-filled heap buffer. */
class PathBuffer {
public:
    // calloc may return null; every user checks text before writing to it.
    PathBuffer() : text(static_cast<char*>(calloc(PS_PATH_SIZE, 1))) {}
    ~PathBuffer() { free(text); }
    PathBuffer(const PathBuffer&) = delete;
    PathBuffer& operator=(const PathBuffer&) = delete;
    char* text;
};

/* directory + "/" + name into a PS_PATH_SIZE buffer; false when it does not
 * fit. */
bool joinPath(char* out, const char* directory, size_t directoryLength, const char* name) {
    size_t nameLength = strlen(name);
    // The total must stay below PS_PATH_SIZE to leave room for the terminator: a 4300-byte
    // directory plus '/' plus a 51-byte name gives 4352 and is refused, while a 50-byte name fits.
    // The limit is PS_PATH_SIZE whatever the real size of out.
    if (directoryLength + 1 + nameLength >= PS_PATH_SIZE)
        return false;
    memcpy(out, directory, directoryLength);
    out[directoryLength] = '/';
    memcpy(out + directoryLength + 1, name, nameLength + 1);
    return true;
}

/* PWD only when it is absolute and names the current directory itself; a
 * value inherited from elsewhere would place names in another directory. */
bool currentDirectory(char* out, size_t size) {
    const char* pwd = getenv("PWD");
    struct stat named, dot;
    // Matching device and inode numbers prove that PWD and "." are the same directory. The length
    // test guarantees that the strcpy below fits.
    if (pwd && pwd[0] == '/' && strlen(pwd) < size && stat(pwd, &named) == 0 &&
        stat(".", &dot) == 0 && named.st_dev == dot.st_dev && named.st_ino == dot.st_ino) {
        strcpy(out, pwd);
        return true;
    }
    // getcwd is given at most 4096 bytes; a longer working directory makes it fail, and the caller
    // then falls back to ".".
    return getcwd(out, size < 4096 ? size : 4096) != nullptr;
}

/* Removes what the walk finds, depth first, each entry by its name inside
 * its directory. */
class TreeRemoval : public psTreeVisitor {
public:
    // Called for every entry that is not a directory. Flag 0 removes a symbolic link itself rather
    // than its target. errno is read before tracing and restored before mapping, because trPrintf
    // may change it.
    int entry(int dirFd, const char* name, const std::string& path, const struct stat&) override {
        if (unlinkat(dirFd, name, 0) == 0)
            return 0;
        int error = errno;
        if (TR_FILEOPS)
            trPrintf(kSource, __LINE__, "psFileRemove(): Failed to delete file <%s>, error=<%d>\n",
                     path.c_str(), error);
        errno = error;
        return TransErrnoEx(error, "unlink");
    }
    // Called after a directory's contents have been handled; it removes the directory by its name
    // inside the parent's descriptor. A failure returns -1 rather than a mapped code.
    int leave(int parentFd, const char* name, const std::string&) override {
        if (unlinkat(parentFd, name, AT_REMOVEDIR) == 0)
            return 0;
        int rc = -1;
        if (TR_ERROR) {
            int saved = errno;
            trPrintf(kSource, __LINE__, "psFileRemoveDir: error %d\n", rc);
            errno = saved;
        }
        return rc;
    }
    int failed(psTreeStep step, const std::string&, int error) override {
        /* An entry that cannot be examined is passed over; what could not be
         * read shows when its directory is removed. */
        if (step == PS_TREE_LOOK || step == PS_TREE_READ)
            return 0;
        // Any other step, such as failing to open a directory, ends the walk with the mapped code.
        errno = error;
        return TransErrnoEx(error, "opendir");
    }
};

// Allocates the entry and its own copy of path. If strdup fails, the entry is freed so that
// nothing leaks.
psFileEnumEntry* newEntry(const char* path, int isFile) {
    psFileEnumEntry* entry = static_cast<psFileEnumEntry*>(malloc(sizeof(psFileEnumEntry)));
    if (!entry)
        return nullptr;
    entry->path = strdup(path);
    entry->isFile = isFile;
    if (!entry->path) {
        free(entry);
        return nullptr;
    }
    return entry;
}

/* Appends a new entry for path; false when memory runs out. */
bool append(LinkedList* list, const char* path, int isFile) {
    psFileEnumEntry* entry = newEntry(path, isFile);
    if (!entry)
        return false;
    // When the list does not accept the entry it has not taken ownership, so the entry is freed
    // here.
    if (!list->addTail(list, entry)) {
        psFileFreeEnumEntry(entry);
        return false;
    }
    return true;
}

bool endsWith(const char* name, const char* suffix) {
    size_t n = strlen(name), s = strlen(suffix);
    // The length test keeps name + n - s from pointing before name. A zero-length suffix compares
    // no bytes and matches every name.
    return n >= s && memcmp(name + n - s, suffix, s) == 0;
}

/* The enumeration of old: one directory, entries whose names end with the
 * pattern less its first character, all reported as files. */
int enumerateOld(const char* directory, const char* pattern, int recurse, LinkedList** listOut) {
    if (TR_ENTER)
        trPrintf(kSource, __LINE__, "psFileEnumEntries entered\n");
    // Only the value 1 is refused; any other value runs as a single-level scan.
    if (recurse == 1) {
        if (TR_GENERAL)
            trPrintf(kSource, __LINE__, "psFileEnumEntries() does not yet support recursion\n");
        return PS_RC_INVALID;
    }
    // The list is stored in *listOut before the directory is opened, so on every later failure the
    // caller still holds it, and any entries already added, to free.
    LinkedList* list = *listOut = llCreateList(psFileFreeEnumEntry, 0);
    if (!list)
        return PS_RC_OUT_OF_MEMORY;
    DirStream dir(directory);
    if (!dir) {
        if (TR_GENERAL)
            trPrintf(kSource, __LINE__,
                     "psFileEnumEntries: opendir(/dev) failed with error <%d>.\n", errno);
        return PS_RC_INVALID;
    }
    PathBuffer path;
    if (!path.text)
        return PS_RC_OUT_OF_MEMORY;
    // The pattern loses its first character: "*.log" gives ".log", while "*" or any one-character
    // pattern gives an empty suffix that accepts every name.
    const char* suffix = strlen(pattern) > 1 ? pattern + 1 : "";
    size_t directoryLength = strlen(directory);
    int rc = 0;
    // An overlong path is remembered as 128 and the scan goes on. Running out of memory returns at
    // once, leaving the entries already appended in the list.
    while (struct dirent* entry = dir.next()) {
        if (isDotOrDotDot(entry->d_name) || !endsWith(entry->d_name, suffix))
            continue;
        if (!joinPath(path.text, directory, directoryLength, entry->d_name)) {
            rc = PS_RC_PATH_TOO_LONG;
            continue;
        }
        if (!append(list, path.text, 1))
            return PS_RC_OUT_OF_MEMORY;
    }
    return rc;
}

} // namespace

FuncTraceGuard::FuncTraceGuard(const char* file, unsigned line, const char* label, const int* rc)
    : file(file), line(line), label(label), rc(rc) {
    // errno is saved around trPrintf so that tracing a call's entry never alters the errno its
    // caller sees.
    if (TR_ENTER) {
        int saved = errno;
        trPrintf(file, line, "ENTER =====> %s\n", label);
        errno = saved;
    }
}

// *rc is read when the guard is destroyed, after a "return rc = X" statement has assigned it, so
// the exit line shows the code actually returned.
FuncTraceGuard::~FuncTraceGuard() {
    if (!TR_EXIT)
        return;
    int saved = errno;
    if (rc)
        trPrintf(file, line, "EXIT  <===== %s, rc = %d\n", label, *rc);
    else
        trPrintf(file, line, "EXIT  <===== %s\n", label);
    errno = saved;
}

// Accepts null. Frees the path copy before the record that holds it; used as the list's free
// function.
void psFileFreeEnumEntry(void* entry) {
    if (!entry)
        return;
    free(static_cast<psFileEnumEntry*>(entry)->path);
    free(entry);
}

int psMakeAbsolutePath(char* out, const char* name) {
    if (!name)
        return PS_RC_INVALID;
    // Any '/' in the name ends the call with 0 and out untouched, so "a/b" is left relative. This
    // test comes before the null check on out.
    if (psStrRChr(name, '/'))
        return 0;
    if (!out)
        return PS_RC_INVALID;
    char directory[PS_PATH_SIZE];
    // When neither PWD nor getcwd gives a directory, the result is "./name".
    if (!currentDirectory(directory, sizeof directory))
        strcpy(directory, ".");
    // Only leading whitespace is dropped, and only after the directory is chosen; trailing blanks
    // stay in the name.
    while (*name && psIsSpace(*name))
        ++name;
    char result[PS_PATH_SIZE];
    // The result is built in a local buffer so that out is not partly written when it does not
    // fit. With PWD "/srv/app" and name " a.txt", out becomes "/srv/app/a.txt".
    if (!joinPath(result, directory, strlen(directory), name))
        return PS_RC_INVALID;
    strcpy(out, result);
    return 0;
}

int psIsFileSymLink(const char* path, char* targetOut) {
    return psIsFileSymLinkAt(AT_FDCWD, path, targetOut);
}

int psIsFileSymLinkAt(int directory, const char* path, char* targetOut) {
    char name[PS_NAME_SIZE];
    if (!path || !copyPath(name, sizeof name, path))
        return PS_RC_INVALID;
    char target[PS_LINK_TARGET_SIZE] = {};
    // At most size - 1 bytes are read, so the terminator added below always fits. readlinkat does
    // not terminate the target itself.
    ssize_t n = readlinkat(directory, name, target, sizeof target - 1);
    if (n >= 0) {
        target[n] = 0;
        if (targetOut)
            memcpy(targetOut, target, (size_t)n + 1);
        return 0;
    }
    int error = errno;
    // ENOENT (nothing there), EINVAL (not a link) and EACCES all count as "not a link", code 104.
    if (error == ENOENT || error == EACCES || error == EINVAL)
        return PS_RC_NOT_A_LINK;
    if (TR_GENERAL || TR_FILEOPS)
        trPrintf(kSource, __LINE__, "psIsFileSymLink: Error reading symbolic link%s, errno = %d\n",
                 name, error);
    errno = error;
    return TransErrnoEx(error, "readlink");
}

int psDeleteSymLink(const char* path) {
    return psDeleteSymLinkAt(AT_FDCWD, path);
}

int psDeleteSymLinkAt(int directory, const char* path) {
    char name[PS_NAME_SIZE];
    if (!path || !copyPath(name, sizeof name, path))
        return PS_RC_INVALID;
    // The name is unlinked whatever it is, so it removes the link, never its target.
    if (unlinkat(directory, name, 0) == 0)
        return 0;
    int error = errno;
    // A missing link is not traced but is still mapped to a return code.
    if (error != ENOENT && (TR_GENERAL || TR_FILEOPS))
        trPrintf(kSource, __LINE__,
                 "psDeleteSymLink: Error deleting symbolic link %s, errno = %d\n", name, error);
    errno = error;
    return TransErrnoEx(error, "unlink");
}

int psFileExists(const char* path) {
    if (!path || !*path)
        return 0;
    return access(path, F_OK) == 0 ? 1 : 0;
}

int psFileExistsW(const wchar_t* path) {
    char name[PS_LINK_TARGET_SIZE];
    // The wide path is converted into a PS_LINK_TARGET_SIZE buffer; a null, empty or unconvertible
    // path reports "does not exist".
    if (!path || !*path || psWidePath(name, sizeof name, path) != 0)
        return 0;
    return psFileExists(name);
}

int psFileOpen(const char* path, int accessFlags, int, int creationFlags, int, int mode) {
    char name[PS_NAME_SIZE];
    int flags = accessFlags | creationFlags;
    // A path that does not fit leaves errno ENAMETOOLONG from copyPath; a null path sets EINVAL.
    // Both return -1 like a failed open.
    if (!path || !copyPath(name, sizeof name, path)) {
        if (!path)
            errno = EINVAL;
        return -1;
    }
    /* Never handed on to a command the process starts. */
    int fd = open64(name, flags | O_CLOEXEC, mode);
    if (TR_FILEOPS) {
        int error = errno;
        if (fd >= 0)
            trPrintf(kSource, __LINE__,
                     "psFileOpen(): obtained hande %d for file '%s' with oflag=%d mode=%d\n", fd,
                     name, flags, mode);
        else
            trPrintf(
                kSource, __LINE__,
                "psFileOpen(): failed to open file '%s' with oflag=%d mode=%d; errno=%d (%s)\n",
                name, flags, mode, error, strerror(error));
        errno = error;
    }
    return fd;
}

size_t psFileRead(int fd, void* buffer, size_t size, int* rc) {
    if (rc)
        *rc = 0;
    // A single read, so a short count is possible. A return of 0 means end of file when *rc is 0
    // and an error when it is not; rc may be null.
    ssize_t n = read(fd, buffer, size);
    if (n < 0) {
        int error = errno;
        if (TR_FILEOPS)
            trPrintf(kSource, __LINE__,
                     "psFileRead(): read %d btes of data on handle %d; errno=%d (%s)\n", (int)n, fd,
                     error, strerror(error));
        if (rc)
            *rc = TransErrnoEx(error, "read");
        errno = error;
        return 0;
    }
    if (TR_FILEOPS)
        trPrintf(kSource, __LINE__, "psFileRead(): read %d bytes of data on handle %d\n", (int)n,
                 fd);
    return (size_t)n;
}

size_t psFileWrite(int fd, const void* data, size_t length, int* rc) {
    if (rc)
        *rc = 0;
    // A zero length returns 0 with *rc 0 and makes no system call, so the check below can treat a
    // zero-byte write as a failure.
    if (length == 0)
        return 0;
    ssize_t n = write(fd, data, length);
    if (n <= 0) {
        /* A write that takes nothing without an error is still a failure. */
        int error = n < 0 ? errno : EIO;
        if (TR_FILEOPS)
            trPrintf(kSource, __LINE__,
                     "psFileWrite(): wrote %d btes of data on handle %d; errno=%d (%s)\n", (int)n,
                     fd, error, strerror(error));
        if (rc)
            *rc = TransErrnoEx(error, "write");
        errno = error;
        return 0;
    }
    if (TR_FILEOPS)
        trPrintf(kSource, __LINE__, "psFileWrite(): wrote %d bytes of data on handle %d\n", (int)n,
                 fd);
    // A partial count is returned as it is; writing the rest is the caller's job.
    return (size_t)n;
}

int psFileClose(int fd) {
    if (TR_FILEOPS) {
        int saved = errno;
        trPrintf(kSource, __LINE__, "psFileClose(): closing file handle %d\n", fd);
        errno = saved;
    }
    // close's own result: 0, or -1 with errno.
    return close(fd);
}

int psFileRemove(const char* path) {
    char name[PS_PATH_SIZE];
    if (!path || !copyPath(name, sizeof name, path))
        return PS_RC_INVALID;
    // Plain unlink on the copied name; a directory is not removed here and its failure is mapped
    // like any other.
    if (unlink(name) == 0)
        return 0;
    int error = errno;
    if (TR_FILEOPS)
        trPrintf(kSource, __LINE__, "psFileRemove(): Failed to delete file <%s>, error=<%d>\n",
                 name, error);
    errno = error;
    return TransErrnoEx(error, "unlink");
}

int psFileRemoveDir(const char* path) {
    if (!path || !*path)
        return 0;
    // An overlong path is refused before any lookup; null or empty removes nothing and reports 0.
    if (strlen(path) >= PS_PATH_SIZE)
        return PS_RC_INVALID;
    /* The tree is found by the rule every tree removal keeps, and its
     * parent opened once; from there on nothing is looked up by its full
     * path again. */
    psTreeTop top;
    switch (psFileTreeOpenTop(path, top)) {
    case PS_TOP_OPENED:
        break;
    case PS_TOP_ROOT:
        if (TR_ERROR)
            trPrintf(kSource, __LINE__, "psFileRemoveDir: %s is the root directory\n", path);
        return PS_RC_INVALID;
    case PS_TOP_NONE:
    case PS_TOP_FAILED:
        // A missing tree, or one whose parent could not be opened, is not an error for removal: 0.
        return 0;
    }
    TreeRemoval removal;
    return psFileTreeWalk(top.parent.get(), top.name.c_str(), path, removal);
}

int psRemoveDirectory(const char* path) {
    if (!path || !*path)
        return 0;
    if (strlen(path) >= PS_PATH_SIZE) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // A raw rmdir: only an empty directory goes, and the result is -1 with errno otherwise.
    return rmdir(path);
}

int psFileCreateDir(const char* path, int) {
    char name[PS_NAME_SIZE];
    if (!path || !copyPath(name, sizeof name, path))
        return PS_RC_INVALID;
    if (TR_ENTER)
        trPrintf(kSource, __LINE__, "psFileCreateDir(%s): Entry.\n", name);
    // Mode 0777 is reduced by the process umask.
    int rc = mkdir(name, 0777);
    // errno is captured right after mkdir, before any trace call can change it.
    int error = errno;
    // EEXIST counts as success whatever kind of entry holds the name.
    if (rc != 0 && error == EEXIST) {
        if (TR_EXIT)
            trPrintf(kSource, __LINE__, "psFileCreateDir, Directory exists\n");
        errno = error;
        return 0;
    }
    if (TR_EXIT)
        trPrintf(kSource, __LINE__, "psFileCreateDir, mkdir rc = %d, errno = %d.\n", rc, error);
    errno = error;
    return rc == 0 ? 0 : TransErrnoEx(error, "psFileCreateDir:mkdir");
}

int vmMakePath(const char* path) {
    if (!path)
        return 0;
    // A null path fails with 0, while an empty one succeeds with 1.
    if (!*path)
        return 1;
    // The search starts after the first character, so a leading '/' is never a split point:
    // "/file" has no parent to make and returns 1, while "a/b/c.txt" makes "a/b".
    const char* last = strrchr(path + 1, '/');
    if (!last)
        return 1;
    psMakeFailure failure;
    if (psFileMakeDirs(std::string(path, (size_t)(last - path)), 0777, nullptr, &failure) == 0)
        return 1;
    if (TR_VMGEN)
        trPrintf(kSource, __LINE__, "vmMakePath: mkdir failed for %s because %s\n",
                 failure.path.c_str(), strerror(failure.error));
    errno = failure.error;
    return 0;
}

int psFileGetFileSize(const char* path, uint64_t* sizeOut) {
    char name[PS_PATH_SIZE];
    if (!path || !copyPath(name, sizeof name, path))
        return -1;
    struct stat status;
    // stat follows links, so the size reported is that of a link's target.
    if (stat(name, &status) != 0) {
        int error = errno;
        if (TR_FILEOPS)
            trPrintf(kSource, __LINE__,
                     "psFileGetFileSize(): Could not get information for file %s, errno(%d) %s\n",
                     name, error, strerror(error));
        errno = error;
        return -1;
    }
    if (sizeOut)
        *sizeOut = (uint64_t)status.st_size;
    return 0;
}

int psFileGetDirSize(const char*, int, uint32_t* countOut, uint64_t* sizeOut) {
    if (TR_FILEOPS)
        trPrintf(kSource, __LINE__, "psFileGetDirSize(): function not implemented on platform\n");
    if (countOut)
        *countOut = 0;
    if (sizeOut)
        *sizeOut = 0;
    return PS_RC_NOT_IMPLEMENTED;
}

int psTempName(char* out) {
    if (!out)
        return -1;
    const char* directory = getenv("TMPDIR");
    if (!directory || !*directory)
        directory = "/tmp";
    char name[PS_NAME_SIZE];
    // snprintf returns the length it would have written, so n at or above the buffer size means
    // the name was cut and is refused.
    int n = snprintf(name, sizeof name, "%s/pstmpXXXXXX", directory);
    if (n < 0 || (size_t)n >= sizeof name) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // mkstemp replaces the six X characters and creates the file exclusively; the descriptor is
    // closed at once and the file stays in place for the caller.
    int fd = mkstemp(name);
    if (fd < 0)
        return -1;
    close(fd);
    // n + 1 bytes copy the finished name with its terminator; out must hold PS_NAME_SIZE bytes.
    memcpy(out, name, (size_t)n + 1);
    return 0;
}

int psGetTempName(char* out) {
    return psTempName(out);
}

int psGetTempFileName(const char*, const char*, unsigned, char* out) {
    return psTempName(out);
}

int psFcntlLock(int fd, int cmd, short type, off_t start, short whence, off_t length) {
    // Zero-initialised so that the fields not set below are 0. fcntl's result is returned as it
    // is; with a query command the filled record is not passed back.
    struct flock64 lock = {};
    lock.l_type = type;
    lock.l_whence = whence;
    lock.l_start = start;
    lock.l_len = length;
    return fcntl(fd, cmd, &lock);
}

int psFileLockOwner(int fd, short type, off_t start, short whence, off_t length) {
    struct flock64 lock = {};
    lock.l_type = type;
    lock.l_whence = whence;
    lock.l_start = start;
    lock.l_len = length;
    // F_GETLK64 sets l_type to F_UNLCK when the described lock could be placed, and otherwise
    // fills in the conflicting holder's pid. Locks held by the calling process itself are never
    // reported.
    if (fcntl(fd, F_GETLK64, &lock) == -1)
        return -1;
    return lock.l_type == F_UNLCK ? 0 : (int)lock.l_pid;
}

int psFileCompareNames(const char* a, const char* b) {
    // Two nulls are equal (0); one null against any string is 2.
    if (!a || !b)
        return a == b ? 0 : 2;
    return strcmp(a, b) == 0 ? 0 : 2;
}

int psFileEnumEntries(const char* directory, const char* pattern, int recurse, LinkedList** listOut,
                      unsigned flags) {
    if (TF_UNIX_OLD_PSFILEENUMENTRIES.on) {
        // The legacy path checks neither the pattern's length nor builds a guard, so it writes no
        // ENTER/EXIT trace lines.
        if (!listOut || *listOut || !directory || !pattern || strlen(directory) >= PS_PATH_SIZE) {
            if (TR_GENERAL)
                trPrintf(kSource, __LINE__, "psFileEnumEntries(): invalid parm\n");
            return PS_RC_INVALID;
        }
        return enumerateOld(directory, pattern, recurse, listOut);
    }
    int rc = 0;
    // Every return below assigns rc, so the guard's exit line shows the returned code.
    FuncTraceGuard guard(kSource, __LINE__, "psFileEnunEntries()", &rc);
    if (!listOut || *listOut || !directory || !pattern || strlen(directory) >= PS_PATH_SIZE ||
        strlen(pattern) >= PS_PATTERN_SIZE) {
        if (TR_GENERAL)
            trPrintf(kSource, __LINE__, "psFileEnumEntries(): invalid parm\n");
        return rc = PS_RC_INVALID;
    }
    *listOut = llCreateList(psFileFreeEnumEntry, 0);
    if (!*listOut)
        return rc = PS_RC_OUT_OF_MEMORY;
    return rc = EnumerateEntriesInDir(directory, pattern, recurse, *listOut, flags);
}

int EnumerateEntriesInDir(const char* directory, const char* pattern, int recurse, LinkedList* list,
                          unsigned flags) {
    int rc = 0;
    FuncTraceGuard guard(kSource, __LINE__, "EnumerateEntriesInDir()", &rc);
    // Each recursion level holds its own directory stream and path buffer until it returns, so
    // deep trees keep one open stream per level.
    DirStream dir(directory);
    if (!dir) {
        if (TR_ERROR)
            trPrintf(kSource, __LINE__,
                     "EnumerateEntriesInDir(): opendir(%s) failed with error <%d>.\n", directory,
                     errno);
        return rc = PS_RC_INVALID;
    }
    PathBuffer path;
    if (!path.text)
        return rc = PS_RC_OUT_OF_MEMORY;
    size_t directoryLength = strlen(directory), patternLength = strlen(pattern);
    while (struct dirent* entry = dir.next()) {
        const char* name = entry->d_name;
        if (isDotOrDotDot(name))
            continue;
        if (!joinPath(path.text, directory, directoryLength, name)) {
            rc = PS_RC_PATH_TOO_LONG;
            trErrorPrintf(kSource, __LINE__, TR_ERROR,
                          "path plus file name too long to process, skipping. %s %s\n", directory,
                          name);
            continue;
        }
        /* lstat: a link is reported as what it is, never entered. */
        struct stat status;
        if (lstat(path.text, &status) != 0) {
            if (TR_ERROR)
                trPrintf(kSource, __LINE__,
                         "EnumerateEntriesInDir(): stat failed errno %d for %s\n", errno,
                         path.text);
            // One entry that cannot be examined ends the whole enumeration with 115; entries
            // already appended stay in the list.
            return rc = PS_RC_STAT_FAILED;
        }
        bool isDirectory = S_ISDIR(status.st_mode);
        // Bit 2 selects directories and bit 1 everything else: flags 3 lists both, while flags 1
        // with recurse 1 still descends into directories without listing them.
        if (flags & (isDirectory ? 2u : 1u)) {
            if (utWildcardMatch(name, strlen(name), pattern, patternLength, '*', '?', 1)) {
                if (!append(list, path.text, isDirectory ? 0 : 1))
                    return rc = PS_RC_OUT_OF_MEMORY;
            } else if (TR_DIRDETAIL) {
                trPrintf(kSource, __LINE__,
                         "EnumerateEntriesInDir(): readdir() returned '%s'which doesn't match "
                         "pattern '%s'\n",
                         name, pattern);
            }
        }
        // isDirectory comes from lstat, so a link to a directory is never entered.
        if (recurse == 1 && isDirectory) {
            rc = EnumerateEntriesInDir(path.text, pattern, recurse, list, flags);
            if (rc != 0)
                return rc;
        }
    }
    return rc;
}
