// The program's catalog beside the real executable, reached through a link.
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "system-test-support.h"

using namespace systest;

namespace {

const std::string kProbe = std::string(DORVAN_BINARY_DIR) + "/bin/neb-system-catalog-probe";

// Runs the probe as argv0 with the given PATH and returns its output.
std::string runProbe(const std::string& argv0, const std::string& path,
                     const std::string& missing) {
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        ::setenv("PATH", path.c_str(), 1);
        ::setenv("LANG", "C", 1);
        const std::string target =
            argv0.find('/') == std::string::npos ? path + "/" + argv0 : argv0;
        char* const args[] = {const_cast<char*>(argv0.c_str()), const_cast<char*>(missing.c_str()),
                              nullptr};
        ::execv(target.c_str(), args);
        ::_exit(127);
    }
    ::close(fds[1]);
    int status = 0;
    return readToEndAndReap(fds[0], pid, status);
}

TEST(SystemCatalogTest, ProgramStartedThroughALinkUsesTheCatalogBesideTheRealExecutable) {
    TempDir dir;
    ASSERT_EQ(0, ::symlink(kProbe.c_str(), (dir / "probe-link").c_str()));
    const std::string realBin = realDir(std::string(DORVAN_BINARY_DIR) + "/bin");
    const std::string missing = dir / "missing/file";
    const std::string dirLine = "dir=" + realBin + "\n";
    const std::string messageLine = "message=RNV4014E: Cannot resolve or read " + missing +
                                    ": error " + std::to_string(ENOENT) + " (" +
                                    std::strerror(ENOENT) + ").\n";
    // Started by its full link path, and by name along PATH. (The repository
    // may add notices of its own; only these two lines matter.)
    for (const auto& run : {runProbe(dir / "probe-link", "/usr/bin:/bin", missing),
                            runProbe("probe-link", dir.path(), missing)}) {
        EXPECT_NE(std::string::npos, run.find(dirLine)) << run;
        EXPECT_NE(std::string::npos, run.find(messageLine)) << run;
    }
}

} // namespace
