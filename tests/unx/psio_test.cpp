/*
 * Tests the psio helpers. psWideFormat rewrites a wide printf format so that the s and c
 * directives picked by a bit mask get an l. psSprintf and its kin write bounded formatted output.
 * Binary and text copies are checked with their return codes. Wide-path open, rename and remove
 * are covered, as is the psOpenOwnFile family, which opens or creates only a regular file with one
 * name and an accepted owner. Cases that change umask or privileges, or need a time limit, run in
 * a forked child through EXPECT_IN_CHILD. Files live in a TempDir and are read back to check their
 * contents.
 */
#include "unx/psio.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/unx/child_process.h"
#include "tests/unx/temp_dir.h"

using namespace testfiles;

namespace {

// Each byte becomes one wchar_t with no multibyte decoding, so an ASCII path keeps its text.
std::wstring widen(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

TEST(PsIo, WideFormatPutsAnLBeforeTheMaskedCharacterDirectives) {
    // Bit i of mask stands for directive i counted from 0, with %% taking a bit too. Only an s or
    // c conversion gets the l; %C, %S and an l already present stay as they are. In the 0x20 row
    // only bit 5 is set, so of the six directives just the last one, %s, becomes %ls.
    struct {
        unsigned mask;
        const wchar_t* format;
        const wchar_t* expected;
    } rows[] = {
        {3, L"%s %c %d", L"%ls %lc %d"},
        {2, L"%s %s", L"%s %ls"},
        {1, L"%-10s=%d", L"%-10ls=%d"},
        {2, L"%%%s", L"%%%ls"},  // "%%" uses a bit of its own
        {1, L"abc %", L"abc %"}, // a trailing % keeps its tail once
        {1, L"%d%", L"%d%"},
        {0, L"%s", L"%s"},
        {7, L"no directives", L"no directives"},
        {1, L"", L""},
        // Directives are read by the printf grammar: every conversion ends
        // its own directive, so the next one keeps its bit.
        {2, L"%F %s", L"%F %ls"},
        {2, L"%a %s", L"%a %ls"},
        {2, L"%A %s", L"%A %ls"},
        {2, L"%m %s", L"%m %ls"},
        {2, L"%C %s", L"%C %ls"},
        {2, L"%S %s", L"%S %ls"},
        {3, L"%C%S", L"%C%S"}, // already wide
        {1, L"%ls", L"%ls"},
        {3, L"%hhd%s", L"%hhd%ls"},
        {2, L"%-*.*f|%c", L"%-*.*f|%lc"},
        {1, L"%1$*2$.*3$s", L"%1$*2$.*3$ls"},
        {1, L"%+ #0'10.3s", L"%+ #0'10.3ls"},
        {3, L"%zu %jd %td %Lf %lld %s", L"%zu %jd %td %Lf %lld %s"},
        {0x20, L"%zu %jd %td %Lf %lld %s", L"%zu %jd %td %Lf %lld %ls"},
        {1, L"%y %s", L"%y %ls"}, // no conversion: plain text, no bit
        {1, L"%-10", L"%-10"},
    };
    for (const auto& r : rows) {
        // The result is a new allocation owned by the caller, hence the free below.
        wchar_t* got = psWideFormat(r.mask, r.format);
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, r.expected) << r.format;
        free(got);
    }
    // A null format gives null instead of a string.
    EXPECT_EQ(psWideFormat(1, nullptr), nullptr);
}

TEST(PsIo, WideFormatHasRoomForAnLInEveryDirectiveOfAFullMask) {
    std::wstring format, expected;
    // All 32 bits set and 32 %s directives: the result is 32 characters longer than the format, 96
    // against 64.
    for (int i = 0; i < 32; ++i) {
        format += L"%s";
        expected += L"%ls";
    }
    wchar_t* got = psWideFormat(0xFFFFFFFFu, format.c_str());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::wstring(got), expected);
    free(got);
}

TEST(PsIo, FormattedOutputIsBoundedByItsSize) {
    char buffer[12];
    memset(buffer, '#', sizeof buffer);
    // The return is the length the whole text needs, 9 for abcdef-42. At most 8 bytes are written,
    // seven characters and the terminator, and buffer[8] keeps its fill.
    EXPECT_EQ(psSprintf(8, buffer, "%s-%d", "abcdef", 42), 9);
    EXPECT_STREQ(buffer, "abcdef-");
    EXPECT_EQ(buffer[8], '#');
    // Size 0 with a null buffer only measures: 5 for 12345.
    EXPECT_EQ(psSprintf(0, nullptr, "%d", 12345), 5);
    EXPECT_EQ(psFprintf(0, nullptr, "%d", 1), -1);

    // runInChild captures the child's standard output, so the printed text can be compared.
    ChildResult r = runInChild([] { psPrintfStdout(0, "%s=%d", "x", 5); });
    EXPECT_EQ(r.out, "x=5");
}

