// Helpers of the system-services tests: children for process-wide state,
// temporary directories, message texts.
#ifndef SYSTEM_TEST_SUPPORT_H
#define SYSTEM_TEST_SUPPORT_H

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fake-repository.h"
#include "neb-cstring.h"
#include "neb-exception.h"
#include "neb-nlswrapper.h"
#include "neb-wstring.h"
#include "tests/unx/temp_dir.h"

namespace systest {

inline std::string str(const NEB_CString& s) {
    return std::string(s.data(), s.length());
}

inline std::string str(const NEB_WString& s) {
    return str(s.toCString());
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
