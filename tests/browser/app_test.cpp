// The command line and the profile scan. The command-line forms run the real
// program in a child process: they print, exit, and must never start the
// terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "browser/app.h"
#include "browser/settings.h"

namespace {

// The program finds its catalog beside its own path, so argument 0 is the path.
const char* const programPath = DORVAN_BINARY_DIR "/bin/dorvan";

struct RunResult {
    int exitCode;
    std::string out;
};

// Runs the program with the arguments (argv[0] included) and no terminal;
// standard input is /dev/null. A program that does not end within 20 seconds
// is killed by its alarm, which survives the exec.
RunResult runProgram(const std::vector<std::string>& args, const char* backint = nullptr,
                     const char* program = programPath) {
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        if (backint) {
            setenv("DORVAN_BACKINT", backint, 1);
            setenv("TERM", "xterm", 1);
        }
        alarm(20);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(CommandLine, FormsAndExitCodes) {
    const std::string dorvan = programPath;
    const std::string usageLine =
        "usage: " + dorvan + " -p <ParFileName> [-o <LogFileDirectory>] \n\n";
    struct {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string output; // expected tail of the output
    } cases[] = {
        {"no arguments", {dorvan}, 0, usageLine},
        {"one argument", {dorvan, "-p"}, 0, usageLine},
        {"four arguments", {dorvan, "-p", "prof", "-o"}, 2, usageLine},
        {"-o before -p", {dorvan, "-o", "/tmp", "-p", "prof"}, 2, usageLine},
        {"third argument not -o", {dorvan, "-p", "prof", "-x", "/tmp"}, 2, usageLine},
        {"six arguments", {dorvan, "-p", "prof", "-o", "/tmp", "x"}, 2, usageLine},
        {"-o directory missing",
         {dorvan, "-p", "prof", "-o", "/nonexistent/dir"},
         2,
         "/nonexistent/dir: Directory does not exist\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult result = runProgram(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        ASSERT_GE(result.out.size(), c.output.size()) << result.out;
        if (c.exitCode == 0 || c.output == usageLine) {
            EXPECT_EQ(result.out.substr(result.out.size() - c.output.size()), c.output)
                << result.out;
            // Title line, an empty line, the usage.
            EXPECT_NE(result.out.find("dorvan V"), std::string::npos);
            EXPECT_NE(result.out.find("\n\nusage: "), std::string::npos);
        } else {
            EXPECT_EQ(result.out.find(c.output), 0u) << result.out;
            EXPECT_NE(result.out.find(usageLine), std::string::npos);
        }
        // The terminal was never started: no escape sequence was written.
        EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
    }
}

#ifdef BACKINT_SIM
// With the terminal's input at its end the program must end (exit 2) instead
// of waiting on it for ever, and leave the terminal restored.
TEST(Terminal, EndOfInputEndsTheProgram) {
    char dir[] = "/tmp/dorvan-eof-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string make = std::string(BACKINT_SAMPLE_MAKER) + " " + dir + " >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    RunResult result =
        runProgram({programPath, "-p", std::string(dir) + "/backint.prof"}, BACKINT_SIM);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.out.find("QASBKP0C03151200"), std::string::npos); // it did start
    std::system((std::string("rm -rf ") + dir).c_str());
}
#endif

// The catalog is looked for beside the program's real path; a copy of the
// program elsewhere has none and says so before it looks at the command line.
TEST(CommandLine, MissingCatalogEndsWithItsMessage) {
    char dir[] = "/tmp/dorvan-nocat-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string copy = std::string(dir) + "/dorvan";
    ASSERT_EQ(std::system(("cp " + std::string(programPath) + " " + copy).c_str()), 0);
    RunResult result = runProgram({copy}, nullptr, copy.c_str());
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.out.find("EN_US/qbxzev.cat"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("usage:"), std::string::npos) << result.out;
    std::system((std::string("rm -rf ") + dir).c_str());
}

TEST(CommandLine, ProfileArgument) {
    struct {
        std::vector<std::string> args;
        const char* profile;
    } cases[] = {
        {{"dorvan", "-p", "prof"}, "prof"},
        {{"dorvan", "-x", "-p"}, nullptr}, // "-p" last: no profile
        {{"dorvan", "a", "b"}, nullptr},
        {{"dorvan", "-p", "first", "-p", "second"}, "first"},
        {{"dorvan", "-P", "prof"}, nullptr}, // compared exactly
    };
    for (const auto& c : cases) {
        std::vector<char*> argv;
        for (const auto& a : c.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const char* found = findProfileArgument(static_cast<int>(c.args.size()), argv.data());
        if (c.profile == nullptr)
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_STREQ(found, c.profile);
    }
}

TEST(Profile, ApplicationTypeScan) {
    struct {
        const char* name;
        std::string content;
        int type;
    } cases[] = {
        {"keyword and value in lower case with blanks", "  \tapplication_type   \t oracle\n",
         APPTYPE_ORACLE},
        {"prefixes count", "APPLICATION_TYPEORACLEDB\n", APPTYPE_ORACLE},
        {"a longer keyword then a word", "APPLICATION_TYPEX ORACLE\n", APPTYPE_OTHER},
        {"a later line still counts", "APPLICATION_TYPE SAP\nAPPLICATION_TYPE ORACLE\n",
         APPTYPE_ORACLE},
        {"other value", "APPLICATION_TYPE HANA\n", APPTYPE_OTHER},
        {"no such line", "SERVER backup1\n", APPTYPE_OTHER},
        {"empty profile", "", APPTYPE_OTHER},
        {"a very long line", std::string(5000, 'x') + "\nAPPLICATION_TYPE ORACLE", APPTYPE_ORACLE},
    };
    char path[] = "/tmp/dorvan-profile-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::trunc) << c.content;
        setProfilePath(path);
        EXPECT_EQ(readApplicationType(), c.type) << c.name;
    }
    unlink(path);
}

} // namespace
