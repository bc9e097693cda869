/*
 * Tests the path, environment, argument, executable-location, number and identity services of
 * NEB_System against the real system calls. The getgrgid_r defined below answers for one group id
 * itself, so the group-name lookup can be driven into its buffer-too-small case. Every other id is
 * passed on to the next definition that dlsym finds. Tests that change the working directory,
 * environment, arguments or trace run their checks inside inChild and expect an empty text back. A
 * non-empty text names either a setup step that failed or the failed checks. SetUp calls
 * initMessages before each test body, ahead of any check that reads an exception's message.
 */
#include "neb-system.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "neb-defaulttrace.h"
#include "neb-errnoexception.h"
#include "neb-file.h"
#include "neb-illegalaccessexception.h"
#include "neb-illegalstateexception.h"
#include "system-test-support.h"

using namespace systest;

// One group whose entry is far larger than the work buffer the system
// suggests, as a group with many members is; every other lookup goes to the
// system library.
namespace {
// The only id the getgrgid_r below answers itself. IdentitiesAndNames looks it up by this
// constant.
const gid_t kCrowdedGroup = 3999998u;
// The smallest buffer for which the crowded entry is returned. Any smaller size gets ERANGE, so a
// caller must retry with a buffer at least this large.
const size_t kCrowdedGroupSize = 200000;
} // namespace

// Defined with C linkage and the C library's signature, so calls to getgrgid_r in this program
// reach this definition first.
extern "C" int getgrgid_r(gid_t gid, struct group* entry, char* buffer, size_t size,
                          struct group** found) {
    if (gid != kCrowdedGroup) {
        using Fn = int (*)(gid_t, struct group*, char*, size_t, struct group**);
        // Looked up once, on the first call for another id. RTLD_NEXT skips this definition and
        // finds the next one in search order.
        static Fn next = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "getgrgid_r"));
        return next(gid, entry, buffer, size, found);
    }
    *found = nullptr;
    // found is cleared before the size check, so an ERANGE answer leaves no entry for the caller
    // to read.
    if (size < kCrowdedGroupSize)
        return ERANGE;
    // Every member other than the name and the gid is left zeroed.
    std::memset(entry, 0, sizeof *entry);
    // The name is stored inside the caller's buffer, which is at least kCrowdedGroupSize bytes at
    // this point. The entry stays valid only as long as that buffer does.
    std::strcpy(buffer, "crowded");
    entry->gr_name = buffer;
    entry->gr_gid = gid;
    *found = entry;
    return 0;
}

namespace {

// Each test in this file uses this fixture, so initMessages runs before every test body.
class SystemTest : public ::testing::Test {
protected:
    void SetUp() override { initMessages(); }
};

// --- Path texts -------------------------------------------------------------

TEST_F(SystemTest, NormalizePathIsTextualAndKeepsRelativePathsRelative) {
    // Each case is checked through both the narrow and the wide overload. For example,
    // "/a/./b/../c" drops the ".", then drops "b" with its "..", leaving "/a/c". At the root a
    // ".." has nothing to cancel and is dropped, and "." alone becomes the empty text.
    struct {
        const char* in;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"/", "/"},
        {"/a/./b/../c", "/a/c"},
        {"/..", "/"},
        {"/a/../..", "/"},
        {"a/b/..", "a"},
        {"a/./b", "a/b"},
        {"a/..", ""},
        {"a//b///", "a/b"},
        {"//a//b/", "/a/b"},
        {"/no/such/../dir", "/no/dir"}, // nothing is looked up
        // A relative path stays relative: leading ".." components stay, and
        // a ".." cancels only a real component.
        {"../b", "../b"},
        {"x/../../b", "../b"},
        {"./x", "x"},
        {"./../x", "../x"},
        {"../../.", "../.."},
        {"..", ".."},
        {".", ""},
    };
    for (const auto& c : cases) {
        // str turns both text types into std::string, so one expected text serves both overloads.
        // The streamed input names the failing case.
        EXPECT_EQ(c.expected, str(NEB_System::normalizePath(NEB_CString(c.in)))) << c.in;
        EXPECT_EQ(c.expected, str(NEB_System::normalizePath(NEB_WString(c.in)))) << "wide " << c.in;
    }
}

