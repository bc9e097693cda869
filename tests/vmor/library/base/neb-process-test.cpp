// Child processes on a pipe.
#include "neb-process.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "neb-defaulttrace.h"
#include "neb-illegalaccessexception.h"
#include "neb-illegalparameterexception.h"
#include "neb-illegalstateexception.h"
#include "neb-reporter.h"
#include "system-test-support.h"

using namespace systest;

namespace {

class ProcessTest : public ::testing::Test {
protected:
    // Every test starts with the test message support set up.
    void SetUp() override { initMessages(); }
};

// Every line the command writes, then its return code.
std::vector<std::string> readAll(NEB_Process& process) {
    // Reads until the process is closed. The read that closes it returns what was left after the
    // last line feed, or the empty text, so the last element is that tail.
    std::vector<std::string> lines;
    while (!process.isClosed())
        lines.push_back(str(process.getLine()));
    return lines;
}

// Each line comes back with its line feed and is never split: "%600s" gives 599 spaces, x and a
// line feed, and a 1 MB line comes back whole. In read mode the rc is the exit code, and 9 for a
// child killed by signal 9.
TEST_F(ProcessTest, LinesOfAnyLengthAndTheEndOfTheOutput) {
    const std::string long1m(1 << 20, 'm');
    struct {
        const char* what;
        std::string command;
        std::vector<std::string> lines; // the last one is what the end gives
        int rc;
    } cases[] = {
        {"two lines", "printf 'a\\nb\\n'", {"a\n", "b\n", ""}, 0},
        {"600 bytes", "printf '%600s\\n' x", {std::string(599, ' ') + "x\n", ""}, 0},
        {"510 bytes and a line feed",
         "printf '%510s\\n' y",
         {std::string(509, ' ') + "y\n", ""},
         0},
        {"no final line feed", "printf 'a\\ntail'", {"a\n", "tail"}, 0},
        {"no output", "exit 3", {""}, 3},
        {"one line of 1 MB",
         "head -c 1048576 /dev/zero | tr '\\0' m; echo",
         {long1m + "\n", ""},
         0},
        {"killed by signal 9", "echo before; kill -9 $$", {"before\n", ""}, 9},
    };
    for (const auto& c : cases) {
        NEB_Process process(NEB_CString(c.command.c_str()), NEB_Process::PROCESS_READ, false,
                            false);
        EXPECT_EQ(c.lines, readAll(process)) << c.what;
        EXPECT_EQ(c.rc, process.getRc()) << c.what;
        // After the end every call gives the empty text.
        EXPECT_EQ("", str(process.getLine())) << c.what;
        EXPECT_TRUE(process.isClosed());
    }
}

// In write mode putLine adds a line feed and passes embedded zero bytes on, so the 3-byte "t\0o"
// becomes 4 bytes. getRc waits for the child and gives the raw wait status: exit 3 shifted left by
// 8 is 768. It gives the same value again afterwards, and a write after the close throws.
TEST_F(ProcessTest, WritingLinesAndTheRawStatus) {
    TempDir dir;
    const std::string file = dir / "written";
    NEB_CString command(("cat > '" + file + "'; exit 3").c_str());
    NEB_Process process(command, NEB_Process::PROCESS_WRITE, false, false);
    process.putLine("one");
    process.putLine(NEB_CString("t\0o", 3));
    EXPECT_EQ(768, process.getRc()); // the wait status, not the exit code
    EXPECT_EQ(std::string("one\nt\0o\n", 8), readFile(file));
    EXPECT_TRUE(process.isClosed());
    EXPECT_EQ(768, process.getRc());
    EXPECT_THROW(process.putLine("late"), NEB_IllegalStateException);
}

TEST_F(ProcessTest, CallsThatTheModeOrStateDoesNotAllow) {
    try {
        // Mode 2 is rejected with an illegal-parameter exception that names the value given and
        // the expected PROCESS_READ.
        NEB_Process wrong("true", 2, false, false);
        ADD_FAILURE() << "no exception for mode 2";
    } catch (const NEB_IllegalParameterException& e) {
        EXPECT_EQ("2", str(e.getParameter()));
        EXPECT_EQ("PROCESS_READ", str(e.getExpected()));
    }

    NEB_Process reader("echo a; echo b", NEB_Process::PROCESS_READ, false, false);
    // A reader refuses getRc until its output has been read to the end, and it refuses putLine.
    EXPECT_THROW(reader.getRc(), NEB_IllegalStateException); // output not read to its end
    EXPECT_THROW(reader.putLine("x"), NEB_IllegalStateException);
    EXPECT_EQ("a\n", str(reader.getLine()));

    NEB_Process writer("cat >/dev/null", NEB_Process::PROCESS_WRITE, false, false);
    // A writer refuses getLine, but its return code can be asked for at once.
    EXPECT_THROW(writer.getLine(), NEB_IllegalStateException);
    EXPECT_EQ(0, writer.getRc());

    // Self-assignment is allowed; assigning another process throws.
    EXPECT_NO_THROW(reader = reader);
    EXPECT_THROW(reader = writer, NEB_IllegalAccessException);
}

TEST_F(ProcessTest, AChildThatHasGoneIsAnExceptionNotASignal) {
    // `true` reads nothing and ends: a line larger than the pipe can hold
    // can only end with the reader gone.
    NEB_Process process("true", NEB_Process::PROCESS_WRITE, false, false);
    // 1 << 20 = 1048576 bytes of 'z'.
    const NEB_CString big(std::string(1 << 20, 'z').c_str());
    try {
        process.putLine(big);
        ADD_FAILURE() << "no exception";
    } catch (const NEB_Process::Exception& e) {
        const std::string message = messageOf(e);
        EXPECT_EQ(0u, message.find("RNV7535W: ")) << message;
        EXPECT_NE(std::string::npos, message.find("(" + std::string(std::strerror(EPIPE)) + ")"))
            << message;
        EXPECT_NE(std::string::npos, message.find("The command was: true\n")) << message;
        EXPECT_EQ(1, e.getCode());
        std::unique_ptr<NEB_Exception> copy(e.clone());
        EXPECT_THROW(copy->raise(), NEB_Process::Exception);
    }
    EXPECT_EQ(0, process.getRc());
}

// Keeps each info report followed by '|' and drops every other kind of report.
class RecordingReporter : public NEB_ReporterInterface {
public:
    explicit RecordingReporter(std::string& infos) : mInfos(infos) {}
    void report(const NEB_MsgString&) override {}
    void reportInfo(const NEB_MsgString& msg) override { mInfos += str(msg) + "|"; }
    void reportError(const NEB_MsgString&) override {}
    void endReport() override {}

private:
    std::string& mInfos;
};

TEST_F(ProcessTest, TheCommandIsReportedOnlyWhenAsked) {
    // Runs in a child process, so the reporter and trace set here cannot affect other tests; the
    // empty text means every check passed.
    EXPECT_EQ("", inChild([] {
                  Report r;
                  std::string infos;
                  std::unique_ptr<NEB_ReporterInterface> reporter(new RecordingReporter(infos));
                  NEB_Reporter::setReporter(reporter);
                  std::ostringstream trace;
                  NEB_DefaultTrace::setStream(&trace, false);
                  NEB_DefaultTrace::setFlags(NEB_DefaultTrace::APPLICATION_MIN);
                  {
                      // The two flags decide reporting and tracing: quiet is only traced, logged
                      // is reported, and secret is both reported and traced with the value after
                      // "token=" shown as "***". The command itself still receives that value, as
                      // its output shows.
                      NEB_Process quiet("echo quiet", NEB_Process::PROCESS_READ, false, true);
                      NEB_Process logged("echo logged", NEB_Process::PROCESS_READ, true, false);
                      // Secrets are shown masked; the command gets them.
                      NEB_Process secret("echo token=t0k3n", NEB_Process::PROCESS_READ, true, true);
                      CHILD_EXPECT(r, readAll(secret)[0] == "token=t0k3n\n");
                  }
                  // The trace is stopped before its string is read.
                  NEB_DefaultTrace::stop();
                  CHILD_EXPECT(r, infos == "RNV7536I: Running the command: echo logged|"
                                           "RNV7536I: Running the command: echo token=***|")
                      << infos;
                  CHILD_EXPECT(r, trace.str().find("cmd='echo quiet'") != std::string::npos)
                      << trace.str();
                  CHILD_EXPECT(r, trace.str().find("cmd='echo token=***'") != std::string::npos)
                      << trace.str();
                  CHILD_EXPECT(r, trace.str().find("t0k3n") == std::string::npos) << trace.str();
                  return r.result();
              }));
}

// With no free descriptors the pipe cannot be made, so construction throws a process exception
// that names errno EMFILE and shows the command with the password value masked.
TEST_F(ProcessTest, NoPipeIsAnExceptionOfThePipe) {
    EXPECT_EQ("", inChild([] {
                  Report r;
                  try {
                      withoutDescriptors([] {
                          NEB_Process process("true password=t0k3n", NEB_Process::PROCESS_READ,
                                              false, false);
                      });
                      r.fail("no exception", __LINE__);
                  } catch (const NEB_Process::Exception& e) {
                      const std::string message = messageOf(e);
                      CHILD_EXPECT(r, message.find("error " + std::to_string(EMFILE)) !=
                                          std::string::npos)
                          << message;
                      CHILD_EXPECT(r, message.find("The command was: true password=***\n") !=
                                          std::string::npos)
                          << message;
                  }
                  return r.result();
              }));
}

} // namespace