TEST(PsIo, BinaryCopies) {
    TempDir dir;
    std::string chunked(3 * 1024, 'c');
    writeFile(dir / "empty", "");
    writeFile(dir / "chunked", chunked);
    writeFile(dir / "odd", "0123456789");
    // An empty source makes an empty copy and returns 0.
    EXPECT_EQ(psCopyFileBinary((dir / "empty").c_str(), (dir / "empty.copy").c_str(), 1024), 0);
    EXPECT_EQ(readFile(dir / "empty.copy"), "");
    EXPECT_EQ(psCopyFileBinary((dir / "chunked").c_str(), (dir / "chunked.copy").c_str(), 1024), 0);
    EXPECT_EQ(readFile(dir / "chunked.copy"), chunked);
    // A 10-byte file read in chunks of 4 ends on a 2-byte chunk, which must be copied too.
    EXPECT_EQ(psCopyFileBinary((dir / "odd").c_str(), (dir / "odd.copy").c_str(), 4), 0);
    EXPECT_EQ(readFile(dir / "odd.copy"), "0123456789");
    // A missing source and a destination in a missing directory both give the same code, 942.
    EXPECT_EQ(psCopyFileBinary((dir / "missing").c_str(), (dir / "x").c_str(), 4), 942);
    EXPECT_EQ(psCopyFileBinary((dir / "odd").c_str(), (dir / "no/dir").c_str(), 4), 942);
    EXPECT_EQ(psCopyFileBinaryW(widen(dir / "odd").c_str(), widen(dir / "odd.w").c_str(), 4), 0);
    EXPECT_EQ(readFile(dir / "odd.w"), "0123456789");
}

TEST(PsIo, CopiesReportAFullDiskAndLeaveAFileCopiedOntoItselfAlone) {
    TempDir dir;
    std::string text = "line one\nline two\n";
    writeFile(dir / "text", text);
    ASSERT_EQ(symlink("text", (dir / "alias").c_str()), 0);
    // /dev/full opens but fails every write. The binary copy then reports 165, and the text copy
    // returns 0, its failure value, where success gives 1.
    EXPECT_EQ(psCopyFileBinary((dir / "text").c_str(), "/dev/full", 4), 165);
    EXPECT_EQ(psCopyFileText((dir / "text").c_str(), "/dev/full"), 0);
    // Copying a file onto itself, by name or through a symlink, reports success and must not
    // truncate it.
    for (const char* to : {"text", "alias"}) {
        EXPECT_EQ(psCopyFileBinary((dir / "text").c_str(), (dir / to).c_str(), 4), 0) << to;
        EXPECT_EQ(psCopyFileText((dir / "text").c_str(), (dir / to).c_str()), 1) << to;
        EXPECT_EQ(readFile(dir / "text"), text) << to;
    }
    EXPECT_EQ(psCopyFileText((dir / "text").c_str(), (dir / "copy").c_str()), 1);
    EXPECT_EQ(readFile(dir / "copy"), text);
    EXPECT_EQ(psCopyFileTextW(widen(dir / "text").c_str(), widen(dir / "copy.w").c_str()), 1);
    EXPECT_EQ(readFile(dir / "copy.w"), text);
    EXPECT_EQ(psCopyFileText((dir / "missing").c_str(), (dir / "x").c_str()), 0);
}

TEST(PsIo, CopiesReadASourceTheyMayNotWrite) {
    TempDir dir;
    writeFile(dir / "source", "read only");
    // The chmod calls after writeFile and mkdir leave the umask no say. A read-only source and a
    // 0777 out directory let an unprivileged child read the one and create files in the other.
    ASSERT_EQ(chmod((dir / "source").c_str(), 0444), 0);
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir / "out").c_str(), 0777), 0);
    EXPECT_IN_CHILD([&] {
        // After dropPrivileges the copies can only succeed by opening the source for reading
        // alone.
        dropPrivileges();
        EXPECT_EQ(psCopyFileBinary((dir / "source").c_str(), (dir / "out/binary").c_str(), 64), 0);
        EXPECT_EQ(psCopyFileText((dir / "source").c_str(), (dir / "out/text").c_str()), 1);
    });
    EXPECT_EQ(readFile(dir / "out/binary"), "read only");
    EXPECT_EQ(readFile(dir / "out/text"), "read only");
}