// dirname of a name without a slash returns the name itself rather than ".". basename keeps a
// trailing slash, and it keeps the leading slash of "/tool" when given an empty suffix.
TEST_F(SystemTest, DirnameAndBasenameTables) {
    struct {
        const char* in;
        const char* expected;
    } dirs[] = {{"name", "name"}, {"/name", "/"}, {"/", "/"},
                {"a/b/", "a"},    {"//a", "/"},   {"/usr/bin/tool", "/usr/bin"},
                {"", ""}};
    for (const auto& c : dirs) {
        EXPECT_EQ(c.expected, str(NEB_System::dirname(NEB_CString(c.in)))) << c.in;
        EXPECT_EQ(c.expected, str(NEB_System::dirname(NEB_WString(c.in)))) << "wide " << c.in;
    }
    // The suffix match ignores case and cuts at its first occurrence. "a.exe.b" therefore loses
    // everything from ".exe" on, and a name without the suffix is left whole.
    struct {
        const char* in;
        const char* suffix;
        const char* expected;
    } bases[] = {
        {"/usr/bin/", "", "bin/"}, // trailing slash kept
        {"/tool", "", "/tool"},       {"tool", "", "tool"}, {"dir/tool.EXE", ".exe", "tool"},
        {"a.exe.b", ".exe", "a"}, // cut at the first match, not only at the end
        {"dir/tool", ".exe", "tool"},
    };
    for (const auto& c : bases) {
        EXPECT_EQ(c.expected, str(NEB_System::basename(NEB_CString(c.in), NEB_CString(c.suffix))))
            << c.in;
        EXPECT_EQ(c.expected, str(NEB_System::basename(NEB_WString(c.in), NEB_WString(c.suffix))))
            << "wide " << c.in;
    }
}

// An absolute input is only normalized. With a base, the input is joined to the base and then
// normalized, so "../tool" against "/opt/x" gives "/opt/tool". An empty input gives an empty
// result rather than the base, and a trailing slash on the base adds no second slash.
TEST_F(SystemTest, AbsolutePathsAgainstABaseDoNotResolveLinks) {
    EXPECT_EQ("/usr/local/bin/tool",
              str(NEB_System::getAbsolutePath(NEB_CString("/usr/local/bin/../bin/tool"))));
    EXPECT_EQ("/opt/x/tool",
              str(NEB_System::getAbsolutePath(NEB_CString("./tool"), NEB_CString("/opt/x"))));
    EXPECT_EQ("/opt/tool",
              str(NEB_System::getAbsolutePath(NEB_CString("../tool"), NEB_CString("/opt/x"))));
    EXPECT_EQ("", str(NEB_System::getAbsolutePath(NEB_CString(""), NEB_CString("/opt/x"))));
    EXPECT_EQ("/opt/x/t",
              str(NEB_System::getAbsolutePath(NEB_WString("t"), NEB_WString("/opt/x/"))));
}

TEST_F(SystemTest, RelativePathsUseTheWorkingDirectory) {
    TempDir dir;
    EXPECT_EQ(
        "", inChild([&] {
            Report r;
            // An early return text marks a failed setup step, not a failed check.
            if (::chdir(dir.path().c_str()) != 0)
                return std::string("chdir failed");
            // The expected texts are built from realDir rather than dir.path(), so they match the
            // directory as the system reports it after chdir.
            std::string real = realDir(dir.path());
            CHILD_EXPECT(r, str(NEB_System::getCurrentDirectory()) == real)
                << str(NEB_System::getCurrentDirectory());
            CHILD_EXPECT(r, str(NEB_System::getAbsolutePath(NEB_CString("./x"))) == real + "/x");
            // ".." is joined to the working directory and normalized as text, which gives the
            // working directory's dirname plus "/x".
            CHILD_EXPECT(r, str(NEB_System::getAbsolutePath(NEB_CString("../x"))) ==
                                str(NEB_System::dirname(NEB_CString(real.c_str()))) + "/x");
            CHILD_EXPECT(r, str(NEB_System::getAbsolutePath(NEB_CString("a/../b"))) == real + "/b");
            return r.result();
        }));
}

