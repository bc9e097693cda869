// Directory trees: expansion, owners, creation and removal.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "neb-defaulttrace.h"
#include "neb-errnoexception.h"
#include "neb-file.h"
#include "neb-fileioexception.h"
#include "neb-illegalparameterexception.h"
#include "neb-illegalstateexception.h"
#include "neb-listbase.h"
#include "neb-system.h"
#include "system-test-support.h"
#include "unx/psfiletree.h"

using namespace systest;

// Puts a link in the place of a directory right after it was created, as
// another process could: set the directory's name and the link's target
// first.
namespace {
char gSwapName[256];
char gSwapTarget[4096];
} // namespace

// Each mkdirat call that reaches this definition goes on to the next definition found by
// dlsym(RTLD_NEXT). Only after a successful creation whose last name equals gSwapName is the new
// directory removed and a symbolic link to gSwapTarget made under the same name. Any failure there
// aborts the whole run, so a test can never pass without the swap. makeDeepTree below also comes
// through here, and passes straight through while gSwapName is empty.
extern "C" int mkdirat(int directory, const char* name, mode_t mode) {
    using Fn = int (*)(int, const char*, mode_t);
    // Looked up once, on the first call, and kept in a function-local static.
    static Fn next = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "mkdirat"));
    const int rc = next(directory, name, mode);
    // The name is compared as given to mkdirat, not as a full path, so the directory descriptor
    // plays no part in the match.
    if (rc == 0 && gSwapName[0] != '\0' && std::strcmp(name, gSwapName) == 0) {
        // Cleared before the swap, so the swap happens once: a later mkdirat of the same name
        // creates a plain directory.
        gSwapName[0] = '\0';
        if (::unlinkat(directory, name, AT_REMOVEDIR) != 0 ||
            ::symlinkat(gSwapTarget, directory, name) != 0)
            std::abort();
    }
    return rc;
}

