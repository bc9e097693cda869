#include "unx/psfiletree.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

void psDescriptor::reset(int other) {
    if (fd >= 0) {
        int saved = errno;
        close(fd);
        errno = saved;
    }
    fd = other;
}

namespace {

psTreeHook gHook = nullptr;

const int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

/* One directory on the way down: where it is and what is left in it. */
struct Level {
    std::string name; /* inside the level above */
    dev_t device;
    ino_t inode;
    size_t pathLength; /* of the path text when it was entered */
    std::vector<std::string> names;
    size_t next;
};

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

/* Every name of the directory fd but "." and "..". false with errno when the
 * reading failed; the names read so far are kept. */
bool readNames(int fd, std::vector<std::string>& names) {
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    DIR* dir = fdopendir(copy);
    if (!dir) {
        int saved = errno;
        close(copy);
        errno = saved;
        return false;
    }
    bool ok = true;
    for (;;) {
        errno = 0;
        struct dirent* entry = readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        if (!isDotOrDotDot(entry->d_name))
            names.push_back(entry->d_name);
    }
    int saved = errno;
    closedir(dir);
    errno = saved;
    return ok;
}

int stopped(int rc) {
    return rc != 0 ? rc : -1;
}

/* Directories on the way of a making are only looked up in and made in: as
 * for a path, search permission is all they need. */
const int kLookupFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

/* As many links as the kernel follows in one path. */
const int kMaxLinks = 40;

/* The directory that component names inside directory, opened. A link is
 * followed only when root or the effective user owns it; its target is
 * resolved the same way, component by component. -1 with errno: ENOENT when
 * nothing (or a dangling link) is there, ENOTDIR for anything else that is
 * no directory, EACCES for a link of another owner. */
int openComponent(int directory, const std::string& component, int& linksFollowed) {
    int fd = openat(directory, component.c_str(), kLookupFlags | O_NOFOLLOW);
    if (fd >= 0 || (errno != ELOOP && errno != ENOTDIR))
        return fd;
    struct stat link;
    if (fstatat(directory, component.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (!S_ISLNK(link.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    if (link.st_uid != 0 && link.st_uid != geteuid()) {
        errno = EACCES;
        return -1;
    }
    if (++linksFollowed > kMaxLinks) {
        errno = ELOOP;
        return -1;
    }
    char target[PATH_MAX + 1];
    ssize_t length = readlinkat(directory, component.c_str(), target, sizeof target);
    /* The text read must be the one of the link whose owner was checked. */
    struct stat again;
    if (length <= 0 || (size_t)length >= sizeof target ||
        fstatat(directory, component.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
        again.st_dev != link.st_dev || again.st_ino != link.st_ino || again.st_uid != link.st_uid) {
        errno = EAGAIN;
        return -1;
    }
    const std::string text(target, (size_t)length);
    psDescriptor current(text[0] == '/' ? open("/", kLookupFlags)
                                        : fcntl(directory, F_DUPFD_CLOEXEC, 0));
    if (current.get() < 0)
        return -1;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('/', at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at) {
            int next = openComponent(current.get(), text.substr(at, end - at), linksFollowed);
            if (next < 0)
                return -1;
            current.reset(next);
        }
        at = end + 1;
    }
    return current.release();
}

int makeFailed(psMakeFailure* failure, psMakeStep step, int error, const std::string& path) {
    if (failure) {
        failure->step = step;
        failure->error = error;
        failure->path = path;
    }
    errno = error;
    return -1;
}

} // namespace

psDirMaker::~psDirMaker() = default;

int psDirMaker::made(int, const std::string&) {
    return 0;
}

void psDirMaker::existed(const std::string&) {}

namespace {

/* The directories of path, component by component from "/" or the current
 * directory, each entered by openComponent's rule; with make, the missing
 * ones are made first. 0 with *last (when given) holding the last one's
 * descriptor; -1 with errno and *failure; or the non-zero result of
 * maker->made. */
int walkDirectories(const std::string& path, bool make, mode_t mode, psDirMaker* maker,
                    psMakeFailure* failure, psDescriptor* last) {
    const bool absolute = !path.empty() && path[0] == '/';
    std::string text = absolute ? "/" : "";
    psDescriptor directory(absolute ? open("/", kLookupFlags) : open(".", kLookupFlags));
    if (directory.get() < 0)
        return makeFailed(failure, PS_MAKE_LOOK, errno, absolute ? "/" : ".");
    /* What the next component meets when the current one is there but
     * cannot be entered (0 while it can). */
    int blocked = 0;
    for (size_t at = 0; at < path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string component = path.substr(at, end - at);
        at = end + 1;
        if (component.empty())
            continue;
        if (!text.empty() && text.back() != '/')
            text += '/';
        text += component;
        if (blocked != 0)
            return makeFailed(failure, PS_MAKE_CREATE, blocked, text);
        int linksFollowed = 0;
        int existing = openComponent(directory.get(), component, linksFollowed);
        if (existing >= 0) {
            directory.reset(existing);
            continue;
        }
        int error = errno;
        if (!make)
            return makeFailed(failure, PS_MAKE_LOOK, error, text);
        if (error == ENOTDIR) {
            if (maker)
                maker->existed(text);
            blocked = ENOTDIR;
            continue;
        }
        if (error != ENOENT)
            return makeFailed(failure, PS_MAKE_LOOK, error, text);
        if (mkdirat(directory.get(), component.c_str(), mode) != 0) {
            if (errno != EEXIST)
                return makeFailed(failure, PS_MAKE_CREATE, errno, text);
            /* Made meanwhile, or a dangling link: entered when it now leads
             * to a directory by the same rule. */
            if (maker)
                maker->existed(text);
            int now = openComponent(directory.get(), component, linksFollowed);
            if (now >= 0) {
                directory.reset(now);
                continue;
            }
            if (errno != ENOENT && errno != ENOTDIR)
                return makeFailed(failure, PS_MAKE_LOOK, errno, text);
            blocked = errno;
            continue;
        }
        /* Opened without following: whatever was put at that name since it
         * was made is neither changed nor entered. */
        psDescriptor created(openat(directory.get(), component.c_str(), kLookupFlags | O_NOFOLLOW));
        if (created.get() < 0)
            return makeFailed(failure, PS_MAKE_ENTER, errno, text);
        if (maker) {
            if (int rc = maker->made(created.get(), text))
                return rc;
        }
        directory.reset(created.release());
    }
    if (last)
        last->reset(blocked == 0 ? directory.release() : -1);
    return 0;
}

} // namespace

int psFileMakeDirs(const std::string& path, mode_t mode, psDirMaker* maker,
                   psMakeFailure* failure) {
    return walkDirectories(path, true, mode, maker, failure, nullptr);
}

int psFileOpenDirs(const std::string& path, psMakeFailure* failure) {
    psDescriptor last;
    if (walkDirectories(path, false, 0, nullptr, failure, &last) != 0)
        return -1;
    return last.release();
}

psTreeVisitor::~psTreeVisitor() = default;

int psTreeVisitor::enter(int, const std::string&) {
    return 0;
}

int psTreeVisitor::leave(int, const char*, const std::string&) {
    return 0;
}

void psFileTreeSetHook(psTreeHook hook) {
    gHook = hook;
}

void psFileSplitPath(const std::string& path, std::string& directory, std::string& last) {
    std::string text(path);
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    size_t slash = text.rfind('/');
    if (slash == std::string::npos) {
        directory = ".";
        last = text;
    } else {
        directory = slash == 0 ? std::string("/") : text.substr(0, slash);
        last = text.substr(slash + 1);
    }
    /* "/" names its own last component; an empty path names none. */
    if (last.empty() && !text.empty())
        last = ".";
}

int psFileTreeOpenParent(const char* path, std::string& lastComponent) {
    std::string parent;
    psFileSplitPath(path, parent, lastComponent);
    /* Only looked up in: search permission is enough, as for a path. */
    return open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int psFileTreeWalk(int parentFd, const char* name, const std::string& path,
                   psTreeVisitor& visitor) {
    std::string text(path);
    psDescriptor current(openat(parentFd, name, kDirectoryFlags));
    if (current.get() < 0)
        return stopped(visitor.failed(PS_TREE_OPEN, text, errno));

    std::vector<Level> levels;
    /* Registers the directory just opened as the deepest level and reads it;
     * non-zero ends the walk. */
    auto descend = [&](const std::string& levelName) -> int {
        struct stat status;
        if (fstat(current.get(), &status) != 0)
            return stopped(visitor.failed(PS_TREE_OPEN, text, errno));
        levels.push_back(Level{levelName, status.st_dev, status.st_ino, text.size(), {}, 0});
        if (int rc = visitor.enter(current.get(), text))
            return rc;
        if (!readNames(current.get(), levels.back().names))
            return visitor.failed(PS_TREE_READ, text, errno);
        return 0;
    };
    if (int rc = descend(name))
        return rc;

    for (;;) {
        Level& level = levels.back();
        if (level.next < level.names.size()) {
            const std::string entryName = std::move(level.names[level.next++]);
            text.resize(level.pathLength);
            text += '/';
            text += entryName;
            struct stat status;
            if (fstatat(current.get(), entryName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                if (int rc = visitor.failed(PS_TREE_LOOK, text, errno))
                    return rc;
                continue;
            }
            if (gHook)
                gHook(current.get(), entryName.c_str(), text.c_str());
            if (!S_ISDIR(status.st_mode)) {
                if (int rc = visitor.entry(current.get(), entryName.c_str(), text, status))
                    return rc;
                continue;
            }
            /* O_NOFOLLOW: a directory that became a link since the look is
             * not entered. */
            int child = openat(current.get(), entryName.c_str(), kDirectoryFlags);
            if (child < 0) {
                if (int rc = visitor.failed(PS_TREE_OPEN, text, errno))
                    return rc;
                continue;
            }
            current.reset(child);
            if (int rc = descend(entryName))
                return rc;
            continue;
        }

        /* The level is done: back to the one above, or out at the top. */
        Level done = std::move(level);
        levels.pop_back();
        text.resize(done.pathLength);
        if (levels.empty()) {
            current.reset();
            return visitor.leave(parentFd, done.name.c_str(), text);
        }
        const Level& above = levels.back();
        psDescriptor up(openat(current.get(), "..", kDirectoryFlags));
        struct stat status;
        if (up.get() < 0 || fstat(up.get(), &status) != 0)
            return stopped(visitor.failed(PS_TREE_CLIMB, text, errno));
        /* A directory moved elsewhere meanwhile has another parent: acting
         * there would act outside the tree. */
        if (status.st_dev != above.device || status.st_ino != above.inode)
            return stopped(visitor.failed(PS_TREE_CLIMB, text, ESTALE));
        current.reset(up.release());
        if (int rc = visitor.leave(current.get(), done.name.c_str(), text))
            return rc;
    }
}

namespace {

/* "" when path cannot be resolved. */
std::string realPathOf(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return std::string();
    std::string text(real);
    free(real);
    return text;
}

/* Whether path, made absolute against the working directory and read as
 * text alone ("." dropped, ".." taking back the component before it), is
 * "/". */
bool readsAsRoot(const std::string& path) {
    std::string text = path;
    if (text.empty() || text[0] != '/') {
        char* cwd = getcwd(nullptr, 0);
        if (!cwd)
            return false;
        text = std::string(cwd) + "/" + text;
        free(cwd);
    }
    size_t depth = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('/', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string component = text.substr(at, end - at);
        at = end + 1;
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            if (depth > 0)
                --depth;
        } else {
            ++depth;
        }
    }
    return depth == 0;
}

} // namespace

psTreeTopFound psFileTreeOpenTop(const char* path, psTreeTop& top) {
    top.parent.reset();
    top.parentPath.clear();
    top.name.clear();
    top.path.clear();
    struct stat status;
    if (!path || !*path || stat(path, &status) != 0 || !S_ISDIR(status.st_mode))
        return PS_TOP_NONE;
    std::string given(path);
    while (given.size() > 1 && given.back() == '/')
        given.pop_back();
    while (given.size() > 2 && given.compare(given.size() - 2, 2, "/.") == 0) {
        given.resize(given.size() - 2);
        while (given.size() > 1 && given.back() == '/')
            given.pop_back();
    }
    /* The tree is what the kernel names: the real path of the directory
     * holding it with its own last component, which may itself be a link.
     * "." and ".." name a directory by where it lies, so all is resolved. */
    std::string parent, last;
    psFileSplitPath(given, parent, last);
    if (given == "/" || last == "." || last == "..") {
        top.path = realPathOf(given);
    } else {
        const std::string realParent = realPathOf(parent);
        if (!realParent.empty())
            top.path = realParent == "/" ? "/" + last : realParent + "/" + last;
    }
    /* The root, however it is written: in text ("//", "/tmp/..", "tmp/.."
     * from "/") or through links ("link/." with link pointing at "/"). */
    if (top.path == "/" || readsAsRoot(path) || realPathOf(given) == "/")
        return PS_TOP_ROOT;
    if (top.path.empty())
        return PS_TOP_NONE;
    psFileSplitPath(top.path, top.parentPath, top.name);
    top.parent.reset(open(top.parentPath.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (top.parent.get() < 0)
        return PS_TOP_FAILED;
    /* A link given as the tree is not followed: a walk from it would act on
     * the directory it points at. */
    if (fstatat(top.parent.get(), top.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(status.st_mode)) {
        top.parent.reset();
        return PS_TOP_NONE;
    }
    return PS_TOP_OPENED;
}
