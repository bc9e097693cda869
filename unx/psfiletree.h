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

/* Opens, close-on-exec, the directory that holds the last component of
 * path, and sets lastComponent to that component (trailing slashes dropped;
 * "." for a path of slashes only). The directories on the way are the
 * caller's and are resolved as the kernel resolves them, once. -1 with errno
 * on failure. */
int psFileTreeOpenParent(const char* path, std::string& lastComponent);

/* Test seam: when set, called between the look at an entry and the act on
 * it, with the entry's directory, name and path text. */
typedef void (*psTreeHook)(int dirFd, const char* name, const char* path);
void psFileTreeSetHook(psTreeHook hook);

#endif
