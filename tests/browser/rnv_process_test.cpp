// The BACKINT child and the line reader under every listing and restore.
#include "browser/rnv_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "browser/rnv_int.h"
#include "browser/rnv_tempdir.h"
#include "tests/browser/backint_fixture.h"

namespace {

// One call of LineReader::next as the tests compare it: its result and a copy of its line, left
// empty at END because the pointer is not read then.
struct Read {
    LineReader::Result result;
    std::string line;
};

// Every result of a reader with the limit over the text, up to END.
std::vector<Read> readAll(const std::string& text, std::size_t maxLine) {
    // The text is flushed so its bytes reach the descriptor, and the descriptor is rewound because
    // the reader reads fileno(f) directly, not through the FILE.
    FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
    lseek(fileno(f), 0, SEEK_SET);
    LineReader reader(fileno(f), maxLine);
    std::vector<Read> out;
    char* line;
    std::size_t length;
    for (;;) {
        LineReader::Result got = reader.next(line, length);
        out.push_back({got, got == LineReader::END ? "" : std::string(line, length)});
        // More than 20 results also stop the loop, so a reader that never reaches END fails the
        // size check instead of looping.
        if (got == LineReader::END || got == LineReader::FAILED || out.size() > 20)
            break;
        // Every line, including one holding a NUL such as "a\0b", must be terminated just past its
        // length.
        EXPECT_EQ(line[length], '\0');
    }
    std::fclose(f);
    return out;
}

// With a limit of 8, a line of exactly 8 bytes is a LINE. "123456789\n" gives LONG_LINE with
// "12345678"; the ninth byte and the line feed are passed over, and the next read returns "x".
// Each 70000-byte line gives one LONG_LINE of 8 bytes.
TEST(LineReader, LinesWholeUpToTheLimit) {
    using R = LineReader::Result;
    const R L = LineReader::LINE, LONG = LineReader::LONG_LINE, E = LineReader::END;
    struct Case {
        const char* name;
        std::string text;
        std::vector<Read> reads;
    } cases[] = {
        {"lines and an empty one", "a\n\nbc\n", {{L, "a"}, {L, ""}, {L, "bc"}, {E, ""}}},
        {"last line without a line feed", "a\nbc", {{L, "a"}, {L, "bc"}, {E, ""}}},
        {"nothing", "", {{E, ""}}},
        {"a NUL inside a line", std::string("a\0b\n", 4), {{L, std::string("a\0b", 3)}, {E, ""}}},
        {"exactly the limit", "12345678\nx\n", {{L, "12345678"}, {L, "x"}, {E, ""}}},
        {"one past the limit: cut, the rest passed over",
         "123456789\nx\n",
         {{LONG, "12345678"}, {L, "x"}, {E, ""}}},
        {"a long last line", "x\n123456789abc", {{L, "x"}, {LONG, "12345678"}, {E, ""}}},
        {"lines across the reads",
         std::string(70000, 'a') + "\n" + std::string(70000, 'b'),
         {{LONG, std::string(8, 'a')}, {LONG, std::string(8, 'b')}, {E, ""}}},
    };
    for (const Case& c : cases) {
        std::vector<Read> got = readAll(c.text, 8);
        ASSERT_EQ(got.size(), c.reads.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].result, c.reads[i].result) << c.name << " read " << i;
            EXPECT_EQ(got[i].line, c.reads[i].line) << c.name << " read " << i;
        }
    }
    // With the real limit, lines of any ordinary length come whole across
    // the reader's chunks.
    std::string big = std::string(200000, 'q');
    // Four results: "x", the 200000-byte line whole, "y" and END.
    std::vector<Read> whole = readAll("x\n" + big + "\ny\n", LineReader::MAX_LINE);
    ASSERT_EQ(whole.size(), 4u);
    EXPECT_EQ(whole[1].line, big);
    EXPECT_EQ(whole[2].line, "y");
}

// 64 chunks of 65536 bytes make 4194304 bytes with no line feed. A writer thread feeds the pipe
// because a lone thread would block once the pipe is full.
TEST(LineReader, MemoryStaysBoundedWhateverTheLineLength) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // 4 MB without a line feed through a pipe, then a short line.
    std::thread writer([fd = fds[1]] {
        std::string chunk(65536, 'z');
        for (int i = 0; i < 64; ++i)
            if (write(fd, chunk.data(), chunk.size()) < 0)
                break;
        if (write(fd, "\nend\n", 5) < 0)
            std::perror("write");
        // Closing the write end is what lets the third next return END.
        close(fd);
    });
    LineReader reader(fds[0], 1000);
    char* line;
    std::size_t length;
    EXPECT_EQ(reader.next(line, length), LineReader::LONG_LINE);
    EXPECT_EQ(length, 1000u);
    EXPECT_EQ(reader.next(line, length), LineReader::LINE);
    EXPECT_EQ(std::string(line, length), "end");
    // The buffer must stay under 1000 + 3 * 65536 = 197608 bytes, far below the 4 MB line, so the
    // passed-over bytes cannot have been kept.
    EXPECT_LT(reader.capacity(), 1000u + 3 * 65536) << "the rest of a long line is not kept";
    EXPECT_EQ(reader.next(line, length), LineReader::END);
    writer.join();
    close(fds[0]);
}

