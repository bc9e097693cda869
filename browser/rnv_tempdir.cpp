#include "browser/rnv_tempdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "browser/rnv_int.h"

namespace {

std::vector<std::string>& liveDirs() {
    static std::vector<std::string> dirs;
    return dirs;
}

void cleanupAtExit() {
    backintCleanup();
}

// Removes the directory and whatever the executable left in it (one level:
// the program never makes subdirectories there).
void removeDirectory(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* entry = readdir(d)) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
                continue;
            std::string path = dir + "/" + entry->d_name;
            unlink(path.c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

} // namespace

RnvTempDir::RnvTempDir() {
    static bool hooked = false;
    if (!hooked) {
        liveDirs(); // built before the hook, so it outlives it
        atexit(cleanupAtExit);
        hooked = true;
    }
    std::string pattern;
    if (!environmentValue("TMPDIR", pattern) || pattern.empty())
        pattern = "/tmp";
    if (pattern.size() > 1 && pattern.back() == '/')
        pattern.pop_back();
    pattern += "/dorvan.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        return;
    dir_ = buffer.data();
    input_ = dir_ + "/input";
    output_ = dir_ + "/output";
    liveDirs().push_back(dir_);
}

RnvTempDir::~RnvTempDir() {
    remove();
}

bool RnvTempDir::writeInput(std::string_view text) {
    FILE* f = openInput();
    if (!f)
        return false;
    bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
    if (fclose(f) != 0)
        written = false;
    return written;
}

FILE* RnvTempDir::openInput() {
    if (!ok())
        return nullptr;
    int fd = open(input_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, "w");
    if (!f)
        close(fd);
    return f;
}

void RnvTempDir::removeInput() {
    if (ok())
        unlink(input_.c_str());
}

void RnvTempDir::removeOutput() {
    if (ok())
        unlink(output_.c_str());
}

void RnvTempDir::remove() {
    if (!ok())
        return;
    removeDirectory(dir_);
    auto& dirs = liveDirs();
    dirs.erase(std::remove(dirs.begin(), dirs.end(), dir_), dirs.end());
    dir_.clear();
    input_.clear();
    output_.clear();
}

void RnvTempDir::removeAll() {
    auto& dirs = liveDirs();
    for (const std::string& dir : dirs)
        removeDirectory(dir);
    dirs.clear();
}
