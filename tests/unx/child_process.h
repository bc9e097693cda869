// Runs a piece of a test in a forked child: locale, environment, catalogs and
// signal handlers are process-wide, so every case that changes them gets a
// process of its own. The child's standard output is captured; GoogleTest
// expectations that fail inside the child print there and make it exit 1.
#ifndef TESTS_UNX_CHILD_PROCESS_H
#define TESTS_UNX_CHILD_PROCESS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct ChildResult {
    int exitCode = -1; // -1 when the child did not exit normally
    std::string out;
};

inline ChildResult runInChild(const std::function<void()>& body) {
    char path[] = "/tmp/dorvan-child-XXXXXX";
    int fd = mkstemp(path);
    ChildResult result;
    if (fd < 0)
        return result;
    // Only the descriptor is needed: the name goes at once, so nothing is left
    // in /tmp even when this process is killed while the child runs.
    unlink(path);
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, 1);
        body();
        fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    if (pid > 0 && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (pid > 0 && WIFSIGNALED(status))
        result.out += "[child ended by signal " + std::to_string(WTERMSIG(status)) + "]\n";
    char buf[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(fd, buf, sizeof buf, at)) > 0; at += n)
        result.out.append(buf, static_cast<size_t>(n));
    close(fd);
    return result;
}

// Runs body in a child and fails the test with the child's output when an
// expectation inside it failed.
#define EXPECT_IN_CHILD(...)                                                                       \
    do {                                                                                           \
        ChildResult r_ = runInChild(__VA_ARGS__);                                                  \
        EXPECT_EQ(r_.exitCode, 0) << "child output:\n" << r_.out;                                  \
    } while (0)

#endif