namespace {

// Each test runs initMessages() first; many tests below compare the texts and numbers of exception
// messages.
class TreeTest : public ::testing::Test {
protected:
    void SetUp() override { initMessages(); }
};

// Collects the keys of a mode map into a sorted set, so tests compare them without regard to the
// order of the map.
std::set<std::string> keys(const NEB_File::ModeMap& modes) {
    std::set<std::string> out;
    NEB_File::ModeMap::UnsafeIterator it(modes, true);
    while (it.next())
        out.insert(str(it.key()));
    return out;
}

// Order and duplicates are dropped; where a duplicate matters, a test counts in the vector
// instead.
std::set<std::string> asSet(const std::vector<std::string>& list) {
    return std::set<std::string>(list.begin(), list.end());
}

// The stat buffer is zeroed, so a failed lstat leaves st_mode at 0; tests read a nonzero st_mode
// as "something is there". lstat does not follow a final link, so a link reports its own mode and
// owner.
struct stat lstatOf(const std::string& path) {
    struct stat st;
    std::memset(&st, 0, sizeof st);
    ::lstat(path.c_str(), &st);
    return st;
}

// D holds a file f, a directory S (with a file g and a directory T), a link
// L to the file F and a link M to the directory O (with a file x); F and O
// lie outside D.
struct Tree {
    TempDir dir;
    // F and O sit beside D in the temporary directory, so only the links L and M lead from D to
    // them.
    std::string D = dir / "D", F = dir / "F", O = dir / "O";
    Tree() {
        ::mkdir(D.c_str(), 0755);
        writeFile(D + "/f", "f");
        ::mkdir((D + "/S").c_str(), 0755);
        writeFile(D + "/S/g", "g");
        ::mkdir((D + "/S/T").c_str(), 0755);
        writeFile(F, "F");
        ::mkdir(O.c_str(), 0755);
        writeFile(O + "/x", "x");
        ::symlink(F.c_str(), (D + "/L").c_str());
        ::symlink(O.c_str(), (D + "/M").c_str());
    }
};

// Table of flag sets: each case starts the expansion from one named directory. It then checks the
// first entry of the directory list, the set of the other entries, the links found and the keys of
// the mode map. For example, flag 0 lists S as a directory but does not read it, so S/g and T are
// absent. DESCEND reads S as well and adds T and S/g.
TEST_F(TreeTest, ExpansionByFlags) {
    Tree t;
    const std::string D = t.D, S = D + "/S", T = D + "/S/T", L = D + "/L", M = D + "/M";
    ::symlink(D.c_str(), (t.dir / "Dlink").c_str());
    // named is what the caller puts in the list; first is what must still stand at its head
    // afterwards.
    struct {
        unsigned int flags;
        std::string named, first;
        std::set<std::string> otherDirectories, links, modes;
    } cases[] = {
        {NEB_File::DESCEND, D, D, {S, T}, {L, M}, {D, D + "/f", S, S + "/g", T, L, M}},
        {0, D, D, {S}, {L, M}, {D, D + "/f", S, L, M}},
        {NEB_File::FOLLOW_LINKS | NEB_File::DESCEND,
         D,
         D,
         {S, T, t.F, t.O}, // the file F counts as a processed directory
         {L, M},
         {D, D + "/f", S, S + "/g", T, L, M, t.F, t.O, t.O + "/x"}},
        {NEB_File::FOLLOW_LINKS, D, D, {S, t.F, t.O}, {L, M}, {D, D + "/f", S, L, M, t.F, t.O}},
        // Real paths: a tree named through a link is reported where it is.
        {NEB_File::REAL_PATHS | NEB_File::DESCEND, t.dir / "Dlink/S", S, {T}, {}, {S, S + "/g", T}},
    };
    // Each case gets a fresh map and fresh lists, so no case sees entries left by another.
    for (const auto& c : cases) {
        NEB_File::ModeMap modes(47);
        NEB_List<NEB_CString> directories, links;
        directories.add(c.named.c_str());
        NEB_File::expandDirectories(modes, directories, links, c.flags);
        std::vector<std::string> found = items(directories);
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(c.first, found[0]) << "flags " << c.flags; // the caller's own first
        // Entries after the first are compared as a set, since only the first has a fixed place.
        EXPECT_EQ(c.otherDirectories,
                  asSet(std::vector<std::string>(found.begin() + 1, found.end())))
            << "flags " << c.flags;
        EXPECT_EQ(c.links, asSet(items(links))) << "flags " << c.flags;
        EXPECT_EQ(c.modes, keys(modes)) << "flags " << c.flags;
        // With or without FOLLOW_LINKS, L is recorded under its own name with the link's own mode;
        // the target gets an entry of its own. The REAL_PATHS case starts at S, which holds no
        // links, so the check is skipped there.
        unsigned int mode = 0;
        EXPECT_TRUE(c.links.empty() || (modes.get(L.c_str(), mode) && S_ISLNK(mode)))
            << "flags " << c.flags;
    }
}

// Covers link cycles, dangling targets, links named by the caller, a file given as a directory,
// and the REAL_PATHS precondition on the map.
TEST_F(TreeTest, LinksCyclesDanglingTargetsAndWhatIsNoDirectory) {
    Tree t;
    const std::string E = t.dir / "E";
    ::mkdir(E.c_str(), 0755);
    ::symlink((E + "/l2").c_str(), (E + "/l1").c_str());
    ::symlink((E + "/l1").c_str(), (E + "/l2").c_str());
    ::symlink((E + "/missing").c_str(), (t.D + "/dangling").c_str());

    // Two links pointing at each other: each is followed once.
    NEB_File::ModeMap modes(47);
    NEB_List<NEB_CString> directories, links;
    directories.add(E.c_str());
    NEB_File::expandDirectories(modes, directories, links, NEB_File::FOLLOW_LINKS);
    // l1 and l2 point at each other: both are reported as links, and neither adds a directory, so
    // the call ends instead of looping.
    EXPECT_EQ(asSet({E + "/l1", E + "/l2"}), asSet(items(links)));
    EXPECT_EQ(std::vector<std::string>{E}, items(directories));

    // A dangling link fails, unless such targets are passed over.
    directories.clear();
    directories.add(t.D.c_str());
    try {
        // The link D/dangling leads to E/missing: without SKIP_DANGLING the call must throw
        // RNV4007E naming the missing target.
        NEB_File::expandDirectories(modes, directories, links, NEB_File::FOLLOW_LINKS);
        ADD_FAILURE() << "no exception for the dangling link";
    } catch (const NEB_FileIOException& e) {
        EXPECT_EQ(0u, messageOf(e).find("RNV4007E: ")) << messageOf(e);
        EXPECT_NE(std::string::npos, messageOf(e).find(E + "/missing")) << messageOf(e);
    }
    NEB_File::expandDirectories(modes, directories, links,
                                NEB_File::FOLLOW_LINKS | NEB_File::SKIP_DANGLING);
    const std::vector<std::string> withDangling = items(links);
    // Counted in the vector rather than a set, so a second entry for the same link after the
    // failed call would be caught.
    EXPECT_EQ(1, std::count(withDangling.begin(), withDangling.end(), t.D + "/dangling"));

    // A link named by the caller is followed; its mode goes in under the
    // caller's text.
    NEB_File::ModeMap linkModes(47);
    NEB_List<NEB_CString> none, named;
    named.add((t.D + "/L").c_str());
    // The directory list starts empty and the link list holds L. Following L adds its target F to
    // the directory list, while L itself stays as the caller wrote it.
    NEB_File::expandDirectories(linkModes, none, named, NEB_File::FOLLOW_LINKS);
    EXPECT_EQ(std::vector<std::string>{t.D + "/L"}, items(named));
    EXPECT_EQ(std::vector<std::string>{t.F}, items(none));

    // A "directory" that is a file cannot be opened.
    NEB_List<NEB_CString> file, noLinks;
    file.add(t.F.c_str());
    try {
        // F is a plain file, so opening it as a directory fails with ENOTDIR, reported as
        // RNV4008E.
        NEB_File::expandDirectories(modes, file, noLinks, 0);
        ADD_FAILURE() << "no exception for a file";
    } catch (const NEB_FileIOException& e) {
        EXPECT_EQ(0u, messageOf(e).find("RNV4008E: ")) << messageOf(e);
        EXPECT_NE(std::string::npos, messageOf(e).find(std::strerror(ENOTDIR))) << messageOf(e);
    }

    // Real paths need a map whose keys are real paths already.
    NEB_File::ModeMap relative(47);
    // A key that is not an absolute path makes REAL_PATHS refuse the map with an
    // IllegalStateException quoting the key.
    relative.put("relative-key", 0);
    try {
        NEB_File::expandDirectories(relative, directories, noLinks, NEB_File::REAL_PATHS);
        ADD_FAILURE() << "no exception for a relative key";
    } catch (const NEB_IllegalStateException& e) {
        EXPECT_NE(std::string::npos, messageOf(e).find(": relative-key.")) << messageOf(e);
    }
}

// chmod 0 alone does not stop root from reading, so the check runs in a child that drops its
// privileges first. Without TOLERATE_NO_ACCESS the walk throws RNV4008E. With it, U stays the only
// directory and the map stays empty.
TEST_F(TreeTest, ADirectoryThatMayNotBeReadIsEmptyOnlyWhenThatIsTolerated) {
    Tree t;
    const std::string U = t.D + "/S/T";
    ::chmod(U.c_str(), 0);
    // inChild reports success as an empty string, which is what this compares against.
    EXPECT_EQ("", inChild([&] {
                  Report r;
                  dropPrivileges();
                  NEB_File::ModeMap modes(47);
                  NEB_List<NEB_CString> directories, links;
                  directories.add(U.c_str());
                  try {
                      NEB_File::expandDirectories(modes, directories, links, NEB_File::DESCEND);
                      r.fail("no exception", __LINE__);
                  } catch (const NEB_FileIOException& e) {
                      CHILD_EXPECT(r, messageOf(e).find("RNV4008E: ") == 0) << messageOf(e);
                  }
                  NEB_File::expandDirectories(modes, directories, links,
                                              NEB_File::DESCEND | NEB_File::TOLERATE_NO_ACCESS);
                  CHILD_EXPECT(r, items(directories) == std::vector<std::string>{U});
                  CHILD_EXPECT(r, keys(modes).empty());
                  return r.result();
              }));
}

// Every spelling in the first list leads to "/" and must be refused; the paths in the second list
// must pass without any effect. Removing /tree must take the link tree/a/out away without reaching
// /keep through it. chroot makes "/" the scratch directory; where plain chroot gives EPERM, it is
// retried in a user namespace of its own, and the test is skipped if that fails too.
TEST_F(TreeTest, TheRootIsNeverRemovedAndNoLinkIsFollowed) {
    // Removal runs in a child shut into a scratch tree: a wrong build can do
    // harm only there.
    TempDir scratch;
    for (const char* d : {"tmp", "keep", "tree", "tree/a", "tree/a/b"})
        ::mkdir((scratch / d).c_str(), 0755);
    writeFile(scratch / "keep/file", "kept");
    writeFile(scratch / "tree/a/b/file", "gone");
    writeFile(scratch / "tree/top", "gone");
    ::symlink("/", (scratch / "link").c_str());
    ::symlink("/keep", (scratch / "tree/a/out").c_str());
    ::symlink("/keep", (scratch / "treelink").c_str());
    EXPECT_CHILD_PASSES(inChild([&]() -> std::string {
        if (::chroot(scratch.path().c_str()) != 0) {
            // Without root, a user namespace of its own may allow it.
            if (errno != EPERM || ::unshare(CLONE_NEWUSER) != 0 ||
                ::chroot(scratch.path().c_str()) != 0)
                return skipped(std::string("chroot not permitted: ") + std::strerror(errno));
        }
        // The working directory must be the new root, for the relative spelling "tmp/..".
        if (::chdir("/") != 0)
            return "chdir failed";
        Report r;
        // "//", "/tmp/..", "tmp/..", "/keep/.." and the paths through the link to "/" all resolve
        // to the root.
        for (const char* root : {"/", "//", "/tmp/..", "tmp/..", "link/.", "link/", "/keep/.."}) {
            try {
                NEB_System::rmDirHier(root);
                r.fail("no exception", __LINE__) << "'" << root << "'";
            } catch (const NEB_IllegalStateException& e) {
                CHILD_EXPECT(r, messageOf(e).find("I will not delete /") != std::string::npos)
                    << messageOf(e);
            }
        }
        // Nothing there (blanks belong to the name), not a directory, a link
        // given as the tree.
        for (const char* path : {"/missing", " / \n", "/keep ", " /keep", "/keep/file", "treelink"})
            NEB_System::rmDirHier(path);
        // None of the calls above may have removed anything: the file below /keep survives, and so
        // does the link treelink.
        CHILD_EXPECT(r, readFile("/keep/file") == "kept");
        CHILD_EXPECT(r, lstatOf("/treelink").st_mode != 0);

        // /tree holds a link to /keep at tree/a/out; only the link is removed, not what it points
        // at.
        NEB_System::rmDirHier("/tree");
        CHILD_EXPECT(r, ::access("/tree", F_OK) != 0);
        CHILD_EXPECT(r, readFile("/keep/file") == "kept"); // a link inside is removed itself
        // The siblings of /tree, including both links, must still be there after the removal.
        for (const char* still : {"/tmp", "/keep", "/link", "/treelink"})
            CHILD_EXPECT(r, lstatOf(still).st_mode != 0) << still;
        return r.result();
    }));
}

// Puts a link to gLinkTo in the place of the directory gLinkFrom once, right
// after the walk looked at it, as a user who may write in the tree could.
std::string gLinkFrom, gLinkTo;
// Set once the hook has swapped, so each test can confirm that the race really took place.
bool gSwapped = false;
// Hook for the tree walk; only the path argument is used. When the path equals gLinkFrom, the
// directory is renamed to a ".moved" sibling and a link to gLinkTo is put under its old name. This
// happens once per WalkSwap, and any failure aborts.
void swapForLink(int, const char*, const char* path) {
    if (gSwapped || gLinkFrom != path)
        return;
    gSwapped = true;
    if (::rename(path, (std::string(path) + ".moved").c_str()) != 0 ||
        ::symlink(gLinkTo.c_str(), path) != 0)
        std::abort();
}

// Sets the globals before installing the hook, so the hook never sees stale names. The destructor
// removes the hook, so later walks run without it.
class WalkSwap {
public:
    WalkSwap(const std::string& from, const std::string& to) {
        gLinkFrom = from;
        gLinkTo = to;
        gSwapped = false;
        psFileTreeSetHook(swapForLink);
    }
    ~WalkSwap() { psFileTreeSetHook(nullptr); }
};

// D/sub/file and O/file: the same name inside and outside the tree.
struct SwapTree {
    TempDir dir;
    // The hook compares paths as strings, so the tree is named by the real path of its directory.
    std::string base = realDir(dir.path()), D = base + "/D", O = base + "/O";
    SwapTree() {
        for (const std::string& d : {D, D + "/sub", O})
            ::mkdir(d.c_str(), 0755);
        writeFile(D + "/sub/file", "inside");
        writeFile(O + "/file", "outside");
    }
};

// D/sub is swapped for a link to O right after the walk looks at it. Removal must then fail and
// leave O/file in place. The first block has its own scope, so its hook and tree are gone before
// the owner part starts. Running as root, a change of owner must fail the same way and leave O and
// O/file owned by uid 0.
TEST_F(TreeTest, ADirectorySwappedForALinkDuringAWalkLeadsNowhereOutside) {
    {
        SwapTree t;
        WalkSwap swap(t.D + "/sub", t.O);
        EXPECT_THROW(NEB_System::rmDirHier(t.D.c_str()), NEB_Exception);
        EXPECT_TRUE(gSwapped);
        EXPECT_EQ("outside", readFile(t.O + "/file"));
    }
    // The removal part above runs for every user; only the owner part needs root.
    if (!isRoot())
        GTEST_SKIP() << "needs root to give files away";
    SwapTree t;
    WalkSwap swap(t.D + "/sub", t.O);
    NEB_List<NEB_CString> paths;
    paths.add(t.D.c_str());
    EXPECT_THROW(NEB_File::chownFiles(paths, 4242, 4243, true), NEB_Exception);
    EXPECT_TRUE(gSwapped);
    for (const std::string& kept : {t.O, t.O + "/file"})
        EXPECT_EQ(0u, lstatOf(kept).st_uid) << kept;
}

// A chain of levels directories below top, each made inside the one before:
// its full path is longer than any path the system takes.
const char kLevel[] = "level-of-a-deep-tree";
// Builds the chain one level at a time with mkdirat and openat relative to the last descriptor, so
// no full path is ever passed to the system. kLevel is 20 characters, so 400 levels give 400 × 21
// = 8400 bytes of path, more than the 4096 of PATH_MAX on Linux. No more than two descriptors are
// open at any time. mkdirat here goes through the interposed definition above, which passes
// through while gSwapName is empty.
void makeDeepTree(const std::string& top, int levels) {
    ASSERT_EQ(0, ::mkdir(top.c_str(), 0755));
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    // The loop stops early if a level cannot be opened; the assertion after it then fails the
    // test.
    for (int i = 0; i < levels && fd >= 0; ++i) {
        ASSERT_EQ(0, ::mkdirat(fd, kLevel, 0755)) << i;
        const int next = ::openat(fd, kLevel, O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    const int file = ::openat(fd, "file", O_WRONLY | O_CREAT, 0644);
    ::close(file);
    ::close(fd);
}

// The owner of the file at the bottom of such a chain; -1 when it cannot be
// reached.
long bottomOwner(const std::string& top, int levels) {
    // Walks down the same way as makeDeepTree, holding one descriptor at a time; a failure at any
    // level makes fd negative and ends the loop.
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        const int next = ::openat(fd, kLevel, O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    struct stat st;
    const bool found = fd >= 0 && ::fstatat(fd, "file", &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(fd);
    return found ? static_cast<long>(st.st_uid) : -1;
}

// The child may hold only 64 descriptors, far fewer than the 400 levels, so a walk that keeps one
// descriptor per level cannot finish. As root, every directory must be added to paths (1 + 400 =
// 401), and the bottom file must get the new owner. The removal must then take the whole chain.
// The limit is set in a child, so the test process keeps its own.
TEST_F(TreeTest, TreesDeeperThanTheDescriptorLimitAreWalkedWhole) {
    TempDir dir;
    const std::string deep = realDir(dir.path()) + "/deep";
    const int levels = 400;
    makeDeepTree(deep, levels);
    EXPECT_CHILD_PASSES(inChild([&]() -> std::string {
        Report r;
        // Soft and hard limit both 64, so the child cannot raise it again.
        struct rlimit limit = {64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return "setrlimit failed";
        if (isRoot()) {
            NEB_List<NEB_CString> paths;
            paths.add(deep.c_str());
            NEB_File::chownFiles(paths, 4242, 4243, true);
            CHILD_EXPECT(r, bottomOwner(deep, levels) == 4242);
            CHILD_EXPECT(r, items(paths).size() == levels + 1u) << items(paths).size();
        }
        NEB_System::rmDirHier(deep.c_str());
        CHILD_EXPECT(r, ::access(deep.c_str(), F_OK) != 0);
        return r.result();
    }));
}

// home/link/.. is resolved by the kernel: link leads to elsewhere/sub, whose parent is elsewhere.
// So elsewhere/data is removed and home/data is kept, which collapsing ".." in the text would not
// do. elsewhere/sub itself must remain.
TEST_F(TreeTest, TheTreeRemovedIsTheOneTheKernelNames) {
    TempDir dir;
    const std::string base = realDir(dir.path());
    for (const char* d : {"home", "elsewhere", "elsewhere/sub", "home/data", "elsewhere/data"})
        ::mkdir((base + "/" + d).c_str(), 0755);
    writeFile(base + "/home/data/file", "kept");
    writeFile(base + "/elsewhere/data/file", "gone");
    ::symlink((base + "/elsewhere/sub").c_str(), (base + "/home/link").c_str());
    // ".." after a link is the parent of the link's target, not home.
    NEB_System::rmDirHier((base + "/home/link/../data").c_str());
    EXPECT_EQ("kept", readFile(base + "/home/data/file"));
    EXPECT_NE(0, ::access((base + "/elsewhere/data").c_str(), F_OK));
    EXPECT_EQ(0, ::access((base + "/elsewhere/sub").c_str(), F_OK));
}

// As root, every file and directory inside D gets the new user and group. The links L and M and
// their targets F, O and O/x keep uid 0. paths grows to the three directories D, S and T, with D
// first; M is not followed, so O is not among them. A link named directly, alone or in a
// non-recursive list, is neither changed nor followed, while a plain file in such a list is
// changed.
TEST_F(TreeTest, OwnersChangeButNeverThroughALink) {
    if (!isRoot())
        GTEST_SKIP() << "needs root to give files away";
    Tree t;
    const std::string D = t.D;
    writeFile(D + "/S/f2", "f2");
    NEB_List<NEB_CString> paths;
    paths.add(D.c_str());
    EXPECT_TRUE(NEB_File::chownFiles(paths, 4242, 4243, true));
    for (const std::string& changed : {D, D + "/f", D + "/S", D + "/S/g", D + "/S/T"}) {
        EXPECT_EQ(4242u, lstatOf(changed).st_uid) << changed;
        EXPECT_EQ(4243u, lstatOf(changed).st_gid) << changed;
    }
    for (const std::string& kept : {D + "/L", D + "/M", t.F, t.O, t.O + "/x"})
        EXPECT_EQ(0u, lstatOf(kept).st_uid) << kept;
    // paths now names every directory of the tree, the caller's first.
    std::vector<std::string> found = items(paths);
    // D, S and T: the link M to O is not walked into, so O adds no entry.
    ASSERT_EQ(3u, found.size());
    EXPECT_EQ(D, found[0]);

    // A link named in the list is neither changed nor walked into.
    NEB_List<NEB_CString> link;
    link.add((D + "/M").c_str());
    // Only the effects are checked below, not what the call returns.
    NEB_File::chownFiles(link, 4244, 4244, true);
    NEB_List<NEB_CString> flat;
    flat.add((D + "/L").c_str());
    flat.add((D + "/S/f2").c_str());
    NEB_File::chownFiles(flat, 4245, 4245, false);
    EXPECT_EQ(4245u, lstatOf(D + "/S/f2").st_uid);
    for (const std::string& kept : {D + "/L", D + "/M", t.F, t.O, t.O + "/x"})
        EXPECT_EQ(0u, lstatOf(kept).st_uid) << kept;
}

// D holds a file of its own and a second name of a root-only file that
// lies outside D.
struct SharedTree {
    // secret is created with mode 0600 outside D; shared is a second hard link to it inside D. The
    // list order own, shared, later lets a test see what happens before and after a refusal.
    TempDir dir;
    std::string base = realDir(dir.path()), D = base + "/D", own = D + "/own",
                shared = D + "/shared", later = D + "/later", secret = base + "/secret";
    SharedTree() {
        ::mkdir(D.c_str(), 0755);
        writeFile(own, "own");
        writeFile(later, "later");
        writeFile(secret, "secret", 0600);
        if (::link(secret.c_str(), shared.c_str()) != 0)
            std::abort();
    }
};

// Runs fn in a mount namespace of its own where the kernel's hard-link
// protection reads setting, or cannot be read at all (null).
std::string withLinkProtection(const char* setting, const std::function<std::string()>& fn) {
    return inNamespaces(CLONE_NEWNS, [&]() -> std::string {
        TempDir dir;
        const std::string file = dir / "protected_hardlinks";
        writeFile(file, setting ? setting : "");
        const int rc = setting ? ::mount(file.c_str(), "/proc/sys/fs/protected_hardlinks", nullptr,
                                         MS_BIND, nullptr)
                               : ::mount("none", "/proc/sys/fs", "tmpfs", 0, "size=16k");
        if (rc != 0)
            return skipped(std::string("cannot replace the link protection: ") +
                           std::strerror(errno));
        return fn();
    });
}

// Only with the kernel's hard-link protection set to 1 may the file with a second name be given
// away. With 0 or an unreadable setting, the change must fail with EMLINK. The message must name
// D/shared, the trace must record "more than one name", and secret must keep uid 0.
TEST_F(TreeTest, FilesWithOtherNamesAreGivenAwayOnlyUnderTheKernelsLinkProtection) {
    if (!isRoot())
        GTEST_SKIP() << "needs root to give files away";
    struct {
        const char* setting;
        bool recursive, givenAway;
    } cases[] = {
        {"1\n", true, true},   {"1\n", false, true},   {"0\n", true, false},
        {"0\n", false, false}, {nullptr, true, false}, {nullptr, false, false},
    };
    for (const auto& c : cases) {
        SharedTree t;
        // Label for each failure message, for example "protection 1, list"; c.setting[0] is the
        // first character of the setting.
        const std::string row = (c.setting ? std::string("protection ") + c.setting[0]
                                           : std::string("protection unreadable")) +
                                (c.recursive ? ", recursive" : ", list");
        EXPECT_CHILD_PASSES(withLinkProtection(c.setting, [&]() -> std::string {
            Report r;
            NEB_List<NEB_CString> paths;
            if (c.recursive) {
                paths.add(t.D.c_str());
            } else {
                for (const std::string& path : {t.own, t.shared, t.later})
                    paths.add(path.c_str());
            }
            // The trace is sent to a local stream, so the refusal's trace line can be searched
            // below.
            std::ostringstream trace;
            NEB_DefaultTrace::setStream(&trace, false);
            NEB_DefaultTrace::setFlags(NEB_DefaultTrace::APPLICATION_MIN);
            try {
                NEB_File::chownFiles(paths, 4242, 4243, c.recursive);
                CHILD_EXPECT(r, c.givenAway) << row << ": no exception";
            } catch (const NEB_FileIOException& e) {
                CHILD_EXPECT(r, !c.givenAway) << row << ": " << messageOf(e);
                CHILD_EXPECT(r, messageOf(e).find(t.shared) != std::string::npos)
                    << row << ": " << messageOf(e);
                CHILD_EXPECT(r, messageOf(e).find(std::strerror(EMLINK)) != std::string::npos)
                    << row << ": " << messageOf(e);
                CHILD_EXPECT(r, trace.str().find("more than one name: " + t.shared) !=
                                    std::string::npos)
                    << row << ": " << trace.str();
            }
            // Tracing stops here, while the stream it writes to still exists.
            NEB_DefaultTrace::stop();
            CHILD_EXPECT(r, lstatOf(t.secret).st_uid == (c.givenAway ? 4242u : 0u)) << row;
            // In list mode the order is known: own comes before shared and is changed, while later
            // comes after it and is changed only when nothing was refused.
            if (!c.recursive) {
                // Owners changed before the refusal stay changed; the walk
                // stops there.
                CHILD_EXPECT(r, lstatOf(t.own).st_uid == 4242u) << row;
                CHILD_EXPECT(r, lstatOf(t.later).st_uid == (c.givenAway ? 4242u : 0u)) << row;
            }
            return r.result();
        }));
    }
}

// Puts a second name of gSecret in the place of the file gSharePath once,
// right after the walk looked at it.
std::string gSharePath, gSecret;
// Hook for the tree walk; only the path argument is used. When it meets gSharePath, the file there
// is replaced once by a second hard link to gSecret. Clearing gSharePath makes the replacement
// happen once and shows afterwards that it ran.
void shareForSecret(int, const char*, const char* path) {
    if (gSharePath.empty() || gSharePath != path)
        return;
    gSharePath.clear();
    if (::unlink(path) != 0 || ::link(gSecret.c_str(), path) != 0)
        std::abort();
}

// shared is unlinked first, so D starts with no file of two names. The protection is 0, so the
// only guard left is the one in the owner change. The hook then gives own a second name right
// after the walk looked at it: the change must fail naming own, and secret must keep uid 0.
TEST_F(TreeTest, AFileGivenAnotherNameAfterTheLookIsNotGivenAway) {
    if (!isRoot())
        GTEST_SKIP() << "needs root to give files away";
    SharedTree t;
    ::unlink(t.shared.c_str());
    EXPECT_CHILD_PASSES(withLinkProtection("0\n", [&]() -> std::string {
        Report r;
        gSharePath = t.own;
        gSecret = t.secret;
        psFileTreeSetHook(shareForSecret);
        NEB_List<NEB_CString> paths;
        paths.add(t.D.c_str());
        try {
            NEB_File::chownFiles(paths, 4242, 4243, true);
            r.fail("no exception", __LINE__);
        } catch (const NEB_FileIOException& e) {
            CHILD_EXPECT(r, messageOf(e).find(t.own) != std::string::npos) << messageOf(e);
        }
        psFileTreeSetHook(nullptr);
        CHILD_EXPECT(r, gSharePath.empty()) << "the walk never looked at " << t.own;
        CHILD_EXPECT(r, lstatOf(t.secret).st_uid == 0u);
        return r.result();
    }));
}

// In a child, so the changes of user ids do not reach the test process. With real id 65534 and
// effective id 0, the change of owner works, and both ids are the same afterwards, also after a
// failed call. With both ids 65534 there is no root to switch to, so RNV6910E is expected.
TEST_F(TreeTest, OwnersChangeOnlyForRootAndTheIdentityComesBack) {
    Tree t;
    EXPECT_CHILD_PASSES(inChild([&]() -> std::string {
        if (!isRoot())
            return skipped("needs root to set the user ids");
        Report r;
        NEB_List<NEB_CString> file;
        file.add(t.F.c_str());
        // Real 65534, effective 0: root for the call, and back after it,
        // also when it fails.
        if (::setreuid(65534, 0) != 0)
            return "setreuid failed";
        NEB_File::chownFiles(file, 4242, 4242, false);
        CHILD_EXPECT(r, lstatOf(t.F).st_uid == 4242u);
        CHILD_EXPECT(r, ::getuid() == 65534 && ::geteuid() == 0);
        NEB_List<NEB_CString> missing;
        missing.add((t.dir / "missing").c_str());
        try {
            NEB_File::chownFiles(missing, 4242, 4242, false);
            r.fail("no exception", __LINE__);
        } catch (const NEB_FileIOException&) {
        }
        CHILD_EXPECT(r, ::getuid() == 65534 && ::geteuid() == 0);
        // Real and effective 65534: no root to switch to.
        if (::setreuid(65534, 65534) != 0)
            return "setreuid failed";
        try {
            NEB_File::chownFiles(file, 0, 0, false);
            r.fail("no exception", __LINE__);
        } catch (const NEB_Exception& e) {
            CHILD_EXPECT(r, messageOf(e).find("RNV6910E: The user id cannot be set to 0") == 0)
                << messageOf(e);
        }
        return r.result();
    }));
}

TEST_F(TreeTest, DirectoryHierarchiesAreCreatedAndOnlyTheNewOnesChanged) {
    TempDir dir;
    const std::string a = dir / "a";
    ::mkdir(a.c_str(), 0755);
    writeFile(dir / "file", "x");
    const bool root = isRoot();
    // The second and third arguments choose whether the mode and the owner are set; the owner is
    // set only when running as root. Only b and b/c are new, so only they get 0700 and the new
    // owner, while the existing a keeps 0755 and its owner.
    NEB_System::makeDirHier((a + "/b/c").c_str(), true, root, 0700, 4242, 4243);
    for (const std::string& made : {a + "/b", a + "/b/c"}) {
        EXPECT_EQ(0700u, lstatOf(made).st_mode & 07777) << made;
        if (root) {
            EXPECT_EQ(4242u, lstatOf(made).st_uid) << made;
        }
    }
    EXPECT_EQ(0755u, lstatOf(a).st_mode & 07777);
    EXPECT_EQ(::getuid(), lstatOf(a).st_uid);

    // A trailing slash is accepted, and an existing target is no error; mode 0 with the mode flag
    // set leaves a's mode as it was.
    NEB_System::makeDirHier((dir / "x/y/").c_str(), false, false, 0, 0, 0);
    EXPECT_TRUE(S_ISDIR(lstatOf(dir / "x/y").st_mode));
    EXPECT_NO_THROW(NEB_System::makeDirHier(a.c_str(), true, false, 0, 0, 0));
    EXPECT_EQ(0755u, lstatOf(a).st_mode & 07777);

    try {
        // A relative name is refused, naming the parameter in quotes and "absolute path" as what
        // was expected.
        NEB_System::makeDirHier("rel/dir", false, false, 0, 0, 0);
        ADD_FAILURE() << "no exception for a relative name";
    } catch (const NEB_IllegalParameterException& e) {
        EXPECT_EQ("'rel/dir'", str(e.getParameter()));
        EXPECT_EQ("absolute path", str(e.getExpected()));
    }
    try {
        // Creating below a plain file fails with message 8715, carrying the path and the ENOTDIR
        // text.
        NEB_System::makeDirHier((dir / "file/b").c_str(), false, false, 0, 0, 0);
        ADD_FAILURE() << "no exception below a file";
    } catch (const NEB_Exception& e) {
        EXPECT_EQ(8715, e.getMsgNumber());
        EXPECT_NE(std::string::npos, messageOf(e).find(dir / "file/b")) << messageOf(e);
        EXPECT_NE(std::string::npos, messageOf(e).find(std::strerror(ENOTDIR))) << messageOf(e);
    }
}

// A link owned by another user (4242) is not followed: the call fails with message 8715 naming the
// link and the EACCES text, and nothing is made in outside. Root's own link to the same place is
// followed. The new directory gets its mode and owner, while outside keeps uid 0.
TEST_F(TreeTest, HierarchiesFollowOnlyLinksOfRootOrTheEffectiveUser) {
    if (!isRoot())
        GTEST_SKIP() << "needs root to own a link as another user";
    TempDir dir;
    const std::string base = realDir(dir.path()), outside = base + "/outside";
    ::mkdir(outside.c_str(), 0755);
    ::symlink(outside.c_str(), (base + "/foreign").c_str());
    ASSERT_EQ(0, ::lchown((base + "/foreign").c_str(), 4242, 4242));
    ::symlink(outside.c_str(), (base + "/own").c_str());
    try {
        NEB_System::makeDirHier((base + "/foreign/new").c_str(), false, true, 0, 4243, 4243);
        ADD_FAILURE() << "no exception for another user's link";
    } catch (const NEB_Exception& e) {
        EXPECT_EQ(8715, e.getMsgNumber());
        EXPECT_NE(std::string::npos, messageOf(e).find(base + "/foreign")) << messageOf(e);
        EXPECT_NE(std::string::npos, messageOf(e).find(std::strerror(EACCES))) << messageOf(e);
    }
    EXPECT_NE(0, ::access((outside + "/new").c_str(), F_OK));
    // Root's own link (the usual shape of shared installation directories).
    NEB_System::makeDirHier((base + "/own/new").c_str(), true, true, 0700, 4243, 4243);
    EXPECT_EQ(0700u, lstatOf(outside + "/new").st_mode & 07777);
    EXPECT_EQ(4243u, lstatOf(outside + "/new").st_uid);
    EXPECT_EQ(0u, lstatOf(outside).st_uid);
}

// /proc is covered by an empty tmpfs in a mount namespace of its own; the new directory must still
// end up with mode 0700.
TEST_F(TreeTest, ModesOfNewDirectoriesNeedNoProcFileSystem) {
    TempDir dir;
    const std::string made = realDir(dir.path()) + "/a/b";
    EXPECT_CHILD_PASSES(inNamespaces(CLONE_NEWNS, [&]() -> std::string {
        if (::mount("none", "/proc", "tmpfs", 0, "size=16k") != 0)
            return skipped(std::string("cannot hide /proc: ") + std::strerror(errno));
        Report r;
        NEB_System::makeDirHier(made.c_str(), true, false, 0700, 0, 0);
        CHILD_EXPECT(r, (lstatOf(made).st_mode & 07777) == 0700);
        return r.result();
    }));
}

// mkdirat swaps the new directory named in each case for a link to outside. The first case sets
// only the mode, the second only the owner (root only), and the third neither but asks for a
// directory below the swapped one. Each call must throw NEB_ErrnoException. The link must stay
// owned by the effective user, outside must keep mode 0755 and its owner, and nothing may appear
// below outside.
TEST_F(TreeTest, ALinkPutInPlaceOfANewDirectoryIsNotFollowed) {
    TempDir dir;
    const std::string outside = dir / "outside";
    ::mkdir(outside.c_str(), 0755);
    // The target is set once; each case then arms the swap by setting gSwapName.
    std::snprintf(gSwapTarget, sizeof gSwapTarget, "%s", outside.c_str());
    // Neither its mode nor its owner is changed through the link, and
    // nothing is made below it.
    struct {
        bool mode, owner;
        const char *swapped, *name;
    } cases[] = {
        {true, false, "made", "made"},
        {false, true, "second", "second"},
        {false, false, "third", "third/below"},
    };
    for (const auto& c : cases) {
        // Changing the owner needs root, so that case is skipped for other users.
        if (c.owner && !isRoot())
            continue;
        std::snprintf(gSwapName, sizeof gSwapName, "%s", c.swapped);
        EXPECT_THROW(
            NEB_System::makeDirHier((dir / c.name).c_str(), c.mode, c.owner, 0700, 4242, 4242),
            NEB_ErrnoException)
            << c.name;
        EXPECT_TRUE(S_ISLNK(lstatOf(dir / c.swapped).st_mode)) << c.name;
        EXPECT_EQ(::geteuid(), lstatOf(dir / c.swapped).st_uid) << c.name; // the link itself
        EXPECT_EQ(0755u, lstatOf(outside).st_mode & 07777) << c.name;
        EXPECT_EQ(::geteuid(), lstatOf(outside).st_uid) << c.name;
    }
    EXPECT_NE(0, ::access((outside + "/below").c_str(), F_OK));
    // Disarms the swap, so later mkdirat calls pass straight through.
    gSwapName[0] = '\0';
}

// With a umask of 022, makeDir must yield mode 0755, which is 0777 with the 022 bits cleared, and
// the umask must be 022 again afterwards. An existing name of any kind answers 0. A missing parent
// answers -1 with errno ENOENT. The mask found at the start is put back at the end.
TEST_F(TreeTest, MakeDirLeavesTheMaskAndAnswersWithZeroOrMinusOne) {
    TempDir dir;
    // ::umask returns the previous mask, kept here for the end of the test.
    const mode_t mask = ::umask(022);
    EXPECT_EQ(0, NEB_System::makeDir((dir / "m").c_str()));
    EXPECT_EQ(0755u, lstatOf(dir / "m").st_mode & 07777);
    // Reading the mask means setting it; setting 022 again keeps it unchanged for the rest of the
    // test.
    EXPECT_EQ(022u, ::umask(022));
    writeFile(dir / "file", "x");
    EXPECT_EQ(0, NEB_System::makeDir((dir / "file").c_str())); // anything of that name
    errno = 0;
    EXPECT_EQ(-1, NEB_System::makeDir((dir / "missing/m").c_str()));
    EXPECT_EQ(ENOENT, errno);
    ::umask(mask);
}

} // namespace
