/* Portable file services of the client runtime: paths, links, descriptors,
 * removal of files and trees, directories, sizes, temporary files, record
 * locks and directory enumeration into a list.
 *
 * Failing system calls become return codes through TransErrnoEx; diagnostics
 * go to the trace and never change a result or errno. A path is copied into a
 * buffer of fixed size before use: one that does not fit is refused (109, or
 * -1 where that is the function's only failure, with errno ENAMETOOLONG),
 * never cut. */
#ifndef UNX_PSFILE_H
#define UNX_PSFILE_H

#include <cstdint>
#include <cwchar>
#include <sys/types.h>

struct LinkedList;

enum {
    PS_PATH_SIZE = 4352,        /* removal, sizes, enumeration, absolute paths */
    PS_NAME_SIZE = 4104,        /* open, directory creation, links, temporary names */
    PS_LINK_TARGET_SIZE = 4097, /* a link's target; also the limit of a converted wide path */
    PS_PATTERN_SIZE = 256       /* the enumeration's pattern */
};

enum {
    PS_RC_NOT_A_LINK = 104,
    PS_RC_STAT_FAILED = 115,
    PS_RC_PATH_TOO_LONG = 128,
    PS_RC_NOT_IMPLEMENTED = 4321
};

/* Writes "ENTER =====> label" when it is made and "EXIT  <===== label, rc = n"
 * (with *rc at that moment, when given) when it goes out of scope, under the
 * ENTER and EXIT trace classes; errno is kept across both. */
class FuncTraceGuard {
public:
    FuncTraceGuard(const char* file, unsigned line, const char* label, const int* rc = nullptr);
    ~FuncTraceGuard();
    FuncTraceGuard(const FuncTraceGuard&) = delete;
    FuncTraceGuard& operator=(const FuncTraceGuard&) = delete;

private:
    const char* file;
    unsigned line;
    const char* label;
    const int* rc;
};

/* One enumeration result: the full path (directory + "/" + name, from malloc)
 * and 1 for anything that is not a directory, 0 for a directory. */
struct psFileEnumEntry {
    char* path;
    int isFile;
};

/* The list's free function for its entries. */
void psFileFreeEnumEntry(void* entry);

/* A name without '/' placed under the current directory (PWD when it names
 * the current directory, else getcwd), leading blanks of the name dropped,
 * into out (PS_PATH_SIZE bytes). 0; out untouched for a name holding a '/';
 * 109 for a null name or a result that does not fit. */
int psMakeAbsolutePath(char* out, const char* name);

/* 0 when path is a symbolic link, its target copied to targetOut (at least
 * PS_LINK_TARGET_SIZE bytes) when given; 104 when it is not a link or does
 * not exist; else a mapped code. */
int psIsFileSymLink(const char* path, char* targetOut);
int psDeleteSymLink(const char* path);
/* The same for path inside the open directory (AT_FDCWD: as above). */
int psIsFileSymLinkAt(int directory, const char* path, char* targetOut);
int psDeleteSymLinkAt(int directory, const char* path);

/* 1 when the path exists; 0 otherwise and for a null or empty path. */
int psFileExists(const char* path);
int psFileExistsW(const wchar_t* path);

/* open64 with accessFlags | creationFlags; the descriptor or -1. */
int psFileOpen(const char* path, int accessFlags, int ignored1, int creationFlags, int ignored2,
               int mode);
/* One read or write; the count, or 0 with *rc set from errno. */
size_t psFileRead(int fd, void* buffer, size_t size, int* rc);
size_t psFileWrite(int fd, const void* data, size_t length, int* rc);
int psFileClose(int fd);

int psFileRemove(const char* path);
/* Removes a directory tree, depth first, without following links: a link is
 * removed as a file; a path that is a link or no directory removes nothing
 * (0). The tree is found as psFileTreeOpenTop finds it: "dir/." and
 * "dir/sub/.." remove dir whole, "link/." removes nothing, and the root,
 * however written, is refused with 109. Every entry is removed by its name
 * inside its directory's descriptor, at any depth. The first failing code, or
 * -1 when the directory itself cannot be removed. */
int psFileRemoveDir(const char* path);
/* rmdir; 0 for a null or empty path. */
int psRemoveDirectory(const char* path);
/* mkdir 0777; 0 also when it exists. */
int psFileCreateDir(const char* path, int ignored);
/* Makes every directory above the last component of path, by the rule of
 * psFileMakeDirs (no link of another user followed); 1 when they all exist
 * afterwards, 0 with errno on the first failure. */
int vmMakePath(const char* path);

/* 0 with the size; -1 when the path cannot be examined. */
int psFileGetFileSize(const char* path, uint64_t* sizeOut);
/* Not available on this platform: 4321, both outputs 0. */
int psFileGetDirSize(const char* path, int ignored, uint32_t* countOut, uint64_t* sizeOut);

/* Creates a new empty file of mode 0600 in TMPDIR (else /tmp) and copies its
 * name into out (PS_NAME_SIZE bytes); 0, or -1. The caller removes it. */
int psTempName(char* out);
int psGetTempName(char* out);
int psGetTempFileName(const char* ignored1, const char* ignored2, unsigned ignored3, char* out);

/* fcntl(fd, cmd) with a record-lock description of type, start, whence and
 * length. */
int psFcntlLock(int fd, int cmd, short type, off_t start, short whence, off_t length);
/* 0 when no conflicting lock exists, the owner's process id when one does,
 * -1 when the probe fails. */
int psFileLockOwner(int fd, short type, off_t start, short whence, off_t length);

/* 0 when the names are equal byte for byte, else 2. */
int psFileCompareNames(const char* a, const char* b);

/* Entries of directory whose names match pattern ('*', '?', case folded)
 * into a new list in *listOut (which must be null), of psFileEnumEntry
 * elements the caller owns. flags: 1 entries that are not directories, 2
 * directories; recurse = 1 descends (never through a link). 0, 102, 109, 115
 * or 128 (an entry whose path would not fit was skipped). */
int psFileEnumEntries(const char* directory, const char* pattern, int recurse, LinkedList** listOut,
                      unsigned flags);
int EnumerateEntriesInDir(const char* directory, const char* pattern, int recurse, LinkedList* list,
                          unsigned flags);

#endif
