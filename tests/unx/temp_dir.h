// Files for tests: a temporary directory removed with everything in it (also
// what a test left without permissions) when the test ends, whole-file writes
// and reads, and the ordinary user of permission cases.
#ifndef TESTS_UNX_TEMP_DIR_H
#define TESTS_UNX_TEMP_DIR_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testfiles {

class TempDir {
public:
    TempDir() {
        const char* base = getenv("TMPDIR");
        std::string name = std::string(base && *base ? base : "/tmp") + "/dorvan-test-XXXXXX";
        if (!mkdtemp(name.data()))
            std::abort();
        path_ = name;
        // Open to the unprivileged children of permission cases.
        chmod(path_.c_str(), 0755);
    }
    ~TempDir() {
        std::error_code ec;
        namespace fs = std::filesystem;
        for (auto it = fs::recursive_directory_iterator(
                 path_, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                chmod(it->path().c_str(), 0755);
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& content, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    chmod(path.c_str(), mode);
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The tests run as root; permission cases need an ordinary user.
inline void dropPrivileges() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        std::abort();
}

} // namespace testfiles

#endif