// Twenty-five nested directories of 200 characters add 25 * 201 = 5025 bytes. The full path
// therefore passes 4096, so getCurrentDirectory cannot rely on a buffer of that size.
TEST_F(SystemTest, WorkingDirectoryHasNoLengthLimitAndAGoneOneIsAnError) {
    TempDir dir;
    EXPECT_EQ("", inChild([&] {
                  Report r;
                  if (::chdir(dir.path().c_str()) != 0)
                      return std::string("chdir failed");
                  // More than 4096 bytes in all, one short step at a time.
                  std::string expected = realDir(dir.path());
                  const std::string step(200, 'd');
                  for (int i = 0; i < 25; ++i) {
                      // Each level is created and entered relative to the previous one, so no
                      // single call sees the whole long path.
                      if (::mkdir(step.c_str(), 0755) != 0 || ::chdir(step.c_str()) != 0)
                          return std::string("cannot build the deep tree");
                      expected += "/" + step;
                  }
                  CHILD_EXPECT(r, expected.size() > 4096u);
                  CHILD_EXPECT(r, str(NEB_System::getCurrentDirectory()) == expected);

                  // The last directory is removed while it is the working directory. After that,
                  // getCurrentDirectory must throw NEB_ErrnoException with ENOENT.
                  if (::mkdir("gone", 0755) != 0 || ::chdir("gone") != 0 || ::rmdir("../gone") != 0)
                      return std::string("cannot remove the working directory");
                  try {
                      NEB_System::getCurrentDirectory();
                      // Reached only if no exception was thrown.
                      r.fail("no exception", __LINE__);
                  } catch (const NEB_ErrnoException& e) {
                      CHILD_EXPECT(r, e.getErrorNumber() == ENOENT) << e.getErrorNumber();
                  }
                  try {
                      // A relative path needs the working directory, so getAbsolutePath passes the
                      // same failure on.
                      NEB_System::getAbsolutePath(NEB_CString("./x"));
                      r.fail("no exception for ./x", __LINE__);
                  } catch (const NEB_ErrnoException&) {
                  }
                  return r.result();
              }));
}

// isDirectory is true for a link to a directory and false for a regular file or a missing path.
// The last two checks go through the plain char* overload.
TEST_F(SystemTest, IsDirectoryFollowsLinks) {
    TempDir dir;
    writeFile(dir / "f", "x");
    // l is a link to the temporary directory itself.
    ASSERT_EQ(0, ::symlink(dir.path().c_str(), (dir / "l").c_str()));
    EXPECT_TRUE(NEB_System::isDirectory(NEB_CString(dir.path().c_str())));
    EXPECT_TRUE(NEB_System::isDirectory(NEB_WString((dir / "l").c_str())));
    EXPECT_FALSE(NEB_System::isDirectory((dir / "f").c_str()));
    EXPECT_FALSE(NEB_System::isDirectory((dir / "missing").c_str()));
}

// --- Arguments and environment ----------------------------------------------

TEST_F(SystemTest, ArgumentsBeforeAndAfterSetArgs) {
    // Before setArgs, every argument accessor throws NEB_IllegalStateException naming setArgs.
    // Afterwards, getArgs hands back the very argv pointer given, and indexes outside 0..argc-1
    // throw NEB_IllegalAccessException.
    EXPECT_EQ(
        "", inChild([] {
            Report r;
            CHILD_EXPECT(r, !NEB_System::isArgsSet());
            // The unary plus turns each captureless lambda into a plain function pointer, so all
            // three share one type and fit one initializer list.
            for (auto call :
                 {+[] { NEB_System::getArg(0); }, +[] { NEB_System::getExecutablePath(); },
                  +[] {
                      int c;
                      char** v;
                      NEB_System::getArgs(c, v);
                  }}) {
                try {
                    call();
                    r.fail("no exception before setArgs", __LINE__);
                } catch (const NEB_IllegalStateException& e) {
                    CHILD_EXPECT(
                        r, messageOf(e).find("NEB_System::setArgs needs to be called in advance") !=
                               std::string::npos)
                        << messageOf(e);
                }
            }
            // Static storage keeps the argument texts alive after setArgs. setArgs keeps the
            // pointer rather than a copy, as the check got == argv shows.
            static char a0[] = "prog", a1[] = "-p";
            static char* argv[] = {a0, a1, nullptr};
            NEB_System::setArgs(2, argv);
            CHILD_EXPECT(r, NEB_System::isArgsSet());
            CHILD_EXPECT(r, std::string(NEB_System::getArg(1)) == "-p");
            int argc = 0;
            char** got = nullptr;
            NEB_System::getArgs(argc, got);
            CHILD_EXPECT(r, argc == 2 && got == argv);
            // 2 equals argc and -1 is negative, so both are out of range.
            for (int bad : {2, -1}) {
                try {
                    NEB_System::getArg(bad);
                    r.fail("no exception", __LINE__) << bad;
                } catch (const NEB_IllegalAccessException&) {
                }
            }
            return r.result();
        }));
}

