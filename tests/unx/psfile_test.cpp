/*
 * Tests the portable file layer against a real file system inside temporary directories. It covers
 * absolute paths, symbolic-link checks, descriptor I/O, directory creation and sizes, temporary
 * names, record-lock probes, recursive tree removal and pattern enumeration into a linked list.
 * Cases that change the working directory, environment, privileges, root or resource limits run in
 * forked children. Tree-removal cases install a hook with psFileTreeSetHook that swaps or moves
 * directories while the walk runs, and they reset it to null afterwards.
 */
#include "unx/psfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/unx/child_process.h"
#include "tests/unx/temp_dir.h"
#include "tests/unx/test_flags.h"
#include "unx/psfiletree.h"
#include "ut/linklist.h"

using namespace testfiles;

namespace {

// lstat rather than stat, so a link counts as existing whether or not its target does.
bool exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

void makeDir(const std::string& path) {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

void makeLink(const std::string& target, const std::string& path) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

TEST(PsFile, AbsolutePathTrustsPwdOnlyWhenItNamesTheCurrentDirectory) {
    TempDir dir;
    makeDir(dir / "elsewhere");
    EXPECT_IN_CHILD([&] {
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        char out[PS_PATH_SIZE];
        setenv("PWD", dir.path().c_str(), 1);
        // Leading spaces are dropped from the name, and PWD is taken because it names the current
        // directory.
        EXPECT_EQ(psMakeAbsolutePath(out, "  log.txt"), 0);
        EXPECT_EQ(std::string(out), dir / "log.txt");

        // A PWD left from another directory, or a relative one, is not used.
        for (const char* pwd : {"/", ".", "elsewhere"}) {
            // Only "elsewhere" is made absolute inside the temp dir, while "/" and "." are used as
            // written. None of them names the current directory, yet the result must still be
            // dir/log.txt.
            std::string other = pwd[0] == 'e' ? dir / pwd : pwd;
            setenv("PWD", other.c_str(), 1);
            EXPECT_EQ(psMakeAbsolutePath(out, "log.txt"), 0);
            EXPECT_EQ(std::string(out), dir / "log.txt") << pwd;
        }

        // A name with a directory part returns 0 but leaves out untouched, which the marker string
        // shows.
        strcpy(out, "unchanged");
        EXPECT_EQ(psMakeAbsolutePath(out, "sub/log.txt"), 0);
        EXPECT_STREQ(out, "unchanged");
        // A result that does not fit is refused, never cut.
        std::string longName(PS_PATH_SIZE, 'n');
        // A name of PS_PATH_SIZE characters cannot fit together with its terminator, so 109 comes
        // back and out is kept; a null name also gives 109.
        EXPECT_EQ(psMakeAbsolutePath(out, longName.c_str()), 109);
        EXPECT_STREQ(out, "unchanged");
        EXPECT_EQ(psMakeAbsolutePath(out, nullptr), 109);
    });
}

TEST(PsFile, LinkTestsAndRemoval) {
    TempDir dir;
    writeFile(dir / "file", "x");
    makeLink("file", dir / "link");
    char target[PS_LINK_TARGET_SIZE] = "";
    EXPECT_EQ(psIsFileSymLink((dir / "link").c_str(), target), 0);
    EXPECT_STREQ(target, "file");
    // A null target buffer is allowed, and then only the link test is made.
    EXPECT_EQ(psIsFileSymLink((dir / "link").c_str(), nullptr), 0);

    struct {
        std::string path;
        int rc;
    } rows[] = {{dir / "file", 104},
                {dir / "missing", 104},
                {dir / "file/below", 106},                                 // ENOTDIR
                {dir.path() + "/" + std::string(PS_NAME_SIZE, 'x'), 109}}; // does not fit
    // A regular file and a missing path both give 104, so a caller cannot tell them apart by code.
    for (const auto& r : rows)
        EXPECT_EQ(psIsFileSymLink(r.path.c_str(), target), r.rc) << r.path.substr(0, 80);

    // Removing the link leaves its target in place; a second removal finds nothing and gives 104.
    EXPECT_EQ(psDeleteSymLink((dir / "link").c_str()), 0);
    EXPECT_FALSE(exists(dir / "link"));
    EXPECT_TRUE(exists(dir / "file"));
    EXPECT_EQ(psDeleteSymLink((dir / "link").c_str()), 104);
}

TEST(PsFile, ExistenceTests) {
    TempDir dir;
    writeFile(dir / "file", "");
    EXPECT_EQ(psFileExists((dir / "file").c_str()), 1);
    EXPECT_EQ(psFileExists((dir / "missing").c_str()), 0);
    // Empty and null names report 0 rather than an error, in both the narrow and the wide form.
    EXPECT_EQ(psFileExists(""), 0);
    EXPECT_EQ(psFileExists(nullptr), 0);
    std::wstring wide(dir.path().begin(), dir.path().end());
    EXPECT_EQ(psFileExistsW((wide + L"/file").c_str()), 1);
    EXPECT_EQ(psFileExistsW((wide + L"/missing").c_str()), 0);
    EXPECT_EQ(psFileExistsW(L""), 0);
    EXPECT_EQ(psFileExistsW(nullptr), 0);
}

TEST(PsFile, DescriptorsOpenReadWriteAndClose) {
    TempDir dir;
    std::string path = dir / "data";
    // O_EXCL makes the repeat open at the end fail with EEXIST once this call has created the
    // file.
    int fd = psFileOpen(path.c_str(), O_RDWR, 0, O_CREAT | O_EXCL, 0, 0600);
    ASSERT_GE(fd, 0);
    /* A command the process starts inherits none of its files. */
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    int rc = -1;
    // psFileWrite and psFileRead return the byte count and report status through rc, 0 on success;
    // a zero-length write is a success too.
    EXPECT_EQ(psFileWrite(fd, "hello", 5, &rc), 5u);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(psFileWrite(fd, "", 0, &rc), 0u);
    EXPECT_EQ(rc, 0);
    // The write left the offset at 5, so it is rewound before reading back.
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    char buffer[16] = {};
    EXPECT_EQ(psFileRead(fd, buffer, sizeof buffer, &rc), 5u);
    EXPECT_EQ(rc, 0);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(psFileClose(fd), 0);

    // A closed descriptor: EBADF from read and write is "not found".
    EXPECT_EQ(psFileRead(fd, buffer, sizeof buffer, &rc), 0u);
    EXPECT_EQ(rc, 104);
    EXPECT_EQ(psFileWrite(fd, "x", 1, &rc), 0u);
    EXPECT_EQ(rc, 104);

    // On failure psFileOpen returns -1 and leaves the system errno: EEXIST here, and ENAMETOOLONG
    // for a name component of PS_NAME_SIZE characters.
    EXPECT_EQ(psFileOpen(path.c_str(), O_RDWR, 0, O_CREAT | O_EXCL, 0, 0600), -1);
    EXPECT_EQ(errno, EEXIST);
    std::string tooLong = dir.path() + "/" + std::string(PS_NAME_SIZE, 'x');
    EXPECT_EQ(psFileOpen(tooLong.c_str(), O_RDONLY, 0, 0, 0, 0), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST(PsFile, DirectoriesAndSizes) {
    TempDir dir;
    std::string path = dir / "a/b/c.log";
    // vmMakePath makes every directory before the last component, which it takes as a file name
    // and does not create. It returns 1 on success and 0 when a component is a regular file.
    EXPECT_EQ(vmMakePath(path.c_str()), 1);
    EXPECT_TRUE(exists(dir / "a/b"));
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(vmMakePath(path.c_str()), 1); // existing directories are no failure
    writeFile(dir / "plain", "12345");
    EXPECT_EQ(vmMakePath((dir / "plain/x/y").c_str()), 0);

    // Creating an existing directory again gives 0, and a missing parent gives 104, so parents are
    // not made here.
    EXPECT_EQ(psFileCreateDir((dir / "new").c_str(), 0), 0);
    EXPECT_EQ(psFileCreateDir((dir / "new").c_str(), 0), 0);
    EXPECT_EQ(psFileCreateDir((dir / "none/new").c_str(), 0), 104);

    uint64_t size = 0;
    EXPECT_EQ(psFileGetFileSize((dir / "plain").c_str(), &size), 0);
    EXPECT_EQ(size, 5u);
    // A failed size lookup gives -1, not one of the layer's codes.
    EXPECT_EQ(psFileGetFileSize((dir / "missing").c_str(), &size), -1);
    uint32_t count = 7;
    // The directory size call returns 4321 and zeroes both outputs, overwriting the count of 7.
    EXPECT_EQ(psFileGetDirSize(dir.path().c_str(), 0, &count, &size), 4321);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(size, 0u);

    EXPECT_EQ(psRemoveDirectory((dir / "new").c_str()), 0);
    // An empty path is accepted as 0.
    EXPECT_EQ(psRemoveDirectory(""), 0);
    EXPECT_EQ(psFileRemove((dir / "plain").c_str()), 0);
    EXPECT_EQ(psFileRemove((dir / "plain").c_str()), 104);
    EXPECT_EQ(psFileCompareNames("a/b", "a/b"), 0);
    // Names are compared with case: "a/b" against "a/B" gives 2, not 0.
    EXPECT_EQ(psFileCompareNames("a/b", "a/B"), 2);
}

TEST(PsFile, PathsAreMadeThroughLinksOfRootOrTheEffectiveUserOnly) {
    // Root is needed so lchown can give a link to uid 4242.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    TempDir dir;
    // A link another user put on the way must not choose where directories
    // are made; root's and one's own are the usual shape of shared trees.
    struct {
        const char* link;
        uid_t owner;
        int made;
    } cases[] = {{"foreign", 4242, 0}, {"own", geteuid(), 1}, {"root", 0, 1}};
    for (const auto& c : cases) {
        std::string target = dir / (std::string("to-") + c.link);
        ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
        ASSERT_EQ(symlink(target.c_str(), (dir / c.link).c_str()), 0);
        ASSERT_EQ(lchown((dir / c.link).c_str(), c.owner, c.owner), 0);
        errno = 0;
        EXPECT_EQ(vmMakePath((dir / c.link + "/new/x/file").c_str()), c.made) << c.link;
        if (!c.made) {
            EXPECT_EQ(errno, EACCES) << c.link;
        }
        EXPECT_EQ(exists(target + "/new/x"), c.made == 1) << c.link;
        EXPECT_EQ(exists(target + "/new"), c.made == 1) << c.link;
    }
}

TEST(PsFile, TemporaryNamesAreNewPrivateFilesInTmpdir) {
    TempDir dir;
    EXPECT_IN_CHILD([&] {
        setenv("TMPDIR", dir.path().c_str(), 1);
        // Each of the three name makers must create a distinct regular file under TMPDIR with mode
        // 0600, not only return a name.
        char first[PS_NAME_SIZE], second[PS_NAME_SIZE], third[PS_NAME_SIZE];
        ASSERT_EQ(psTempName(first), 0);
        ASSERT_EQ(psGetTempName(second), 0);
        ASSERT_EQ(psGetTempFileName(nullptr, nullptr, 0, third), 0);
        EXPECT_STRNE(first, second);
        EXPECT_STRNE(second, third);
        for (const char* name : {first, second, third}) {
            EXPECT_EQ(std::string(name).rfind(dir.path() + "/", 0), 0u) << name;
            struct stat status;
            ASSERT_EQ(lstat(name, &status), 0) << name;
            EXPECT_TRUE(S_ISREG(status.st_mode));
            EXPECT_EQ(status.st_mode & 0777, 0600u);
        }
        // A null buffer gives -1, and so does a TMPDIR whose name alone fills PS_NAME_SIZE.
        EXPECT_EQ(psTempName(nullptr), -1);
        std::string tooLong = std::string(PS_NAME_SIZE, '/');
        setenv("TMPDIR", tooLong.c_str(), 1);
        EXPECT_EQ(psTempName(first), -1);
    });
}

TEST(PsFile, RecordLockProbes) {
    TempDir dir;
    writeFile(dir / "lock", "");
    int fd = open((dir / "lock").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // psFileLockOwner returns 0 when no other process holds a conflicting lock. In the child it
    // returns the parent's pid, captured as self before the fork, because the parent's write lock
    // conflicts there.
    EXPECT_EQ(psFileLockOwner(fd, F_WRLCK, 0, SEEK_SET, 0), 0);
    EXPECT_EQ(psFcntlLock(fd, F_SETLK, F_WRLCK, 0, SEEK_SET, 0), 0);
    // A process never conflicts with its own lock; another one is seen.
    EXPECT_EQ(psFileLockOwner(fd, F_WRLCK, 0, SEEK_SET, 0), 0);
    pid_t self = getpid();
    EXPECT_IN_CHILD([&] {
        int own = open((dir / "lock").c_str(), O_RDWR);
        EXPECT_EQ(psFileLockOwner(own, F_WRLCK, 0, SEEK_SET, 0), self);
        close(own);
    });
    close(fd);
    // An invalid descriptor gives -1.
    EXPECT_EQ(psFileLockOwner(-1, F_WRLCK, 0, SEEK_SET, 0), -1);
}

/* ---- Tree removal ------------------------------------------------------------ */

TEST(PsFile, TreeRemovalRemovesLinksButNeverFollowsThem) {
    TempDir dir;
    makeDir(dir / "outside");
    writeFile(dir / "outside/keep", "kept");
    makeDir(dir / "tree");
    makeDir(dir / "tree/sub");
    makeDir(dir / "tree/sub/deeper");
    writeFile(dir / "tree/file", "");
    writeFile(dir / "tree/sub/deeper/file", "");
    // There are three links inside the tree: one to a directory outside, one to the tree's parent
    // and one to nothing. Each is removed as a link, and the file behind the outside link must
    // survive.
    makeLink(dir / "outside", dir / "tree/sub/to-outside");
    makeLink("..", dir / "tree/sub/to-parent");
    makeLink("nowhere", dir / "tree/dangling");

    EXPECT_EQ(psFileRemoveDir((dir / "tree").c_str()), 0);
    EXPECT_FALSE(exists(dir / "tree"));
    EXPECT_EQ(readFile(dir / "outside/keep"), "kept");
}

TEST(PsFile, TreeRemovalOfWhatIsNoDirectoryRemovesNothing) {
    TempDir dir;
    writeFile(dir / "plain", "x");
    makeDir(dir / "real");
    writeFile(dir / "real/file", "x");
    makeLink("real", dir / "link");
    // However the link is written, it is the tree and is not followed.
    for (const char* name : {"plain", "link", "missing", "link/.", "link//./"})
        EXPECT_EQ(psFileRemoveDir((dir / name).c_str()), 0) << name;
    // Each of those names returned 0, yet the plain file, the link and the directory behind it are
    // all still there.
    EXPECT_TRUE(exists(dir / "plain"));
    EXPECT_TRUE(exists(dir / "link"));
    EXPECT_TRUE(exists(dir / "real/file"));
    // Empty and null names are also taken as nothing to remove.
    EXPECT_EQ(psFileRemoveDir(""), 0);
    EXPECT_EQ(psFileRemoveDir(nullptr), 0);
}

TEST(PsFile, TreeRemovalRemovesTheDirectoryTheKernelNames) {
    // "." and ".." name the directory they lead to, which goes whole.
    for (const char* given : {"tree/.", "tree//.//", "tree/sub/.."}) {
        TempDir dir;
        makeDir(dir / "tree");
        makeDir(dir / "tree/sub");
        writeFile(dir / "tree/sub/file", "");
        // The name is resolved to the directory it reaches, so a trailing "." or "sub/.." still
        // removes tree itself, not only its contents.
        EXPECT_EQ(psFileRemoveDir((dir / given).c_str()), 0) << given;
        EXPECT_FALSE(exists(dir / "tree")) << given;
    }
}

TEST(PsFile, TreeRemovalNeverTakesTheRoot) {
    // Run in a child shut into a scratch tree: a wrong build can do harm
    // only there.
    TempDir scratch;
    for (const char* name : {"tmp", "keep", "tree"})
        makeDir(scratch / name);
    writeFile(scratch / "keep/file", "kept");
    makeLink("/", scratch / "rootlink");
    makeLink("/keep", scratch / "keeplink");
    // The child exits with 77 when chroot is refused, and that code turns the test into a skip
    // instead of a failure.
    const int kSkipped = 77;
    ChildResult child = runInChild([&] {
        // chroot confines the child to the scratch tree, so the real root is out of reach; it
        // needs privilege, so a failure exits with kSkipped.
        if (chroot(scratch.path().c_str()) != 0 || chdir("/") != 0) {
            printf("chroot not permitted: %s\n", strerror(errno));
            fflush(stdout);
            _exit(kSkipped);
        }
        // Every spelling that resolves to the root, whether through "." or "..", a doubled slash
        // or a link to "/", gives 109. The links to /keep are removed as links with 0 and never
        // reach /keep/file.
        for (const char* root : {"/", "//", "/.", "/tmp/..", "tmp/..", "/keep/..", "rootlink/.",
                                 "rootlink/", "rootlink/tmp/.."})
            EXPECT_EQ(psFileRemoveDir(root), 109) << root; // invalid argument
        for (const char* link : {"keeplink", "keeplink/."})
            EXPECT_EQ(psFileRemoveDir(link), 0) << link;
        EXPECT_EQ(readFile("/keep/file"), "kept");
        // Nothing at the top of the scratch root was removed, including the two links.
        for (const char* still : {"/tmp", "/tree", "/rootlink", "/keeplink"})
            EXPECT_TRUE(exists(still)) << still;
    });
    if (child.exitCode == kSkipped)
        GTEST_SKIP() << child.out;
    EXPECT_EQ(child.exitCode, 0) << "child output:\n" << child.out;
}

TEST(PsFile, TreeRemovalOfADirectoryThatCannotBeOpenedGivesItsCode) {
    TempDir dir;
    makeDir(dir / "closed");
    makeDir(dir / "closed/inner");
    makeDir(dir / "open");
    makeDir(dir / "open/closed");
    // Once privileges are dropped, owner-only permissions keep the child out of closed and
    // open/closed, while 0777 on open lets it into open itself.
    ASSERT_EQ(chmod((dir / "closed").c_str(), 0700), 0);
    ASSERT_EQ(chmod((dir / "open").c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir / "open/closed").c_str(), 0700), 0);
    EXPECT_IN_CHILD([&] {
        dropPrivileges();
        // A directory that cannot be opened gives 106, whether it is the top or is met below it,
        // and its contents stay.
        EXPECT_EQ(psFileRemoveDir((dir / "closed").c_str()), 106);
        EXPECT_EQ(psFileRemoveDir((dir / "open").c_str()), 106);
    });
    EXPECT_TRUE(exists(dir / "closed/inner"));
    EXPECT_TRUE(exists(dir / "open/closed"));
}

/* A chain of directories named "level", levels deep below top, made each
 * inside the one before: its full path fits no path buffer. */
void makeDeepTree(const std::string& top, int levels) {
    // Each level is made and opened relative to the previous descriptor, so no full path is ever
    // built and only one directory descriptor is held at a time.
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(mkdirat(fd, "level", 0755), 0) << i;
        int next = openat(fd, "level", O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(next, 0) << i;
        fd = next;
    }
    // A file at the bottom gives the removal something to unlink at the deepest level.
    int file = openat(fd, "file", O_WRONLY | O_CREAT, 0644);
    EXPECT_GE(file, 0);
    close(file);
    close(fd);
}

/* Puts a link to gSwapTo in the place of the directory gSwapFrom once, right
 * after the walk looked at it, as a user who may write in the tree could. */
std::string gSwapFrom, gSwapTo;
// Only the path argument is used. Clearing gSwapFrom makes the swap happen once, and the directory
// is renamed aside before the link takes its name. Any failure aborts the whole test process
// rather than letting the test pass.
void swapForLink(int, const char*, const char* path) {
    if (gSwapFrom.empty() || gSwapFrom != path)
        return;
    gSwapFrom.clear();
    if (rename(path, (std::string(path) + ".moved").c_str()) != 0 ||
        symlink(gSwapTo.c_str(), path) != 0)
        abort();
}

TEST(PsFile, TreeRemovalNeverFollowsADirectorySwappedForALink) {
    TempDir dir;
    makeDir(dir / "outside");
    writeFile(dir / "outside/keep", "kept");
    makeDir(dir / "tree");
    makeDir(dir / "tree/sub");
    writeFile(dir / "tree/sub/file", "");
    gSwapFrom = dir / "tree/sub";
    gSwapTo = dir / "outside";
    psFileTreeSetHook(swapForLink);
    // After the swap the removal must fail rather than descend through the link into outside.
    EXPECT_NE(psFileRemoveDir((dir / "tree").c_str()), 0);
    psFileTreeSetHook(nullptr);
    // An empty gSwapFrom proves the hook fired, so the swap really took place.
    EXPECT_TRUE(gSwapFrom.empty()) << "the walk never looked at tree/sub";
    EXPECT_EQ(readFile(dir / "outside/keep"), "kept");
}

/* Moves the directory gMoveFrom to gMoveTo once, when the walk looks at
 * gMoveWhen inside it. */
std::string gMoveWhen, gMoveFrom, gMoveTo;
// Fires once, when the walk reaches gMoveWhen, and moves the whole gMoveFrom directory out of the
// tree while the walk is still inside it.
void moveAway(int, const char*, const char* path) {
    if (gMoveWhen.empty() || gMoveWhen != path)
        return;
    gMoveWhen.clear();
    if (rename(gMoveFrom.c_str(), gMoveTo.c_str()) != 0)
        abort();
}

TEST(PsFile, TreeRemovalStopsWhenTheDirectoryItIsInIsMovedOutOfTheTree) {
    TempDir dir;
    makeDir(dir / "outside");
    makeDir(dir / "tree");
    makeDir(dir / "tree/sub");
    makeDir(dir / "tree/sub/inner");
    writeFile(dir / "tree/sub/inner/file", "");
    gMoveWhen = dir / "tree/sub/inner/file";
    gMoveFrom = dir / "tree/sub";
    gMoveTo = dir / "outside/sub";
    psFileTreeSetHook(moveAway);
    // Going back up after the move would lead into outside, so the removal must stop with an
    // error.
    EXPECT_NE(psFileRemoveDir((dir / "tree").c_str()), 0);
    psFileTreeSetHook(nullptr);
    EXPECT_TRUE(gMoveWhen.empty()) << "the walk never looked at the file";
    /* Going up from sub leads outside: nothing is removed there. */
    EXPECT_TRUE(exists(dir / "outside/sub"));
}

TEST(PsFile, TreeRemovalReachesAnyDepthWithFewDescriptors) {
    TempDir dir;
    makeDir(dir / "deep");
    // 1200 nested "level" directories give a path longer than any path buffer.
    makeDeepTree(dir / "deep", 1200);
    EXPECT_IN_CHILD([&] {
        // A limit of 64 descriptors is far below 1200 levels, so the walk cannot keep one
        // descriptor open per level.
        struct rlimit limit = {64, 64};
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
        EXPECT_EQ(psFileRemoveDir((dir / "deep").c_str()), 0);
    });
    EXPECT_FALSE(exists(dir / "deep"));
}

/* ---- Enumeration ------------------------------------------------------------- */

using Entries = std::vector<std::pair<std::string, int>>;

/* The list's entries, relative to base, sorted; the list is destroyed. */
Entries take(LinkedList* list, const std::string& base) {
    Entries out;
    // getNext is called from null until it returns null. substr drops base and the slash after it,
    // so base must prefix every path. Sorting the pairs orders entries by path first, and
    // uppercase before lowercase.
    for (llNode* n = list->getNext(list, nullptr); n; n = list->getNext(list, n)) {
        auto* e = static_cast<psFileEnumEntry*>(list->getData(list, n));
        out.emplace_back(std::string(e->path).substr(base.size() + 1), e->isFile);
    }
    llDestroyList(list);
    std::sort(out.begin(), out.end());
    return out;
}

class Enumeration : public ::testing::Test {
protected:
    // The .log suffix appears in three cases. sub.log is a directory with that suffix, up.log and
    // sub/up link to a parent, and dead.log dangles, so each pattern and flag shows how case, kind
    // and links are treated.
    void SetUp() override {
        for (const char* name : {"a.log", "B.LOG", "c.Log", "d.txt", "log"})
            writeFile(dir / name, "");
        makeDir(dir / "sub");
        makeDir(dir / "sub.log");
        writeFile(dir / "sub/e.log", "");
        writeFile(dir / "sub/f.txt", "");
        makeLink("..", dir / "sub/up");
        makeLink("..", dir / "up.log");
        makeLink("nowhere", dir / "dead.log");
    }
    // Checks the return code and turns whatever list came back into sorted relative entries; a
    // null list gives no entries.
    Entries run(const char* pattern, int recurse, unsigned flags, int expectedRc = 0) {
        LinkedList* list = nullptr;
        EXPECT_EQ(psFileEnumEntries(dir.path().c_str(), pattern, recurse, &list, flags),
                  expectedRc);
        return list ? take(list, dir.path()) : Entries{};
    }
    TempDir dir;
};

TEST_F(Enumeration, MatchesWithoutCaseAndReportsLinksAsWhatTheyAre) {
    Entries files = {{"B.LOG", 1}, {"a.log", 1}, {"c.Log", 1}, {"dead.log", 1}, {"up.log", 1}};
    // Flag 1 lists files only, matched without case. Links, whether dangling or pointing at a
    // parent, come back with isFile 1.
    EXPECT_EQ(run("*.log", 0, 1), files);

    Entries deep = files;
    deep.push_back({"sub/e.log", 1});
    std::sort(deep.begin(), deep.end());
    EXPECT_EQ(run("*.log", 1, 1), deep); // the links to parents are never entered

    // Flag 2 lists only real directories and flag 3 lists both kinds; the links to parents are
    // never among the directories.
    EXPECT_EQ(run("*", 1, 2), (Entries{{"sub", 0}, {"sub.log", 0}}));
    EXPECT_EQ(run("*.LOG", 0, 3), (Entries{{"B.LOG", 1},
                                           {"a.log", 1},
                                           {"c.Log", 1},
                                           {"dead.log", 1},
                                           {"sub.log", 0},
                                           {"up.log", 1}}));
    // "?" matches exactly one character, so d.txt and sub/f.txt match.
    EXPECT_EQ(run("?.txt", 1, 1), (Entries{{"d.txt", 1}, {"sub/f.txt", 1}}));
}

TEST_F(Enumeration, RefusesWhatItCannotTake) {
    // A list pointer that is not null on entry is refused with 109 and left as it was.
    LinkedList* given = llCreateList(nullptr, 0);
    LinkedList* list = given;
    EXPECT_EQ(psFileEnumEntries(dir.path().c_str(), "*", 0, &list, 1), 109);
    EXPECT_EQ(list, given); // nothing created
    llDestroyList(given);

    list = nullptr;
    EXPECT_EQ(psFileEnumEntries(nullptr, "*", 0, &list, 1), 109);
    EXPECT_EQ(psFileEnumEntries(dir.path().c_str(), nullptr, 0, &list, 1), 109);
    std::string longPattern(PS_PATTERN_SIZE, '*');
    EXPECT_EQ(psFileEnumEntries(dir.path().c_str(), longPattern.c_str(), 0, &list, 1), 109);
    EXPECT_EQ(list, nullptr);

    // A directory that cannot be opened: the empty list is the caller's.
    EXPECT_EQ(psFileEnumEntries((dir / "missing").c_str(), "*", 0, &list, 1), 109);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(list), 0u);
    llDestroyList(list);
}

TEST_F(Enumeration, OldFormMatchesTheSuffixExactlyAndCallsEverythingAFile) {
    TestFlag old(TF_UNIX_OLD_PSFILEENUMENTRIES);
    // With the old-form flag, the suffix match keeps case, and every entry counts as a file, even
    // the directory sub.log. "*" gives all 9 top-level names, and recursion is refused with 109
    // and no list.
    EXPECT_EQ(run("*.log", 0, 1),
              (Entries{{"a.log", 1}, {"dead.log", 1}, {"sub.log", 1}, {"up.log", 1}}));
    EXPECT_EQ(run("*", 0, 1).size(), 9u);
    EXPECT_EQ(run("*.log", 1, 1, 109), Entries{});
}

} // namespace
