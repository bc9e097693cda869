/*
 * Gives each run a private directory from mkdtemp and owns the files in it. The constructor builds
 * the directory and the input, output and error paths inside it. openInput or writeInput create
 * the input file exclusively. remove, which the destructor also runs, deletes every entry and the
 * directory, then empties the paths so ok() turns false. WrittenFile owns a FILE* and keeps the
 * errno of the first failed write, flush or close, so close() reports whether all the text reached
 * the file.
 */
#include "browser/rnv_tempdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "browser/settings.h"

namespace {

// Removes the directory and whatever the executable left in it (one level:
// the program never makes subdirectories there).
void removeDirectory(const std::string& dir) {
    // rmdir is tried even when the directory cannot be listed, and it only succeeds once the
    // directory is empty.
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* entry = readdir(d)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            std::string path = dir + "/" + entry->d_name;
            unlink(path.c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

} // namespace

ReadFile openForReading(const std::string& path) {
    // The "e" mode flag opens the file close-on-exec (a glibc extension), so a spawned executable
    // does not inherit it; a failed fopen gives an empty pointer.
    return ReadFile(std::fopen(path.c_str(), "re"), &std::fclose);
}

WrittenFile::~WrittenFile() {
    if (mFile)
        std::fclose(mFile);
}

void WrittenFile::failed() {
    // Only the first failure is kept. EIO is recorded when the failing call left errno at 0.
    if (mError == 0)
        mError = errno != 0 ? errno : EIO;
}

void WrittenFile::write(std::string_view text) {
    if (!mFile || text.empty())
        return;
    // errno is cleared first, so a short fwrite that sets no errno is recorded as EIO rather than
    // as a stale code.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), mFile) != text.size())
        failed();
}

void WrittenFile::flush() {
    errno = 0;
    if (mFile && std::fflush(mFile) != 0)
        failed();
}

bool WrittenFile::close() {
    if (!mFile)
        return false;
    // Writes through get() show only in the stream's error indicator.
    errno = 0;
    // Flushing here surfaces buffered write errors before fclose, and ferror also catches failed
    // writes made directly on get().
    if (std::fflush(mFile) != 0 || std::ferror(mFile))
        failed();
    if (std::fclose(mFile) != 0)
        failed();
    // Cleared even when fclose failed, so the destructor never closes the stream a second time.
    mFile = nullptr;
    return mError == 0;
}

RnvTempDir::RnvTempDir() {
    std::string pattern;
    if (!environmentValue("TMPDIR", pattern) || pattern.empty())
        pattern = "/tmp";
    // A trailing slash is dropped except on "/" itself, so "/var/tmp/" gives
    // "/var/tmp/dorvan.XXXXXX".
    if (pattern.size() > 1 && pattern.back() == '/')
        pattern.pop_back();
    pattern += "/dorvan.XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // On failure mDir stays empty, and every method guarded by ok() then does nothing.
    if (!mkdtemp(buffer.data()))
        return;
    mDir = buffer.data();
    mInput = mDir + "/input";
    mOutput = mDir + "/output";
    mError = mDir + "/stderr";
}

RnvTempDir::~RnvTempDir() {
    remove();
}

bool RnvTempDir::writeInput(std::string_view text) {
    WrittenFile input = openInput();
    input.write(text);
    return input.close();
}

WrittenFile RnvTempDir::openInput() {
    if (!ok())
        return WrittenFile();
    // O_EXCL with O_NOFOLLOW refuses an existing file or symlink at the path, so a second open
    // fails until removeInput has unlinked the file.
    int fd = open(mInput.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return WrittenFile();
    FILE* f = fdopen(fd, "w");
    // After fdopen fails, the descriptor is closed here and a null FILE* is wrapped, so isOpen()
    // is false.
    if (!f)
        close(fd);
    return WrittenFile(f);
}

void RnvTempDir::removeInput() {
    if (ok())
        unlink(mInput.c_str());
}

void RnvTempDir::remove() {
    if (!ok())
        return;
    removeDirectory(mDir);
    // Emptying the paths makes ok() false, so a later remove, such as the destructor's, does
    // nothing.
    mDir.clear();
    mInput.clear();
    mOutput.clear();
    mError.clear();
}
