/*
 * Exercises NEB_File's static path and file operations and its stream objects inside a fresh
 * temporary directory that FileTest provides. Cases that need a second user run only as root and
 * call dropPrivileges inside inChild; the test expects an empty string back, and any other text is
 * the failure. Failures are matched through expectFileError: the catalog tag must open the
 * message, and the path, error number and strerror text must appear somewhere in it.
 * openDescriptors is counted before and after failing calls to show that no descriptor is left
 * open.
 */
#include "neb-file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child-check.h"
#include "neb-errnoexception.h"
#include "neb-fileioexception.h"
#include "neb-illegalaccessexception.h"
#include "neb-nullpointerexception.h"
#include "system-test-support.h"

using namespace systest;

namespace {

// initMessages runs before every test because the checks below compare catalog texts such as
// RNV4008E. at() turns a bare name into a path under dir.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override { initMessages(); }
    TempDir dir;
    NEB_CString at(const std::string& name) const { return NEB_CString((dir / name).c_str()); }
};

// Counts every entry of /proc/self/fd, including "." and ".." and the descriptor opendir itself
// holds. Only the difference between two calls means anything. If the directory cannot be opened,
// the result is 0.
int openDescriptors() {
    int count = 0;
    DIR* d = ::opendir("/proc/self/fd");
    while (d != nullptr && ::readdir(d) != nullptr)
        ++count;
    if (d != nullptr)
        ::closedir(d);
    return count;
}

// The text of a file operation's failure: its catalog message (tag, colon)
// with the file text, the error number and the error text.
void expectFileError(const NEB_Exception& e, const char* tag, const std::string& fileText,
                     int err) {
    // find returning 0 means the tag and colon start the message, not merely occur in it.
    std::string m = messageOf(e);
    EXPECT_EQ(0u, m.find(std::string(tag) + ": ")) << m;
    EXPECT_NE(std::string::npos, m.find(fileText)) << m;
    EXPECT_NE(std::string::npos, m.find(std::to_string(err))) << m;
    EXPECT_NE(std::string::npos, m.find(std::strerror(err))) << m;
}

// --- exists -------------------------------------------------------------------

TEST_F(FileTest, ExistsSelectorsAndQuietErrors) {
    writeFile(dir / "file", "x");
    ::mkdir((dir / "sub").c_str(), 0755);
    ::symlink((dir / "sub").c_str(), (dir / "dirlink").c_str());
    ::symlink((dir / "missing").c_str(), (dir / "dangling").c_str());
    // Selector 1 matches regular files, 2 directories and 3 either. The last rows show ENOTDIR and
    // ENAMETOOLONG giving plain false rather than an exception.
    struct {
        std::string path;
        bool sel1, sel2, sel3;
    } cases[] = {
        {dir / "file", true, false, true},
        {dir / "sub", false, true, true},
        {dir / "dirlink", false, true, true}, // links are followed
        {dir / "dangling", false, false, false},
        {dir / "missing", false, false, false},
        {dir / "file/below", false, false, false},           // ENOTDIR
        {dir / std::string(5000, 'n'), false, false, false}, // ENAMETOOLONG
    };
    // Each path is asked all three selectors. The long name is cut to 80 characters only in the
    // failure text.
    for (const auto& c : cases) {
        NEB_CString p(c.path.c_str());
        EXPECT_EQ(c.sel1, NEB_File::exists(p, 1)) << c.path.substr(0, 80);
        EXPECT_EQ(c.sel2, NEB_File::exists(p, 2)) << c.path.substr(0, 80);
        EXPECT_EQ(c.sel3, NEB_File::exists(p, 3)) << c.path.substr(0, 80);
    }
}