TEST(PsIo, OpenRemoveAndRenameWithWidePaths) {
    TempDir dir;
    writeFile(dir / "f", "x");
    FILE* f = psFopenW(widen(dir / "f").c_str(), "r");
    ASSERT_NE(f, nullptr);
    // psFopenW sets close-on-exec on the descriptor it opens.
    EXPECT_EQ(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    fclose(f);
    EXPECT_EQ(psFopenW(widen(dir / "missing").c_str(), "r"), nullptr);

    // Each path of a wide rename fits 255 bytes; one byte more is refused.
    std::string to255 = dir.path() + "/" + std::string(254 - dir.path().size(), 'r');
    // The directory path, a slash and 254 minus its length r characters give exactly 255 bytes;
    // for a 20-byte path that is 20 + 1 + 234.
    ASSERT_EQ(to255.size(), 255u);
    EXPECT_EQ(psRenameW(widen(dir / "f").c_str(), widen(to255).c_str()), 0);
    EXPECT_EQ(readFile(to255), "x");
    EXPECT_EQ(psRenameW(widen(to255).c_str(), widen(to255 + "s").c_str()), -1);
    // The narrow rename accepts the 255-byte path as its source and moves the file to g.
    EXPECT_EQ(psRename(to255.c_str(), (dir / "g").c_str()), 0);
    EXPECT_EQ(psRename((dir / "missing").c_str(), (dir / "h").c_str()), -1);

    EXPECT_EQ(psRemoveW(widen(dir / "g").c_str()), 0);
    // A second remove of the removed name returns -1 for the wide and the narrow form alike.
    EXPECT_EQ(psRemoveW(widen(dir / "g").c_str()), -1);
    EXPECT_EQ(psRemove((dir / "g").c_str()), -1);
}

// ---- The open of files the runtime creates or appends to -------------------------

// A regular file's content; nothing is read from anything else.
std::string contentOf(const std::string& path) {
    // lstat means a link is not followed, and a fifo or directory is never opened for reading,
    // which for a fifo would block.
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? readFile(path) : "";
}

struct OwnOpenCase {
    const char* name; // what stands at the path, made by the test
    int error;        // 0: opened; -1: refused by the open itself (errno its own)
};

TEST(PsIo, OnlyTheOwnersRegularFileWithOneNameIsOpened) {
    TempDir dir;
    writeFile(dir / "own", "own\n");
    writeFile(dir / "roots", "roots\n");
    writeFile(dir / "foreign", "foreign\n");
    ASSERT_EQ(chown((dir / "foreign").c_str(), 65534, 65534), 0);
    writeFile(dir / "target", "target\n");
    ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(link((dir / "target").c_str(), (dir / "second-name").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
    ASSERT_EQ(mkdir((dir / "directory").c_str(), 0755), 0);
    // For the fifo any nonzero errno is accepted; the other refusals each have one required errno.
    const OwnOpenCase cases[] = {{"own", 0},
                                 {"new", 0},
                                 {"link", ELOOP},
                                 {"foreign", EPERM},
                                 {"second-name", EMLINK},
                                 {"fifo", -1},
                                 {"directory", EISDIR}};
    // As an ordinary user root's file is trusted, the user's own too; the
    // process's other files are the test's to keep.
    EXPECT_IN_CHILD([&] {
        alarm(60); // a hang ends the child, and the test fails
        for (const OwnOpenCase& c : cases) {
            // Every case is tried for appending, truncating and update modes. A refused open must
            // leave the content as it was, so w may not empty a file before it has been judged.
            for (const char* mode : {"a", "w", "r+"}) {
                std::string path = dir / c.name;
                std::string before = contentOf(path);
                errno = 0;
                FILE* f = psFopenOwnFile(path.c_str(), mode, PS_MODE_PRIVATE);
                // errno is saved at once, before the EXPECT macros below can change it.
                int error = errno;
                if (c.error == 0) {
                    EXPECT_NE(f, nullptr) << c.name << " " << mode << ": " << strerror(error);
                } else {
                    EXPECT_EQ(f, nullptr) << c.name << " " << mode;
                    if (c.error > 0) {
                        EXPECT_EQ(error, c.error)
                            << c.name << " " << mode << ": " << strerror(error);
                    }
                    EXPECT_NE(error, 0) << c.name << " " << mode;
                    EXPECT_EQ(contentOf(path), before) << c.name << " " << mode;
                }
                if (f) {
                    int fd = fileno(f);
                    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << c.name;
                    // The stream must come back in blocking mode.
                    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.name;
                    fclose(f);
                }
            }
        }
        EXPECT_EQ(readFile(dir / "own"), ""); // "w" emptied it, once it was found the owner's
        // Nothing reached through link or second-name changed the target in any mode.
        EXPECT_EQ(readFile(dir / "target"), "target\n");
    });
    // A user's process may still take root's files, never another user's.
    ASSERT_EQ(chown((dir / "foreign").c_str(), 65533, 65533), 0);
    EXPECT_IN_CHILD([&] {
        dropPrivileges();
        // roots was written by the test process running as root, so for the unprivileged child it
        // is root's file and opens.
        int fd = psOpenOwnFile((dir / "roots").c_str(), O_RDONLY, PS_MODE_PRIVATE);
        EXPECT_GE(fd, 0) << strerror(errno);
        if (fd >= 0)
            close(fd);
        errno = 0;
        EXPECT_EQ(psOpenOwnFile((dir / "foreign").c_str(), O_RDONLY, PS_MODE_PRIVATE), -1);
        EXPECT_EQ(errno, EPERM);
    });
}

TEST(PsIo, AFilesDirectoryIsReachedThroughLinksOfRootOrTheEffectiveUserOnly) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
    writeFile(dir / "real/file", "kept\n");
    struct {
        const char* link;
        uid_t owner;
        int error;
    } cases[] = {{"foreign", 4242, EACCES}, {"own", geteuid(), 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(symlink((dir / "real").c_str(), (dir / c.link).c_str()), 0);
        ASSERT_EQ(lchown((dir / c.link).c_str(), c.owner, c.owner), 0);
        for (const char* name : {"file", "new"}) {
            // The / operator binds tighter than +, so the link path is built first and the name
            // appended after it.
            std::string path = dir / c.link + "/" + name;
            errno = 0;
            int fd = psOpenOwnFile(path.c_str(), O_RDWR | O_CREAT, PS_MODE_PRIVATE);
            EXPECT_EQ(fd >= 0 ? 0 : errno, c.error) << path << ": " << strerror(errno);
            if (fd >= 0)
                close(fd);
        }
        // A link on the way is judged by its owner, not only the last one.
        std::string deeper = dir / (std::string("via-") + c.link);
        // The relative target c.link/. makes the resolution of via- pass through the own or
        // foreign link on its way to the directory.
        ASSERT_EQ(symlink((std::string(c.link) + "/.").c_str(), deeper.c_str()), 0);
        std::string name;
        errno = 0;
        // The result is a descriptor of the containing directory, with the last component, x, put
        // in name; x need not exist.
        int fd = psOpenFileDirectory((deeper + "/x").c_str(), name);
        EXPECT_EQ(fd >= 0 ? 0 : errno, c.error) << deeper;
        if (fd >= 0) {
            EXPECT_EQ(name, "x");
            EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
            close(fd);
        }
    }
    struct stat status;
    EXPECT_EQ(readFile(dir / "real/file"), "kept\n");
    EXPECT_EQ(stat((dir / "real/new").c_str(), &status), 0) << "made through the own link";
    // Names that name no file in a directory.
    std::string name;
    // A trailing slash, . and .. leave no file name within a directory, so each is refused with
    // EISDIR.
    for (const std::string& path : {dir / "real/", dir / "real/.", dir / "real/.."}) {
        errno = 0;
        EXPECT_EQ(psOpenFileDirectory(path.c_str(), name), -1) << path;
        EXPECT_EQ(errno, EISDIR) << path;
    }
}

TEST(PsIo, NewFilesGetTheirCreationModeLessTheUmask) {
    TempDir dir;
    EXPECT_IN_CHILD([&] {
        // umask 027 strips group write and all bits for others, so 0666 ends up as 0640.
        umask(027);
        for (mode_t mode : {(mode_t)PS_MODE_PRIVATE, (mode_t)PS_MODE_LOG, (mode_t)0666}) {
            std::string path = dir / ("m" + std::to_string(mode));
            // a creates the missing file, so the requested mode is applied to it.
            FILE* f = psFopenOwnFile(path.c_str(), "a", mode);
            ASSERT_NE(f, nullptr);
            fclose(f);
            struct stat status;
            ASSERT_EQ(stat(path.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, mode & ~027u);
        }
        // An unknown mode string is refused with EINVAL.
        EXPECT_EQ(psFopenOwnFile((dir / "x").c_str(), "q", PS_MODE_PRIVATE), nullptr);
        EXPECT_EQ(errno, EINVAL);
    });
}

} // namespace
