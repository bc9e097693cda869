/* Walks of a directory tree that act on what they find: removal, change of
 * owner. Every entry is looked at and acted on by its name inside an open
 * descriptor of its directory, never by a full path: a directory that
 * another user replaces with a link while the walk runs leads it nowhere
 * outside the tree, because every level is opened with O_NOFOLLOW.
 *
 * The walk holds a fixed number of descriptors whatever the depth: it keeps
 * only the directory it is in, and goes back up through "..", checked by
 * device and inode against the directory it came from. The names of a
 * directory are read in full when it is entered, so acting on them never
 * disturbs the reading.
 *
 * Path texts handed to the visitor are the top's text with the names below
 * it; they serve messages and traces only and are never resolved. */
#ifndef UNX_PSFILETREE_H
#define UNX_PSFILETREE_H

#include <string>
#include <sys/stat.h>

/* Owns a descriptor: closes it, errno kept, when replaced or destroyed. */
class psDescriptor {
public:
    explicit psDescriptor(int fd = -1) : fd(fd) {}
    ~psDescriptor() { reset(); }
    psDescriptor(const psDescriptor&) = delete;
    psDescriptor& operator=(const psDescriptor&) = delete;
    int get() const { return fd; }
    void reset(int other = -1);
    int release() {
        int held = fd;
        fd = -1;
        return held;
    }

private:
    int fd;
};

/* What the walk was doing when a call failed. */
enum psTreeStep {
    PS_TREE_OPEN, /* opening a directory (the top or one found) */
    PS_TREE_READ, /* reading a directory's names */
    PS_TREE_LOOK, /* fstatat of an entry */
    PS_TREE_CLIMB /* going back up: ".." cannot be opened or is not where the walk came from */
};

/* The caller's side of a walk. A non-zero result of any step ends the walk
 * with that result; a visitor may also throw, the walk closes what it holds. */
class psTreeVisitor {
public:
    virtual ~psTreeVisitor();
    /* A directory was opened, the top included; fd is its own descriptor. */
    virtual int enter(int fd, const std::string& path);
    /* Anything that is no directory (links included), as fstatat without
     * following a link saw it inside the directory dirFd. */
    virtual int entry(int dirFd, const char* name, const std::string& path,
                      const struct stat& status) = 0;
    /* Every entry of a directory was visited and its descriptor closed;
     * parentFd holds it under name (for the top: the caller's parentFd). */
    virtual int leave(int parentFd, const char* name, const std::string& path);
    /* A step failed with error. For the top's opening and a climb the walk
     * ends with the result (-1 when it is 0); otherwise 0 passes over the
     * entry (or, for a read, what could not be read) and goes on. */
    virtual int failed(psTreeStep step, const std::string& path, int error) = 0;
};

/* Walks the directory named name inside parentFd, depth first: enter, then
 * each entry (descending into directories), then leave. path is the text
 * the visitor is given for the top. The top must be a directory and no
 * link: anything else fails its opening (ELOOP or ENOTDIR). */
int psFileTreeWalk(int parentFd, const char* name, const std::string& path, psTreeVisitor& visitor);

/* The directory part of path and its last component, trailing slashes
 * dropped: "." as the directory of a bare name, "." as the last component
 * of a path of slashes only ("/" then being its directory), nothing as the
 * last component of an empty path. */
void psFileSplitPath(const std::string& path, std::string& directory, std::string& last);

/* Opens, close-on-exec, the directory that holds the last component of
 * path, and sets lastComponent to that component (trailing slashes dropped;
 * "." for a path of slashes only). The directories on the way are the
 * caller's and are resolved as the kernel resolves them, once. -1 with errno
 * on failure. */
int psFileTreeOpenParent(const char* path, std::string& lastComponent);

/* What psFileMakeDirs was doing when a call failed. */
enum psMakeStep {
    PS_MAKE_LOOK,   /* opening the start, or a component that is there (EACCES for a link of
                       another owner, ELOOP past too many links) */
    PS_MAKE_CREATE, /* making a missing component (ENOTDIR or ENOENT below one that is there
                       but no directory, or a dangling link) */
    PS_MAKE_ENTER   /* opening a directory just made: something else stands at its name now */
};