// A variable set to the empty text counts as set, yet reads as empty just like an unset one.
// isEnvSet is therefore the only way to tell the two apart.
TEST_F(SystemTest, EnvironmentSetEmptyAndUnset) {
    EXPECT_EQ(
        "", inChild([] {
            Report r;
            ::setenv("NEB_TEST_EMPTY", "", 1);
            ::unsetenv("NEB_TEST_UNSET");
            CHILD_EXPECT(r, NEB_System::isEnvSet("NEB_TEST_EMPTY"));
            CHILD_EXPECT(r, NEB_System::isEnvSet(NEB_WString("NEB_TEST_EMPTY")));
            CHILD_EXPECT(r, NEB_System::getenv("NEB_TEST_EMPTY").isEmpty());
            CHILD_EXPECT(r, !NEB_System::isEnvSet("NEB_TEST_UNSET"));
            CHILD_EXPECT(r, NEB_System::getenv(NEB_WString("NEB_TEST_UNSET")).isEmpty());

            // The second setenv replaces the first value, and the change is also seen by the C
            // library's getenv.
            NEB_System::setenv("NEB_TEST_VAR", "first");
            NEB_System::setenv("NEB_TEST_VAR", "second value");
            CHILD_EXPECT(r, str(NEB_System::getenv("NEB_TEST_VAR")) == "second value");
            CHILD_EXPECT(r, str(NEB_System::getenv(NEB_WString("NEB_TEST_VAR"))) == "second value");
            CHILD_EXPECT(r, std::string(::getenv("NEB_TEST_VAR")) == "second value");
            // getEnvironment lists each variable as name=value followed by a newline.
            std::string all = str(NEB_System::getEnvironment());
            CHILD_EXPECT(r, all.find("NEB_TEST_VAR=second value\n") != std::string::npos);
            // These are fixed answers for this platform: the temporary directory and the variable
            // that holds the shared library search path.
            CHILD_EXPECT(r, str(NEB_System::getTempDir()) == "/tmp");
            CHILD_EXPECT(r, str(NEB_System::getLibraryPathVariableName()) == "LD_LIBRARY_PATH");
            return r.result();
        }));
}

// The first setArgs and getenv run before the trace is pointed at out, so out must still be empty.
// The second pair runs with the trace on and must leave the argument count, the executable and the
// getenv call in the text.
TEST_F(SystemTest, TraceLinesOnlyWhenTheTraceIsOn) {
    EXPECT_EQ("", inChild([] {
                  Report r;
                  std::ostringstream out;
                  static char a0[] = "prog", a1[] = "-x";
                  static char* argv[] = {a0, a1, nullptr};
                  NEB_System::setArgs(2, argv);
                  NEB_System::getenv("HOME");
                  CHILD_EXPECT(r, out.str().empty());
                  NEB_DefaultTrace::setStream(&out, false);
                  NEB_DefaultTrace::setFlags(NEB_DefaultTrace::APPLICATION_MIN);
                  NEB_System::setArgs(2, argv);
                  NEB_System::getenv("HOME");
                  // stop ends tracing before out is read.
                  NEB_DefaultTrace::stop();
                  const std::string text = out.str();
                  for (const char* piece :
                       {"argc=2", "executable.data()=prog", "NEB_System::getenv(HOME)"})
                      CHILD_EXPECT(r, text.find(piece) != std::string::npos) << piece;
                  return r.result();
              }));
}

// --- The running executable -------------------------------------------------

struct ExecutableFixture {
    // A working directory and two directories used as PATH entries, all under one temporary
    // directory.
    TempDir dir;
    std::string cwd, first, second;
    // mkdir errors are not checked here; a missing directory shows up later as a failed chdir or
    // check.
    ExecutableFixture() {
        cwd = dir / "cwd";
        first = dir / "first";
        second = dir / "second";
        for (const auto& d : {cwd, first, second})
            ::mkdir(d.c_str(), 0755);
    }
};