// A symlink loop is not treated as absent: exists throws RNV4008E with ELOOP, and the exception's
// message number is -1.
TEST_F(FileTest, ExistsReportsLoopsAndForbiddenDirectories) {
    ::symlink((dir / "loop2").c_str(), (dir / "loop1").c_str());
    ::symlink((dir / "loop1").c_str(), (dir / "loop2").c_str());
    try {
        NEB_File::exists(at("loop1"), 3);
        ADD_FAILURE() << "no exception";
    } catch (const NEB_FileIOException& e) {
        expectFileError(e, "RNV4008E", dir / "loop1", ELOOP);
        EXPECT_EQ(-1, e.getMsgNumber());
    }

    if (!isRoot())
        return; // the permission case needs a second user
    ::mkdir((dir / "closed").c_str(), 0700);
    writeFile(dir / "closed/inside", "x");
    // In the child the 0700 directory cannot be searched after dropPrivileges, so exists must
    // throw rather than answer false.
    EXPECT_EQ("", inChild([&] {
                  Report r;
                  dropPrivileges();
                  try {
                      NEB_File::exists(at("closed/inside"), 1);
                      r.fail("no exception", __LINE__);
                  } catch (const NEB_FileIOException& e) {
                      CHILD_EXPECT(r, messageOf(e).find("RNV4008E: ") == 0) << messageOf(e);
                  }
                  return r.result();
              }));
}

// --- Real paths and normalisation ----------------------------------------------

TEST_F(FileTest, RealPaths) {
    // The expectations use realDir because the temp directory's own path may contain links.
    // Passing true allows a missing last component ("link/new"), passing false demands it exists
    // (RNV4014E, ENOENT), and a missing parent fails even with true.
    std::string real = realDir(dir.path());
    ::mkdir((dir / "sub").c_str(), 0755);
    writeFile(dir / "sub/file", "x");
    ::symlink((dir / "sub").c_str(), (dir / "link").c_str());

    EXPECT_EQ(real + "/sub/file", str(NEB_File::getRealPath(at("link/./file"), false)));
    EXPECT_EQ(real + "/sub/new", str(NEB_File::getRealPath(at("link/new"), true)));
    EXPECT_EQ(real + "/sub", str(NEB_File::getRealPath(at("link/../link"), false)));
    try {
        NEB_File::getRealPath(at("link/missing"), false);
        ADD_FAILURE() << "no exception";
    } catch (const NEB_FileIOException& e) {
        expectFileError(e, "RNV4014E", dir / "link/missing", ENOENT);
    }
    EXPECT_THROW(NEB_File::getRealPath(at("nodir/x"), true), NEB_FileIOException);

    // A name without a slash lies in the working directory.
    EXPECT_EQ("", inChild([&] {
                  Report r;
                  // chdir happens only in the child, so the test process keeps its working
                  // directory.
                  if (::chdir((dir / "link").c_str()) != 0)
                      return std::string("chdir failed");
                  std::string got = str(NEB_File::getRealPath(NEB_CString("name"), true));
                  CHILD_EXPECT(r, got == real + "/sub/name") << got;
                  // Trailing slashes are dropped, so "name//" resolves like "name".
                  got = str(NEB_File::getRealPath(NEB_CString("name//"), true));
                  CHILD_EXPECT(r, got == real + "/sub/name") << got;
                  got = str(NEB_File::getRealPath(NEB_CString("file"), false));
                  CHILD_EXPECT(r, got == real + "/sub/file") << got;
                  return r.result();
              }));
}

