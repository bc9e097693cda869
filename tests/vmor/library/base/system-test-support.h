// Helpers of the system-services tests: children for process-wide state,
// temporary directories, message texts.
#ifndef SYSTEM_TEST_SUPPORT_H
#define SYSTEM_TEST_SUPPORT_H

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "fake-repository.h"
#include "neb-collection.h"
#include "neb-cstring.h"
#include "neb-exception.h"
#include "neb-nlswrapper.h"
#include "neb-process.h"
#include "neb-wstring.h"
#include "tests/unx/temp_dir.h"

namespace systest {

inline std::string str(const NEB_CString& s) {
    return std::string(s.data(), s.length());
}

inline std::string str(const NEB_WString& s) {
    return str(s.toCString());
}

// The elements of a collection in its order.
inline std::vector<std::string> items(const NEB_Collection<NEB_CString>& list) {
    std::vector<std::string> out;
    NEB_UnsafeCollectionIterator<NEB_CString> it(list, true);
    while (it.next())
        out.push_back(str(it.valueRef()));
    return out;
}

inline std::string messageOf(const NEB_Exception& e) {
    return str(e.getMessage());
}

// The stand-in repository answers with the texts of the project's catalog
// sources; the directory is not looked at.
inline void initMessages() {
    static const bool loaded = [] {
        fake_repository::loadCatalogSources();
        return true;
    }();
    (void)loaded;
    NEB_NlsWrapper_init("qbxzev.cat", "/nonexistent", false, nullptr);
}

// Reads what a child writes into fd until it closes its end, closes fd and
// waits for the child; status receives its wait status.
inline std::string readToEndAndReap(int fd, pid_t pid, int& status) {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return out;
}

// Runs fn in a child and returns what it reports: "" for success, otherwise a
// description of the failure. Changes of the environment, the working
// directory or the user stay in the child.
inline std::string inChild(const std::function<std::string()>& fn) {
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    pid_t pid = ::fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        std::string result;
        try {
            result = fn();
        } catch (const NEB_Exception& e) {
            result = "unexpected exception: " + messageOf(e);
        } catch (const std::exception& e) {
            result = std::string("unexpected exception: ") + e.what();
        } catch (...) {
            result = "unexpected exception";
        }
        size_t off = 0;
        while (off < result.size()) {
            ssize_t n = ::write(fds[1], result.data() + off, result.size() - off);
            if (n <= 0)
                break;
            off += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    int status = 0;
    std::string out = readToEndAndReap(fds[0], pid, status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out += " [child ended abnormally]";
    return out;
}

// Runs fn in a process that may hold no file descriptor beyond those open
// already, so that no pipe can be made; the limit comes back on every way
// out. The undefined-behaviour sanitizer opens a pipe of its own the first
// time it checks the type of an object, so the classes involved are used
// once before.
inline void withoutDescriptors(const std::function<void()>& fn) {
    {
        NEB_Process process("true", NEB_Process::PROCESS_READ, false, false);
        while (!process.isClosed())
            process.getLine();
        process.getRc();
        const NEB_Process::Exception e(NEB_CString("true"),
                                       NEB_ErrnoException("warm-up", 0, EMFILE, 0));
        messageOf(e);
    }
    struct rlimit saved;
    if (::getrlimit(RLIMIT_NOFILE, &saved) != 0)
        std::abort();
    struct rlimit few = saved;
    few.rlim_cur = 3; // standard input, output and error
    if (::setrlimit(RLIMIT_NOFILE, &few) != 0)
        std::abort();
    try {
        fn();
    } catch (...) {
        ::setrlimit(RLIMIT_NOFILE, &saved);
        throw;
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

// A child's answer that the system does not allow the case here: the test is
// skipped with the reason, never passed.
inline std::string skipped(const std::string& why) {
    return "SKIP: " + why;
}

// Runs fn in a child that has its own namespaces of the kinds in flags
// (CLONE_NEWNS, CLONE_NEWUTS, ...); a new mount namespace is made private
// first, so nothing mounted in it reaches the system. Where namespaces are
// not permitted the answer is skipped(...).
inline std::string inNamespaces(int flags, const std::function<std::string()>& fn) {
    return inChild([&]() -> std::string {
        if (::unshare(flags) != 0)
            return skipped(std::string("no namespaces here: ") + std::strerror(errno));
        if ((flags & CLONE_NEWNS) != 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("cannot make the mount namespace private: ") + std::strerror(errno);
        return fn();
    });
}

// A child's answer inside a test: "" passes, skipped(...) skips, anything
// else fails with the text.
#define EXPECT_CHILD_PASSES(answer)                                                                \
    do {                                                                                           \
        const std::string childAnswer = (answer);                                                  \
        if (childAnswer.compare(0, 6, "SKIP: ") == 0)                                              \
            GTEST_SKIP() << childAnswer.substr(6);                                                 \
        EXPECT_EQ("", childAnswer);                                                                \
    } while (0)

// Collects mismatches inside a child: CHILD_EXPECT(cond) << "details".
class Report {
public:
    std::ostringstream& fail(const char* what, int line) {
        text << "line " << line << ": " << what << ": ";
        return text;
    }
    std::string result() const { return text.str(); }

private:
    std::ostringstream text;
};

#define CHILD_EXPECT(report, cond)                                                                 \
    if (cond) {                                                                                    \
    } else                                                                                         \
        (report).fail(#cond, __LINE__)

inline bool isRoot() {
    return ::geteuid() == 0;
}

using testfiles::dropPrivileges;
using testfiles::readFile;
using testfiles::TempDir;
using testfiles::writeFile;

inline std::string realDir(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    std::string out = r != nullptr ? r : "";
    std::free(r);
    return out;
}

} // namespace systest

#endif