// Installs argv0 as the only argument and returns the executable path NEB_System derives from it.
// The static buffer and array outlive the call because setArgs is handed pointers to them. Each
// call overwrites both, and snprintf cuts an argv0 longer than 4095 bytes.
std::string executablePathFor(const char* argv0) {
    static char buffer[4096];
    std::snprintf(buffer, sizeof buffer, "%s", argv0);
    static char* argv[] = {buffer, nullptr};
    NEB_System::setArgs(1, argv);
    return str(NEB_System::getExecutablePath());
}

// An argv0 with a slash needs no existing file. A relative one is joined to the working directory,
// an absolute one is only normalized, and getExecutableDir gives the directory part of that
// result.
TEST_F(SystemTest, ExecutablePathWithASlashIsMadeAbsolute) {
    ExecutableFixture fx;
    EXPECT_EQ("", inChild([&] {
                  Report r;
                  if (::chdir(fx.cwd.c_str()) != 0)
                      return std::string("chdir failed");
                  std::string real = realDir(fx.cwd);
                  CHILD_EXPECT(r, executablePathFor("./tool") == real + "/tool");
                  CHILD_EXPECT(r, executablePathFor("/usr/local/bin/../bin/tool") ==
                                      "/usr/local/bin/tool");
                  CHILD_EXPECT(r, str(NEB_System::getExecutableDir()) == "/usr/local/bin");
                  return r.result();
              }));
}

// PATH is scanned in order and the first entry holding an executable regular file wins. first/tool
// is a directory and first/other lacks execute permission, so both names resolve in second.
TEST_F(SystemTest, ExecutableSearchAlongPath) {
    ExecutableFixture fx;
    writeFile(fx.cwd + "/tool", "#!/bin/sh\n", 0755);
    writeFile(fx.second + "/tool", "#!/bin/sh\n", 0755);
    // Neither a directory nor a file without execute permission is a candidate.
    ::mkdir((fx.first + "/tool").c_str(), 0755);
    writeFile(fx.first + "/other", "data", 0644);
    writeFile(fx.second + "/other", "#!/bin/sh\n", 0755);
    EXPECT_EQ("", inChild([&] {
                  Report r;
                  if (::chdir(fx.cwd.c_str()) != 0)
                      return std::string("chdir failed");
                  std::string real = realDir(fx.cwd);

                  ::setenv("PATH", ("::" + fx.first + "::" + fx.second + ":").c_str(), 1);
                  CHILD_EXPECT(r, executablePathFor("tool") == fx.second + "/tool")
                      << executablePathFor("tool");
                  CHILD_EXPECT(r, executablePathFor("other") == fx.second + "/other");

                  // The working directory comes last; empty entries do not stand for it.
                  ::setenv("PATH", ("::" + fx.first).c_str(), 1);
                  // With no candidate in PATH, or with PATH unset, the working directory is tried
                  // last, so cwd/tool is found. Empty PATH entries do not stand for the working
                  // directory.
                  CHILD_EXPECT(r, executablePathFor("tool") == real + "/tool")
                      << executablePathFor("tool");
                  ::unsetenv("PATH");
                  CHILD_EXPECT(r, executablePathFor("tool") == real + "/tool");

                  // A name found nowhere throws NEB_IllegalStateException with message number
                  // 9010. Its text starts with the catalog code and names the tool.
                  try {
                      executablePathFor("missing-tool");
                      r.fail("no exception", __LINE__);
                  } catch (const NEB_IllegalStateException& e) {
                      CHILD_EXPECT(r, e.getMsgNumber() == 9010) << e.getMsgNumber();
                      CHILD_EXPECT(r, messageOf(e).find("RNV9010E: ") == 0) << messageOf(e);
                      CHILD_EXPECT(r, messageOf(e).find("missing-tool") != std::string::npos)
                          << messageOf(e);
                  }
                  return r.result();
              }));
}