TEST_F(FileTest, NormalizePathChecksDirectoriesOnTheWay) {
    const std::string t = dir.path();
    ::mkdir((dir / "a").c_str(), 0755);
    ::mkdir((dir / "a/b").c_str(), 0755);
    writeFile(dir / "a/f", "x");
    // Slashes are collapsed, "." is dropped and ".." removes the component before it, which must
    // be a directory. An empty result marks an error, for example ".." under the file f, or "/.."
    // and "a/..", where nothing would remain. A leading "//" is kept while "///" becomes "/", and
    // "/tmp/.." gives "/".
    struct {
        std::string in, expected;
    } cases[] = {
        {t + "/a//b/./c/", t + "/a/b/c"},
        {t + "/a/b/../c", t + "/a/c"},
        {t + "/a/f/../c", ""}, // f is no directory
        {t + "/a/f//c", ""},   // neither before a doubled slash
        {t + "/a/b/", t + "/a/b"},
        {t + "/a/b/.", t + "/a/b"},
        {"//x", "//x"},
        {"///x", "/x"},
        {"./a", "./a"},
        {"../a", "../a"},
        {"/.", ""},
        {"/..", ""},
        {"a/..", ""},
        {"/tmp/..", "/"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, str(NEB_File::normalizePath(NEB_CString(c.in.c_str())))) << c.in;

    // Relative paths climbing back to their start stay relative, and a ".."
    // cancels only a real component: what stays names the same file.
    EXPECT_EQ("", inChild([&] {
                  Report r;
                  if (::chdir(t.c_str()) != 0)
                      return std::string("chdir failed");
                  // Worked example: "a/../../c" cancels a against the first "..", and the second
                  // ".." has nothing real left to cancel, so "../c" remains. "./a/.." keeps its
                  // leading "." instead of becoming empty.
                  struct {
                      const char *in, *expected;
                  } relative[] = {{"a/../c", "c"},
                                  {"a/b/../../c", "c"},
                                  {"a/..//c", "c"},
                                  {"a/../../c", "../c"},
                                  {"../../a", "../../a"},
                                  {"./../a", "./../a"},
                                  {"../../../a", "../../../a"},
                                  {"../../.", "../.."},
                                  {"a/b/../../../c", "../c"},
                                  {"./a/..", "."}};
                  for (const auto& c : relative) {
                      std::string got = str(NEB_File::normalizePath(NEB_CString(c.in)));
                      CHILD_EXPECT(r, got == c.expected) << c.in << " gave " << got;
                  }
                  return r.result();
              }));
}

TEST_F(FileTest, PathTextHelpers) {
    EXPECT_TRUE(NEB_File::isAbsolutePath(NEB_WString("/x")));
    EXPECT_FALSE(NEB_File::isAbsolutePath(NEB_WString("x/")));
    EXPECT_FALSE(NEB_File::isAbsolutePath(NEB_WString("")));
    EXPECT_EQ("c", str(NEB_File::getBaseName(NEB_CString("/a/b/c"))));
    EXPECT_EQ("/a/c", str(NEB_File::getAbsolutePath(NEB_CString("/a/b/../c"))));
}

// --- Links, renaming, removal --------------------------------------------------

TEST_F(FileTest, LinksRenamingAndRemoval) {
    writeFile(dir / "target", "x");
    // The link name carries a leading space, a trailing slash and a newline, and still creates
    // dir/link. readLink then returns the target, and it returns "" for a plain file or a missing
    // path.
    EXPECT_TRUE(
        NEB_File::createSymlink(at("target"), NEB_CString((" " + (dir / "link/") + "\n").c_str())));
    EXPECT_EQ(dir / "target", str(NEB_File::readLink(at("link"))));
    EXPECT_EQ("", str(NEB_File::readLink(at("target")))); // no link
    EXPECT_EQ("", str(NEB_File::readLink(at("missing"))));
    // A second link of the same name fails with EEXIST. The message shows target and link as the
    // caller passed them, trailing slash included.
    try {
        NEB_File::createSymlink(at("target"), NEB_CString((dir / "link/").c_str()));
        ADD_FAILURE() << "no exception";
    } catch (const NEB_FileIOException& e) {
        // The caller's link path, slash included.
        expectFileError(e, "RNV4002E", (dir / "target") + ", " + (dir / "link/"), EEXIST);
    }

    EXPECT_TRUE(NEB_File::rename(at("target"), at("renamed")));
    EXPECT_TRUE(NEB_File::exists(at("renamed"), 1));
    try {
        NEB_File::rename(at("target"), at("other"));
        ADD_FAILURE() << "no exception";
    } catch (const NEB_FileIOException& e) {
        expectFileError(e, "RNV4001E", (dir / "target") + ", " + (dir / "other"), ENOENT);
    }

    // remove deletes the link itself and also removes an empty directory. Removing it again
    // reports RNV4002E with ENOENT.
    NEB_File::remove(at("link"));
    EXPECT_TRUE(NEB_File::exists(at("renamed"), 1)); // the link itself went
    ::mkdir((dir / "empty").c_str(), 0755);
    NEB_File::remove(at("empty"));
    EXPECT_FALSE(NEB_File::exists(at("empty"), 3));
    try {
        NEB_File::remove(at("empty"));
        ADD_FAILURE() << "no exception";
    } catch (const NEB_FileIOException& e) {
        expectFileError(e, "RNV4002E", dir / "empty", ENOENT);
    }
}

// --- Status, modes, owners, times ----------------------------------------------

TEST_F(FileTest, StatusQueriesAndTypes) {
    if (!isRoot())
        GTEST_SKIP() << "changes owners: needs root";
    writeFile(dir / "f", "12345", 0640);
    EXPECT_EQ(5, NEB_File::getSize(at("f")));
    EXPECT_EQ(0640u, NEB_File::getFileMode(at("f")) & 07777u);
    EXPECT_EQ(::getuid(), NEB_File::getUserId(at("f")));
    EXPECT_EQ(::getgid(), NEB_File::getGroupId(at("f")));
    try {
        NEB_File::getSize(at("missing"));
        ADD_FAILURE() << "no exception";
    } catch (const NEB_FileIOException& e) {
        expectFileError(e, "RNV4007E", dir / "missing", ENOENT);
    }

    // isType takes selector values 1 to 3 like exists: 1 regular, 2 directory, 3 either. A FIFO
    // matches none of them, and selectors 0 and 4 throw NEB_IllegalAccessException.
    struct {
        int type;
        mode_t mode;
        bool expected;
    } cases[] = {{1, S_IFREG, true}, {1, S_IFDIR, false}, {2, S_IFDIR, true}, {2, S_IFLNK, false},
                 {3, S_IFREG, true}, {3, S_IFDIR, true},  {3, S_IFIFO, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, NEB_File::isType(c.type, c.mode)) << c.type << " " << c.mode;
    EXPECT_THROW(NEB_File::isType(4, S_IFREG), NEB_IllegalAccessException);
    EXPECT_THROW(NEB_File::isType(0, S_IFREG), NEB_IllegalAccessException);

    NEB_File::chmod(0600, at("f"));
    EXPECT_EQ(0600u, NEB_File::getFileMode(at("f")) & 07777u);
    EXPECT_TRUE(NEB_File::chown(at("f"), 65534, 65534));
    EXPECT_EQ(65534u, NEB_File::getUserId(at("f")));
    // chmod and chown report a missing file as NEB_ErrnoException, not NEB_FileIOException like
    // the queries above.
    EXPECT_THROW(NEB_File::chmod(0600, at("missing")), NEB_ErrnoException);
    EXPECT_THROW(NEB_File::chown(at("missing"), 0, 0), NEB_ErrnoException);
}

TEST_F(FileTest, TimeStamps) {
    writeFile(dir / "f", "x");
    NEB_File::setModificationTime(at("f"), NEB_Time(static_cast<time_t>(1000000000)));
    NEB_File::setAccessTime(at("f"), NEB_Time(static_cast<time_t>(1100000000)));
    EXPECT_EQ(1000000000, NEB_File::getModificationTime(at("f")).getTime());
    EXPECT_EQ(1100000000, NEB_File::getAccessTime(at("f")).getTime());
    // Setting the modification time leaves the access time at its earlier value, so each setter
    // touches only its own field.
    NEB_File::setModificationTime(at("f"), NEB_Time(static_cast<time_t>(1200000000)));
    EXPECT_EQ(1100000000, NEB_File::getAccessTime(at("f")).getTime()); // kept

    // before is taken first, so touch must move the modification and change times to at least the
    // moment the call started.
    time_t before = ::time(nullptr);
    NEB_File::touch(at("f"));
    EXPECT_GE(NEB_File::getModificationTime(at("f")).getTime(), before);
    EXPECT_GE(NEB_File::getChangeTime(at("f")).getTime(), before);
    EXPECT_THROW(NEB_File::touch(at("missing")), NEB_FileIOException);

    // Setting times of another user's file is refused, each with its own text.
    if (!isRoot())
        return;
    writeFile(dir / "foreign", "x", 0666);
    // Both setters are refused on a file the dropped user does not own, with different tags:
    // RNV4007E for the access time and RNV4002E for the modification time.
    EXPECT_EQ("", inChild([&] {
                  Report r;
                  dropPrivileges();
                  try {
                      NEB_File::setAccessTime(at("foreign"), NEB_Time(static_cast<time_t>(1)));
                      r.fail("no exception", __LINE__);
                  } catch (const NEB_FileIOException& e) {
                      CHILD_EXPECT(r, messageOf(e).find("RNV4007E: ") == 0) << messageOf(e);
                  }
                  try {
                      NEB_File::setModificationTime(at("foreign"),
                                                    NEB_Time(static_cast<time_t>(1)));
                      r.fail("no exception", __LINE__);
                  } catch (const NEB_FileIOException& e) {
                      CHILD_EXPECT(r, messageOf(e).find("RNV4002E: ") == 0) << messageOf(e);
                  }
                  return r.result();
              }));
}

TEST_F(FileTest, CopyAttributes) {
    if (!isRoot())
        GTEST_SKIP() << "changes owners: needs root";
    writeFile(dir / "src", "x");
    writeFile(dir / "dst", "y");
    ::chown((dir / "src").c_str(), 65534, 65534);
    NEB_File::setModificationTime(at("src"), NEB_Time(static_cast<time_t>(1000000000)));
    NEB_File::setAccessTime(at("src"), NEB_Time(static_cast<time_t>(1100000000)));
    // Owner and both times come from src, while the mode comes from the third argument, here 0604.
    NEB_File::copyAttributes(at("src"), at("dst"), 0604);
    EXPECT_EQ(65534u, NEB_File::getUserId(at("dst")));
    EXPECT_EQ(0604u, NEB_File::getFileMode(at("dst")) & 07777u);
    EXPECT_EQ(1000000000, NEB_File::getModificationTime(at("dst")).getTime());
    EXPECT_EQ(1100000000, NEB_File::getAccessTime(at("dst")).getTime());
    EXPECT_THROW(NEB_File::copyAttributes(at("missing"), at("dst"), 0600), NEB_FileIOException);
}

// --- copy -------------------------------------------------------------------------

TEST_F(FileTest, CopySizesAroundTheBuffer) {
    // Sizes straddle 512 and 1024 and include empty and multi-buffer files. dst first holds longer
    // text, so a match proves the target is truncated.
    for (size_t size : {0u, 1u, 511u, 512u, 513u, 1024u, 1025u, 70000u}) {
        std::string content;
        for (size_t i = 0; i < size; ++i)
            content += static_cast<char>('a' + (i * 7) % 26);
        writeFile(dir / "src", content);
        writeFile(dir / "dst", "old longer content that must go away");
        EXPECT_TRUE(NEB_File::copy(at("src"), at("dst")));
        EXPECT_EQ(content, readFile(dir / "dst")) << size;
    }
    // Onto itself, by its own name or through a link: the data stays.
    writeFile(dir / "self", "kept");
    ::symlink((dir / "self").c_str(), (dir / "alias").c_str());
    // Copying a file onto itself, by name or through a link to it, must not truncate it before
    // reading.
    EXPECT_TRUE(NEB_File::copy(at("self"), at("self")));
    EXPECT_TRUE(NEB_File::copy(at("self"), at("alias")));
    EXPECT_EQ("kept", readFile(dir / "self"));
}

TEST_F(FileTest, CopyReadsAReadOnlySource) {
    if (!isRoot())
        GTEST_SKIP() << "changes owners: needs root";
    writeFile(dir / "src", "read only", 0444);
    ::chown((dir / "src").c_str(), 65534, 65534);
    ::mkdir((dir / "out").c_str(), 0755);
    ::chown((dir / "out").c_str(), 65534, 65534);
    // The unprivileged child can read the 0444 source but not write it, so copy must open the
    // source read-only.
    EXPECT_EQ("", inChild([&] {
                  Report r;
                  dropPrivileges();
                  NEB_File::copy(at("src"), at("out/dst"));
                  CHILD_EXPECT(r, readFile(dir / "out/dst") == "read only");
                  return r.result();
              }));
}

TEST_F(FileTest, CopyFailuresAreReported) {
    writeFile(dir / "src", std::string(100, 'x'));
    try {
        NEB_File::copy(at("missing"), at("dst"));
        ADD_FAILURE() << "no exception";
    } catch (const NEB_FileIOException& e) {
        expectFileError(e, "RNV4008E", dir / "missing", ENOENT);
    }
    // A source that cannot be read is no empty copy.
    ::mkdir((dir / "sub").c_str(), 0755);
    // A directory source throws instead of producing an empty target.
    EXPECT_THROW(NEB_File::copy(at("sub"), at("dst")), NEB_FileIOException);
    // The last buffered write fails only when the target is closed.
    try {
        // Writes to /dev/full are buffered, so ENOSPC appears only at close and is reported as
        // RNV4002E.
        NEB_File::copy(at("src"), NEB_CString("/dev/full"));
        ADD_FAILURE() << "no exception";
    } catch (const NEB_FileIOException& e) {
        expectFileError(e, "RNV4002E", "/dev/full", ENOSPC);
    }
}

// --- Lock files ---------------------------------------------------------------------

TEST_F(FileTest, LockFileMakesASecondProcessWait) {
    // The child's lockFile must block while the parent holds the lock. poll waiting 300 ms with no
    // byte on the pipe shows that. After unlockFile the child gets the lock and writes 'L'.
    int fd = NEB_File::lockFile(at("lock"));
    ASSERT_GE(fd, 0);
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        int mine = NEB_File::lockFile(at("lock"));
        (void)!::write(fds[1], "L", 1);
        NEB_File::unlockFile(mine);
        ::_exit(0);
    }
    ::close(fds[1]);
    struct pollfd p = {fds[0], POLLIN, 0};
    EXPECT_EQ(0, ::poll(&p, 1, 300)) << "the second process got the lock while it was held";
    NEB_File::unlockFile(fd);
    char c = 0;
    EXPECT_EQ(1, ::read(fds[0], &c, 1));
    EXPECT_EQ('L', c);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // unlockFile also closes the descriptor, so F_GETFD fails on it.
    EXPECT_EQ(-1, ::fcntl(fd, F_GETFD)); // the descriptor was closed
}

TEST_F(FileTest, LockFileFailuresLeaveNoDescriptor) {
    // A failed lockFile must leave the descriptor count unchanged, and unlocking -1 throws.
    int before = openDescriptors();
    try {
        NEB_File::lockFile(at("missing/lock"));
        ADD_FAILURE() << "no exception";
    } catch (const NEB_ErrnoException& e) {
        EXPECT_EQ(ENOENT, e.getErrorNumber());
    }
    EXPECT_EQ(before, openDescriptors());
    EXPECT_THROW(NEB_File::unlockFile(-1), NEB_ErrnoException);
}

TEST_F(FileTest, LockFileTakesOnlyTheCallersOwnRegularFile) {
    writeFile(dir / "target", "precious");
    ASSERT_EQ(0, ::symlink((dir / "target").c_str(), (dir / "link").c_str()));
    ASSERT_EQ(0, ::symlink((dir / "made").c_str(), (dir / "dangling").c_str()));
    writeFile(dir / "foreign", "");
    ASSERT_EQ(0, ::chown((dir / "foreign").c_str(), 65534, 65534));
    ASSERT_EQ(0, ::link((dir / "target").c_str(), (dir / "second-name").c_str()));
    ASSERT_EQ(0, ::mkfifo((dir / "fifo").c_str(), 0666));
    ASSERT_EQ(0, ::mkdir((dir / "real").c_str(), 0755));
    ASSERT_EQ(0, ::symlink((dir / "real").c_str(), (dir / "theirs").c_str()));
    ASSERT_EQ(0, ::lchown((dir / "theirs").c_str(), 65534, 65534));
    // Each refusal has its own errno: any symlink, even a dangling one, gives ELOOP. A file owned
    // by another user gives EPERM, a FIFO ENXIO, and a file with a second hard link EMLINK. A
    // directory reached through another user's link gives EACCES.
    const std::pair<const char*, int> refused[] = {
        {"link", ELOOP}, {"dangling", ELOOP},     {"foreign", EPERM},
        {"fifo", ENXIO}, {"second-name", EMLINK}, {"theirs/lock", EACCES}};
    int before = openDescriptors();
    for (const auto& c : refused) {
        try {
            NEB_File::lockFile(at(c.first));
            ADD_FAILURE() << c.first << ": no exception";
        } catch (const NEB_ErrnoException& e) {
            EXPECT_EQ(c.second, e.getErrorNumber()) << c.first;
        }
    }
    // Beyond leaking no descriptor, the refusals must not write through links: target keeps its
    // text, and neither "made" nor "real/lock" is created.
    EXPECT_EQ(before, openDescriptors());
    EXPECT_EQ("precious", readFile(dir / "target"));
    struct stat st;
    EXPECT_NE(0, ::lstat((dir / "made").c_str(), &st)) << "created through a dangling link";
    EXPECT_NE(0, ::lstat((dir / "real/lock").c_str(), &st)) << "created through another's link";

    // The umask is the process's: a child of its own sets it.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // With umask 022 a new lock file still gets mode 0600, and its descriptor is closed on exec.
    if (pid == 0) {
        ::umask(022);
        int fd = NEB_File::lockFile(at("new.lck"));
        struct stat status;
        CHILD_CHECK(::fstat(fd, &status) == 0 && (status.st_mode & 0777) == 0600);
        CHILD_CHECK((::fcntl(fd, F_GETFD) & FD_CLOEXEC) == FD_CLOEXEC);
        NEB_File::unlockFile(fd);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// True when descriptors are open on path and every one is closed on exec.
bool closedOnExec(const std::string& path) {
    // Scans descriptors 3 to 1023 through their /proc links. A descriptor counts only if its link
    // text equals path exactly. The result is true only if at least one was found and every one
    // has FD_CLOEXEC set.
    int found = 0, closing = 0;
    for (int fd = 3; fd < 1024; ++fd) {
        char target[4096];
        std::string link = "/proc/self/fd/" + std::to_string(fd);
        ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, (size_t)n) == path) {
            ++found;
            closing += (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
        }
    }
    return found > 0 && found == closing;
}

// Covers the three ways to open: the constructor, open() on a default object, and open() with the
// exclusive flag.
TEST_F(FileTest, EveryStreamIsClosedInChildPrograms) {
    writeFile(dir / "constructed", "x");
    writeFile(dir / "opened", "x");
    NEB_File constructed(at("constructed"), NEB_CString("r"), false);
    NEB_File opened;
    opened.open(at("opened"), NEB_CString("r"), false);
    NEB_File exclusive;
    exclusive.open(at("exclusive"), NEB_CString("w"), true);
    for (const char* name : {"constructed", "opened", "exclusive"})
        EXPECT_TRUE(closedOnExec(dir / name)) << name;
}

// --- File objects -----------------------------------------------------------------

TEST_F(FileTest, ReadLineAtTheChunkBoundary) {
    // Line lengths sit just under, at and over a 1023-character chunk. readLine keeps the newline,
    // returns the last line without one, then returns "" with eof set.
    const std::string l1023(1023, 'a'), l1022(1022, 'b'), l2000(2000, 'c');
    writeFile(dir / "lines", l1023 + "\n" + l1022 + "\n" + l2000 + "\n" + "last");
    NEB_File f(at("lines"), NEB_CString("r"), false);
    EXPECT_EQ(l1023 + "\n", str(f.readLine()));
    EXPECT_EQ(l1022 + "\n", str(f.readLine()));
    EXPECT_EQ(l2000 + "\n", str(f.readLine()));
    EXPECT_EQ("last", str(f.readLine()));
    EXPECT_EQ("", str(f.readLine()));
    EXPECT_TRUE(f.eof());

    // A file that is exactly one full chunk with no newline still comes back whole, then ""
    // follows.
    writeFile(dir / "exact", l1023); // a full chunk that ends the file
    NEB_File g(at("exact"), NEB_CString("r"), false);
    EXPECT_EQ(l1023, str(g.readLine()));
    EXPECT_EQ("", str(g.readLine()));

    char buffer[16];
    NEB_File h(at("exact"), NEB_CString("r"), false);
    // The buffer form fills at most size minus one characters, 15 for 16 bytes. At end of file it
    // returns 0 and leaves an empty string.
    EXPECT_EQ(15u, h.readLine(buffer, sizeof buffer));
    h.seekToEnd();
    EXPECT_EQ(0u, h.readLine(buffer, sizeof buffer));
    EXPECT_EQ("", std::string(buffer));
}

TEST_F(FileTest, WritingSeekingAndReading) {
    NEB_File f(at("out"), NEB_CString("w+"), false);
    // write returns the count written, 0 for an empty string.
    EXPECT_EQ(0u, f.write(NEB_CString("")));
    EXPECT_EQ(5u, f.write(NEB_CString("hello")));
    EXPECT_GE(f.write(" world"), 0);
    EXPECT_TRUE(f.seekToBegin());
    char buffer[32] = {};
    EXPECT_EQ(11u, f.read(buffer, sizeof buffer));
    EXPECT_EQ("hello world", std::string(buffer));
    EXPECT_TRUE(f.seekToEnd());
    f.close();
    EXPECT_EQ("hello world", readFile(dir / "out"));
}

TEST_F(FileTest, OpeningClosingAndClosedObjects) {
    // A default object has no stream: eof and write throw NEB_NullPointerException, while close
    // does nothing.
    NEB_File f;
    EXPECT_FALSE(f.isOpen());
    EXPECT_THROW(f.eof(), NEB_NullPointerException);
    EXPECT_THROW(f.write("x"), NEB_NullPointerException);
    f.close(); // nothing open: nothing happens

    // An exclusive create gives mode 0600. Closing twice is harmless and leaves the object closed.
    ASSERT_NE(nullptr, f.open(at("new"), NEB_CString("w"), true));
    EXPECT_EQ(0600u, NEB_File::getFileMode(at("new")) & 07777u);
    f.close();
    f.close();
    EXPECT_FALSE(f.isOpen());
    EXPECT_THROW(f.eof(), NEB_NullPointerException);
    EXPECT_THROW(f.readLine(), NEB_NullPointerException);

    // An exclusive open of an existing file fails but keeps the new names.
    int before = openDescriptors();
    try {
        f.open(at("new"), NEB_CString("r+"), true);
        ADD_FAILURE() << "no exception";
    } catch (const NEB_FileIOException& e) {
        expectFileError(e, "RNV4008E", dir / "new", EEXIST);
    }
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(dir / "new", str(f.getPath()));
    EXPECT_EQ("r+", str(f.getMode()));
    // A mode the stream refuses: the descriptor made for it is closed again
    // (the file was created by then).
    EXPECT_THROW(f.open(at("other"), NEB_CString("bogus"), true), NEB_FileIOException);
    EXPECT_EQ(before, openDescriptors());

    EXPECT_THROW(NEB_File(at("missing/x"), NEB_CString("r"), false), NEB_FileIOException);
}

TEST_F(FileTest, RelativePathsAreStoredAbsolute) {
    // Inside the child, "./rel" is stored as the real working directory plus "/rel".
    EXPECT_EQ("", inChild([&] {
                  Report r;
                  if (::chdir(dir.path().c_str()) != 0)
                      return std::string("chdir failed");
                  NEB_File f(NEB_CString("./rel"), NEB_CString("w"), false);
                  CHILD_EXPECT(r, str(f.getPath()) == realDir(dir.path()) + "/rel")
                      << str(f.getPath());
                  return r.result();
              }));
}

TEST_F(FileTest, SyncOnCloseFlushesAndAlwaysCloses) {
    {
        NEB_File f(at("synced"), NEB_CString("w"), true);
        f.write("data");
        f.close();
    }
    EXPECT_EQ("data", readFile(dir / "synced"));

    // fsync is refused on a character device: without the flag it is not
    // called; with it the failure is reported and the stream is closed all
    // the same.
    int before = openDescriptors();
    {
        // /dev/null refuses fsync: without the flag close succeeds. With it close reports RNV4002E
        // with EINVAL, yet the stream is closed and no descriptor remains.
        NEB_File plain(NEB_CString("/dev/null"), NEB_CString("w"), false);
        plain.write("x");
        EXPECT_NO_THROW(plain.close());
    }
    NEB_File f(NEB_CString("/dev/null"), NEB_CString("w"), true);
    f.write("x");
    try {
        f.close();
        ADD_FAILURE() << "no exception";
    } catch (const NEB_FileIOException& e) {
        expectFileError(e, "RNV4002E", "/dev/null", EINVAL);
    }
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(before, openDescriptors());
}

TEST_F(FileTest, DestructorSwallowsCloseFailures) {
    int before = openDescriptors();
    {
        // The buffered byte cannot be written to /dev/full when the destructor closes the stream.
        // No exception escapes, and the descriptor is released all the same.
        NEB_File f(NEB_CString("/dev/full"), NEB_CString("w"), false);
        f.write("x");
    }
    EXPECT_EQ(before, openDescriptors());
}

} // namespace