/* Where and why psFileMakeDirs stopped. */
struct psMakeFailure {
    psMakeStep step;
    int error;
    std::string path; /* the path's text up to and including the failing component */
};

/* The caller's side of psFileMakeDirs. */
class psDirMaker {
public:
    virtual ~psDirMaker();
    /* A directory was made and entered; fd is its own descriptor (O_PATH, no link followed), so
     * a mode or an owner changed through it lands on that directory whatever is put at its name
     * later. Non-zero ends the making with that result; it may also throw. */
    virtual int made(int fd, const std::string& path);
    /* A component to be made was there already: something that is no directory, or one made
     * meanwhile by another process. */
    virtual void existed(const std::string& path);
};

/* Makes every missing directory of path, component by component, each with mkdirat(mode, less
 * the file-creation mask) inside the descriptor of the one before it; an absolute path starts at
 * "/", any other at the current directory. Empty components are skipped.
 *
 * A link on the way is followed only when root or the effective user owns it, as the kernel's
 * protected links have it: a link another user planted in a shared directory must not choose
 * where directories are made and given away. Its target is resolved by the same rule.
 * Something that is there but no directory counts as there, as mkdir would have it; only a
 * component below it fails.
 *
 * 0 when every component is a directory afterwards (the last may be anything but a link of
 * another owner); -1 with errno and *failure (when given) filled; or the non-zero result of
 * maker->made. No full path is resolved. */
int psFileMakeDirs(const std::string& path, mode_t mode, psDirMaker* maker, psMakeFailure* failure);

/* Opens the directory path names by the same rule, making nothing: every
 * component entered without following a link, a link followed only when
 * root or the effective user owns it. A file kept in a directory that
 * another user can change is reached through this descriptor from then on,
 * never by its full path again: a directory on the way swapped for a link
 * meanwhile leads nowhere else. The descriptor (O_PATH, close-on-exec), or
 * -1 with errno (ENOENT, ENOTDIR, EACCES for a link of another owner, ELOOP)
 * and *failure (when given) filled. */
int psFileOpenDirs(const std::string& path, psMakeFailure* failure);

/* Test seam: when set, called between the look at an entry and the act on
 * it, with the entry's directory, name and path text. */
typedef void (*psTreeHook)(int dirFd, const char* name, const char* path);
void psFileTreeSetHook(psTreeHook hook);

/* What psFileTreeOpenTop found at the path of a tree to act on as a whole. */
enum psTreeTopFound {
    PS_TOP_OPENED, /* the tree is a directory; its parent is open */
    PS_TOP_NONE,   /* no directory there, or a link named as the tree: nothing to act on */
    PS_TOP_ROOT,   /* the path names the root directory */
    PS_TOP_FAILED  /* the directory holding the tree cannot be opened: errno */
};

/* Where a tree to act on as a whole lies. */
struct psTreeTop {
    psDescriptor parent;    /* the directory that holds the tree (O_PATH), when opened */
    std::string parentPath; /* its real path */
    std::string name;       /* the tree's name inside it */
    std::string path;       /* parentPath with name: the tree as the kernel names it */
};

/* Finds the tree that path names and opens the directory that holds it, for
 * its removal.
 *
 * A path that is no directory (stat following links) names nothing. The
 * root is refused however it is written: when the path's text, made
 * absolute against the working directory, reads "/" ("//", "/tmp/..",
 * "tmp/.." from "/"), or when its real path is "/" ("rootlink/."). Otherwise
 * trailing "/" and "/." are dropped and the tree is the real path of its
 * parent with its last component; when that component is "." or "..", the
 * whole path resolved. A link at that name is the tree itself and is not
 * followed: nothing to act on. */
psTreeTopFound psFileTreeOpenTop(const char* path, psTreeTop& top);

#endif
