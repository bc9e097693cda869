// A file on a buffered standard I/O stream, and the static file-system
// operations of the base library. Failures are thrown, never returned.
#ifndef NEB_FILE_H
#define NEB_FILE_H

#include <cstddef>
#include <cstdio>
#include <sys/stat.h>
#include <sys/types.h>

#include "neb-collection.h"
#include "neb-cstring.h"
#include "neb-hashset.h"
#include "neb-time.h"
#include "neb-wstring.h"

class NEB_File {
public:
    // What directory expansion knows of a path: a 4-byte bit set of its own,
    // so a map of statuses stays apart from a map of plain numbers.
    enum Status : unsigned int {
        PROCESSED = 1, // not (or no longer) to be expanded
        LINK = 2,      // a symbolic link
        DIRECTORY = 4, // a directory
        NAMED = 8      // named by the caller
    };

    NEB_File();
    NEB_File(const NEB_CString& path, const NEB_CString& mode, bool syncOnClose);
    // Closes an open stream; failures of that close are traced and dropped.
    virtual ~NEB_File();

    NEB_File(const NEB_File&) = delete;
    NEB_File& operator=(const NEB_File&) = delete;

    virtual NEB_CString getPath() const;
    virtual NEB_CString getMode() const;
    // Every stream of a NEB_File is closed in child programs.
    virtual FILE* open(const NEB_CString& path, const NEB_CString& mode, bool exclusive);
    virtual bool isOpen() const;
    virtual bool eof();
    virtual size_t read(void* buffer, size_t length);
    virtual size_t write(const NEB_CString& text);
    virtual size_t readLine(char* buffer, int size);
    virtual NEB_CString readLine();
    virtual int write(const char* text);
    virtual bool seekToEnd();
    virtual bool seekToBegin();
    virtual void close();
    virtual size_t write(const void* data, size_t length);

    // --- File-system operations ------------------------------------------
    // Selector bit 1 accepts a directory, bit 0 anything else.
    static bool exists(const NEB_CString& path, unsigned int selector);
    static NEB_CString getRealPath(const NEB_CString& path, bool keepLastComponent = false);
    static void remove(const NEB_CString& path);
    static bool createSymlink(const NEB_CString& target, const NEB_CString& linkPath);
    static bool rename(const NEB_CString& from, const NEB_CString& to);
    static struct stat& getStat(struct stat& buffer, const NEB_CString& path);
    static mode_t getFileMode(const NEB_CString& path);
    static off_t getSize(const NEB_CString& path);
    static uid_t getUserId(const NEB_CString& path);
    static gid_t getGroupId(const NEB_CString& path);
    static NEB_Time getModificationTime(const NEB_CString& path);
    static NEB_Time getAccessTime(const NEB_CString& path);
    static NEB_Time getChangeTime(const NEB_CString& path);
    static NEB_CString getAbsolutePath(const NEB_CString& path);
    static NEB_CString getBaseName(const NEB_CString& path);
    static bool isAbsolutePath(const NEB_WString& path);
    static NEB_CString normalizePath(const NEB_CString& path);
    static NEB_CString readLink(const NEB_CString& path);
    static void chmod(unsigned int mode, const NEB_CString& path);
    static bool chown(const NEB_CString& path, int uid, int gid);
    // Type 1: regular file, 2: directory, 3: either.
    static bool isType(int type, mode_t mode);
    static void touch(const NEB_CString& path);
    static bool setAccessTime(const NEB_CString& path, const NEB_Time& time);
    static bool setModificationTime(const NEB_CString& path, const NEB_Time& time);
    static void copyAttributes(const NEB_CString& source, const NEB_CString& target,
                               unsigned int mode);
    static bool copy(const NEB_CString& source, const NEB_CString& target);
    // Blocks until the whole file is write-locked; the descriptor holds it.
    // Never opened through a link; only a regular file of the effective user
    // or root with a single name is locked (else NEB_ErrnoException: ELOOP,
    // EINVAL, EPERM, EMLINK); a new one is the owner's alone (0600).
    static int lockFile(const NEB_CString& path);
    static void unlockFile(int descriptor);

    // --- Directory trees ---------------------------------------------------
    // Flags of the expansion (a bit set).
    enum ExpandFlag : unsigned int {
        FOLLOW_LINKS = 1,       // a link found is expanded: its target is examined
        SKIP_DANGLING = 2,      // a link target that cannot be reached is passed over
        DESCEND = 4,            // a directory found is expanded in turn
        TOLERATE_NO_ACCESS = 8, // what may not be read counts as empty or mode 0
        REAL_PATHS = 16         // every path is resolved to its real path first
    };
    typedef NEB_HashSet<NEB_CString, unsigned int> ModeMap;
    typedef NEB_HashSet<NEB_CString, Status> StatusMap;

    // Walks the directories and links the caller names: afterwards
    // directories holds every directory and links every link named or found
    // (the caller's own first, in absolute form), and modes the lstat mode of
    // every path seen. Each directory or link is processed once, so cycles of
    // links end.
    static void expandDirectories(ModeMap& modes, NEB_Collection<NEB_CString>& directories,
                                  NEB_Collection<NEB_CString>& links, unsigned int flags);
    // Lists one directory into both maps; true when a new directory or link
    // entered statuses.
    static bool expandDirectory(const NEB_CString& directory, ModeMap& modes, StatusMap& statuses,
                                unsigned int flags);
    // Changes the owner of the paths (recursive: of the trees below the
    // directories, paths then holds every directory found). A symbolic link
    // is never changed nor followed, also when it is named in paths. Needs
    // real user id 0, or an effective one of 0 to switch to.
    static bool chownFiles(NEB_Collection<NEB_CString>& paths, uid_t uid, gid_t gid,
                           bool recursive);
    // Copies with the system's cp, keeping modes and times; a failing cp
    // throws NEB_CmdlineException.
    static void copyFiles(const NEB_CString& source, const NEB_CString& target, bool recursive);
    // The mount point of the file system holding the path, as df reports it;
    // dirname(path) when df gives no answer.
    static NEB_CString getMountPoint(const NEB_CString& path);

private:
    FILE* stream;
    NEB_CString path;
    NEB_CString mode;
    bool syncOnClose;
};

inline NEB_File::Status operator|(NEB_File::Status left, NEB_File::Status right) {
    return static_cast<NEB_File::Status>(static_cast<unsigned int>(left) |
                                         static_cast<unsigned int>(right));
}
inline NEB_File::Status operator&(NEB_File::Status left, NEB_File::Status right) {
    return static_cast<NEB_File::Status>(static_cast<unsigned int>(left) &
                                         static_cast<unsigned int>(right));
}
inline NEB_File::Status& operator|=(NEB_File::Status& left, NEB_File::Status right) {
    return left = left | right;
}

#endif