// Exit 3 reads as 3, death by SIGTERM as 128 plus the signal number. The child's standard error
// lands only in the named file, so the test's captured stderr stays empty. read on /dev/null sees
// end of file, so "[]" is printed.
TEST(BackintChild, ItsErrorOutputGoesToItsFileAndItsStatusIsKept) {
    backinttest::Scratch s;
    std::string errors = s.dir + "/stderr";
    struct Case {
        const char* command;
        int status;
        const char* error;
    } cases[] = {
        {"echo out; echo err >&2; exit 3", 3, "err\n"},
        {"kill -TERM $$", 128 + SIGTERM, ""},
        {"read line; echo \"[$line]\" >&2", 0, "[]\n"}, // standard input is /dev/null
    };
    for (const Case& c : cases) {
        // The file is removed before each case because an existing one is refused, as the check
        // after the loop shows.
        unlink(errors.c_str());
        testing::internal::CaptureStderr();
        int status = runBackintCommand(c.command, errors);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.command;
        EXPECT_EQ(status, c.status) << c.command;
        EXPECT_EQ(backinttest::readWhole(errors), c.error) << c.command;
    }
    // The error file is made fresh: one that is there already is refused.
    EXPECT_EQ(runBackintCommand("true", errors), -1);
    EXPECT_EQ(exitStatusOf(-1), -1);
}

// Commands may run as another user than the program (the backup product's
// own): none of the program's open files may reach them.
TEST(BackintChild, NoDescriptorOfTheProgramReachesTheCommand) {
    backinttest::Scratch s;
    std::vector<int> open;
    std::string written;
    // Three kinds of descriptor the program holds open are noted by number: a restore log, a
    // temporary input file and the profile.
    WrittenFile log = createRestoreLog(s.dir + "/dorvan_1.log", written);
    ASSERT_TRUE(log.isOpen());
    open.push_back(fileno(log.get()));
    RnvTempDir temp;
    WrittenFile input = temp.openInput();
    ASSERT_TRUE(input.isOpen());
    open.push_back(fileno(input.get()));
    ReadFile profile = openForReading(s.profile);
    ASSERT_TRUE(profile);
    open.push_back(fileno(profile.get()));

    BackintChild child;
    // The shell lists its own descriptors on the pipe read through child.output(), and writes the
    // ls -l of descriptor 0 to the error file.
    ASSERT_TRUE(child.start("ls /proc/$$/fd; ls -l /proc/$$/fd/0 >&2", s.dir + "/e", true));
    std::vector<int> seen;
    LineReader reader(child.output());
    char* line;
    std::size_t length;
    // Each listed name is a descriptor number; reading stops at the first result that is not LINE.
    while (reader.next(line, length) == LineReader::LINE)
        seen.push_back(std::atoi(line));
    EXPECT_EQ(exitStatusOf(child.wait()), 0);
    for (int fd : {0, 1, 2})
        EXPECT_NE(std::find(seen.begin(), seen.end(), fd), seen.end()) << fd;
    for (int fd : open)
        EXPECT_EQ(std::find(seen.begin(), seen.end(), fd), seen.end()) << "descriptor " << fd;
    EXPECT_NE(backinttest::readWhole(s.dir + "/e").find("/dev/null"), std::string::npos)
        << "standard input is /dev/null";
}

TEST(BackintChild, AChildLeftRunningIsStoppedWithItsGroup) {
    backinttest::Scratch s;
    std::string pids = s.dir + "/pids";
    long shell = 0, grandchild = 0;
    {
        BackintChild child;
        // The shell puts sleep in the background, writes its own pid and the sleep's, then waits,
        // so it is still running when the block ends.
        ASSERT_TRUE(
            child.start("sleep 60 & echo $$ $! > '" + pids + "'; wait", s.dir + "/e", true));
        // Polls for up to 1000 × 5 ms = 5 s until the pid line is complete.
        for (int i = 0; i < 1000 && backinttest::readWhole(pids).find('\n') == std::string::npos;
             ++i)
            usleep(5000);
        std::sscanf(backinttest::readWhole(pids).c_str(), "%ld %ld", &shell, &grandchild);
        ASSERT_GT(grandchild, 0);
    }
    // Leaving the block destroys the BackintChild. Both the shell and the sleep it started must
    // then end within 2000.
    EXPECT_TRUE(backinttest::endsWithin(shell, 2000));
    EXPECT_TRUE(backinttest::endsWithin(grandchild, 2000)) << "its whole process group";
}

} // namespace