// getExecutablePath and getExecutableDir keep the link's location, while getExecutableName gives
// the name of the file the link points to.
TEST_F(SystemTest, ExecutableStartedThroughALinkFindsTheRealDirectory) {
    ExecutableFixture fx;
    writeFile(fx.first + "/real-tool", "#!/bin/sh\n", 0755);
    ASSERT_EQ(0, ::symlink((fx.first + "/real-tool").c_str(), (fx.second + "/tool").c_str()));
    EXPECT_EQ("", inChild([&] {
                  Report r;
                  ::setenv("PATH", fx.second.c_str(), 1);
                  CHILD_EXPECT(r, executablePathFor("tool") == fx.second + "/tool");
                  CHILD_EXPECT(r, str(NEB_System::getExecutableDir()) == fx.second);
                  CHILD_EXPECT(r, str(NEB_System::getExecutableName()) == "real-tool")
                      << str(NEB_System::getExecutableName());
                  // How the program finds its catalog directory.
                  NEB_CString path = NEB_System::getExecutableDir();
                  path += "/";
                  path += NEB_System::basename(NEB_CString(NEB_System::getArg(0)), NEB_CString());
                  std::string catalogDir =
                      str(NEB_System::dirname(NEB_File::getRealPath(path, false)));
                  CHILD_EXPECT(r, catalogDir == realDir(fx.first)) << catalogDir;
                  return r.result();
              }));
}

// --- Number texts, users and groups -----------------------------------------

TEST_F(SystemTest, NumberTexts) {
    // Covers both ends of long long, including LLONG_MIN, whose negation does not fit, for both
    // the narrow and the wide text form.
    struct {
        long long value;
        const char* expected;
    } cases[] = {{0, "0"},
                 {42, "42"},
                 {-42, "-42"},
                 {LLONG_MIN, "-9223372036854775808"},
                 {LLONG_MAX, "9223372036854775807"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, str(NEB_System::numberToCString(c.value)));
        EXPECT_EQ(c.expected, str(NEB_System::numberToString(c.value)));
    }
}

// toUnsignedLong gives what strtoul gives. Parsing stops at the first non-digit, leading blanks
// and a sign are accepted, "-1" wraps to ULONG_MAX, and a text with no digits yields 0. Only an
// overflow or a rejected base becomes NEB_ErrnoException.
TEST_F(SystemTest, ToUnsignedLongFollowsStrtoulAndReportsRangeErrors) {
    struct {
        const char* text;
        int base;
        unsigned long expected;
    } cases[] = {{"12abc", 10, 12},
                 {"-1", 10, ULONG_MAX},
                 {"  +7", 10, 7},
                 {"", 10, 0},
                 {"abc", 10, 0},
                 {"ff", 16, 255},
                 {"18446744073709551615", 10, ULONG_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, NEB_System::toUnsignedLong(c.text, c.base)) << c.text;
    try {
        NEB_System::toUnsignedLong("123456789012345678901234567890", 10);
        ADD_FAILURE() << "no exception";
    } catch (const NEB_ErrnoException& e) {
        EXPECT_EQ(ERANGE, e.getErrorNumber());
        // The exception records where it was raised, and these two checks pin that file name and
        // line.
        EXPECT_EQ("neb-system", str(e.getFile()));
        EXPECT_EQ(1562, e.getLine());
    }
    EXPECT_THROW(NEB_System::toUnsignedLong("1", 99), NEB_ErrnoException);
}

// The id getters must match the system calls, and id 0 must name root both as a user and as a
// group.
TEST_F(SystemTest, IdentitiesAndNames) {
    EXPECT_EQ(static_cast<int>(::getuid()), NEB_System::getuid());
    EXPECT_EQ(static_cast<int>(::geteuid()), NEB_System::geteuid());
    EXPECT_EQ(static_cast<int>(::getgid()), NEB_System::getgid());
    EXPECT_EQ("root", str(NEB_System::getUserNameCString(0)));
    EXPECT_EQ("root", str(NEB_System::getUserName(0)));
    EXPECT_EQ("root", str(NEB_System::getGroupName(0)));
    // Ids without an entry are answers, not errors.
    EXPECT_EQ("", str(NEB_System::getUserNameCString(3999999u)));
    EXPECT_EQ("", str(NEB_System::getGroupName(3999999u)));
    EXPECT_EQ("crowded", str(NEB_System::getGroupName(kCrowdedGroup)));
}

// Lets the test make two distinct objects and reach them through NEB_System references.
struct Derived : NEB_System {};

// Assigning an object to itself is allowed, while assigning any other NEB_System throws
// NEB_IllegalAccessException.
TEST_F(SystemTest, AssignmentOnlyToItself) {
    Derived a, b;
    NEB_System& ra = a;
    EXPECT_NO_THROW(ra = a);
    EXPECT_THROW(ra = b, NEB_IllegalAccessException);
}

} // namespace
