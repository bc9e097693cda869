#include "unx/psfiletree.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

psTreeHook gHook = nullptr;

const int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

/* Owns a descriptor. */
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }
    void reset(int other = -1) {
        if (fd >= 0) {
            int saved = errno;
            close(fd);
            errno = saved;
        }
        fd = other;
    }
    int release() {
        int held = fd;
        fd = -1;
        return held;
    }

private:
    int fd;
};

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

} // namespace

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

int psFileTreeOpenParent(const char* path, std::string& lastComponent) {
    std::string text(path);
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    std::string parent;
    size_t slash = text.rfind('/');
    if (text == "/") {
        parent = "/";
        lastComponent = ".";
    } else if (slash == std::string::npos) {
        parent = ".";
        lastComponent = text;
    } else {
        parent = slash == 0 ? std::string("/") : text.substr(0, slash);
        lastComponent = text.substr(slash + 1);
    }
    /* Only looked up in: search permission is enough, as for a path. */
    return open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int psFileTreeWalk(int parentFd, const char* name, const std::string& path,
                   psTreeVisitor& visitor) {
    std::string text(path);
    Descriptor current(openat(parentFd, name, kDirectoryFlags));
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
        Descriptor up(openat(current.get(), "..", kDirectoryFlags));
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
