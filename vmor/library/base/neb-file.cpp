#include "neb-file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "neb-cmdlineexception.h"
#include "neb-errnoexception.h"
#include "neb-exception.h"
#include "neb-exithook.h"
#include "neb-fileioexception.h"
#include "neb-illegalaccessexception.h"
#include "neb-illegalstateexception.h"
#include "neb-listbase.h"
#include "neb-mapiterator.h"
#include "neb-nlswrapper.h"
#include "neb-nullpointerexception.h"
#include "neb-process.h"
#include "neb-stacktracemark.h"
#include "neb-string.h"
#include "neb-system.h"
#include "unx/psfiletree.h"
#include "unx/psio.h"

#define NEB_SYS_TRACE_UNIT "neb-file"
#include "neb-systemtrace.h"

static NEB_ExitHook nebExitHook;

namespace {

const char* const kUnit = "neb-file";

[[noreturn]] void throwFileIO(const NEB_CString& fileText, int errorNumber, int operation) {
    throw NEB_FileIOException(fileText, errorNumber, operation, 0);
}

NEB_CString joined(const NEB_CString& first, const NEB_CString& second) {
    NEB_CString text(first);
    text += ", ";
    text += second;
    return text;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// "/." behind the text makes stat look through a final symbolic link and
// insist on a directory.
bool namesDirectory(const std::string& text) {
    std::string probe = text + "/.";
    struct stat st;
    return ::stat(probe.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// --- File objects -----------------------------------------------------------

NEB_File::NEB_File() : stream(nullptr), syncOnClose(false) {}

NEB_File::NEB_File(const NEB_CString& path_, const NEB_CString& mode_, bool syncOnClose_)
    : stream(nullptr), syncOnClose(syncOnClose_) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "NEB_File::NEB_File(" << path_.data() << ")");
    path = getAbsolutePath(path_);
    mode = mode_;
    // Closed in child programs: commands run as another user (su) must not
    // inherit the files this process holds.
    stream = psFopen(path.data(), mode.data());
    if (stream == nullptr)
        throwFileIO(path, errno, NEB_FileIOException::OPEN);
}

NEB_File::~NEB_File() {
    if (stream == nullptr)
        return;
    NEB_sysTraceAndDrop(kUnit, __LINE__, "\n ignored.", [this] { close(); });
    // close() never leaves a stream behind; this only guards against an
    // exception thrown before it got that far.
    if (stream != nullptr) {
        ::fclose(stream);
        stream = nullptr;
    }
}

NEB_CString NEB_File::getPath() const {
    return path;
}

NEB_CString NEB_File::getMode() const {
    return mode;
}

FILE* NEB_File::open(const NEB_CString& path_, const NEB_CString& mode_, bool exclusive) {
    if (stream != nullptr) {
        FILE* old = stream;
        stream = nullptr;
        if (::fclose(old) != 0)
            throwFileIO(path, errno, NEB_FileIOException::WRITE);
    }
    path = getAbsolutePath(path_);
    mode = mode_;
    if (!exclusive) {
        stream = psFopen(path.data(), mode.data());
        if (stream == nullptr)
            throwFileIO(path, errno, NEB_FileIOException::OPEN);
        return stream;
    }
    int fd = ::open(path.data(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throwFileIO(path, errno, NEB_FileIOException::OPEN);
    stream = ::fdopen(fd, mode.data());
    if (stream == nullptr) {
        // The descriptor would otherwise be lost with the failed stream.
        int err = errno;
        ::close(fd);
        throwFileIO(path, err, NEB_FileIOException::OPEN);
    }
    return stream;
}

bool NEB_File::isOpen() const {
    return stream != nullptr;
}

#define NEB_FILE_REQUIRE_STREAM()                                                                  \
    do {                                                                                           \
        if (stream == nullptr)                                                                     \
            throw NEB_NullPointerException(NEB_CString(kUnit), __LINE__, 0);                       \
    } while (0)

bool NEB_File::eof() {
    NEB_FILE_REQUIRE_STREAM();
    return ::feof(stream) != 0;
}

size_t NEB_File::read(void* buffer, size_t length) {
    NEB_FILE_REQUIRE_STREAM();
    return ::fread(buffer, 1, length, stream);
}

size_t NEB_File::write(const NEB_CString& text) {
    NEB_FILE_REQUIRE_STREAM();
    return write(static_cast<const void*>(text.data()), text.length());
}

size_t NEB_File::readLine(char* buffer, int size) {
    NEB_FILE_REQUIRE_STREAM();
    // Nothing read leaves the buffer untouched by fgets: report an empty
    // text instead of measuring whatever the buffer held before.
    if (::fgets(buffer, size, stream) == nullptr) {
        if (size > 0)
            buffer[0] = '\0';
        return 0;
    }
    return std::strlen(buffer);
}

NEB_CString NEB_File::readLine() {
    NEB_FILE_REQUIRE_STREAM();
    NEB_CString line;
    char chunk[1024];
    while (!::feof(stream)) {
        if (::fgets(chunk, sizeof chunk, stream) == nullptr)
            break;
        size_t n = std::strlen(chunk);
        line.append(chunk, n);
        // A full chunk without its newline means the line goes on.
        if (n != sizeof chunk - 1 || chunk[n - 1] == '\n')
            break;
    }
    return line;
}

int NEB_File::write(const char* text) {
    NEB_FILE_REQUIRE_STREAM();
    int rc = ::fputs(text, stream);
    if (rc == EOF)
        throwFileIO(path, errno, NEB_FileIOException::WRITE);
    return rc;
}

bool NEB_File::seekToEnd() {
    NEB_FILE_REQUIRE_STREAM();
    if (::fseeko64(stream, 0, SEEK_END) != 0)
        throwFileIO(path, errno, NEB_FileIOException::STATUS);
    return true;
}

bool NEB_File::seekToBegin() {
    NEB_FILE_REQUIRE_STREAM();
    if (::fseeko64(stream, 0, SEEK_SET) != 0)
        throwFileIO(path, errno, NEB_FileIOException::STATUS);
    return true;
}

void NEB_File::close() {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "NEB_File::close() " << path.data());
    if (stream == nullptr)
        return;
    FILE* old = stream;
    stream = nullptr;
    int syncError = 0;
    if (syncOnClose) {
        // Buffered data must reach the system before fsync can force it to
        // disk; the stream is closed whatever fsync says.
        if (::fflush(old) != 0 || ::fsync(::fileno(old)) != 0)
            syncError = errno;
    }
    int closeError = ::fclose(old) != 0 ? errno : 0;
    if (syncError != 0)
        throwFileIO(path, syncError, NEB_FileIOException::WRITE);
    if (closeError != 0)
        throwFileIO(path, closeError, NEB_FileIOException::WRITE);
}

size_t NEB_File::write(const void* data, size_t length) {
    NEB_FILE_REQUIRE_STREAM();
    if (length == 0)
        return 0;
    size_t n = ::fwrite(data, 1, length, stream);
    if (n < length)
        throwFileIO(path, errno, NEB_FileIOException::WRITE);
    return length;
}

// --- File-system operations -------------------------------------------------

bool NEB_File::exists(const NEB_CString& path, unsigned int selector) {
    struct stat st;
    if (::stat(path.data(), &st) == 0)
        return S_ISDIR(st.st_mode) ? (selector & 2u) != 0 : (selector & 1u) != 0;
    int err = errno;
    if (err == ENOENT || err == EBADF || err == ENOTDIR || err == ENAMETOOLONG)
        return false;
    throwFileIO(path, err, NEB_FileIOException::OPEN);
}

NEB_CString NEB_File::getRealPath(const NEB_CString& path, bool keepLastComponent) {
    if (!keepLastComponent) {
        char* real = ::realpath(path.data(), nullptr);
        if (real == nullptr)
            throwFileIO(path, errno, NEB_FileIOException::READDIR);
        NEB_CString result(real);
        std::free(real);
        return result;
    }
    // A name without a slash (trailing ones aside, as in "dir/") lies in the
    // working directory: its dirname would be the name itself.
    std::string text(path.data(), path.length());
    const size_t end = text.find_last_not_of('/');
    const bool inWorkingDirectory = end != std::string::npos && text.find('/') > end;
    NEB_CString directory = inWorkingDirectory ? NEB_CString(".") : NEB_System::dirname(path);
    char* real = ::realpath(directory.data(), nullptr);
    if (real == nullptr)
        throwFileIO(path, errno, NEB_FileIOException::READDIR);
    NEB_CString resolved(real);
    std::free(real);
    return NEB_System::getAbsolutePath(NEB_System::basename(path, NEB_CString()), resolved);
}

void NEB_File::remove(const NEB_CString& path) {
    if (::remove(path.data()) != 0)
        throwFileIO(path, errno, NEB_FileIOException::WRITE);
}

bool NEB_File::createSymlink(const NEB_CString& target, const NEB_CString& linkPath) {
    std::string link(linkPath.data(), linkPath.length());
    size_t first = 0;
    while (first < link.size() && isBlank(link[first]))
        ++first;
    size_t last = link.size();
    while (last > first && isBlank(link[last - 1]))
        --last;
    link = link.substr(first, last - first);
    if (!link.empty() && link.back() == '/')
        link.pop_back();
    if (::symlink(target.data(), link.c_str()) != 0)
        throwFileIO(joined(target, linkPath), errno, NEB_FileIOException::WRITE);
    return true;
}

bool NEB_File::rename(const NEB_CString& from, const NEB_CString& to) {
    if (::rename(from.data(), to.data()) != 0)
        throwFileIO(joined(from, to), errno, NEB_FileIOException::RENAME);
    return true;
}

struct stat& NEB_File::getStat(struct stat& buffer, const NEB_CString& path) {
    if (::stat(path.data(), &buffer) != 0)
        throwFileIO(path, errno, NEB_FileIOException::STATUS);
    return buffer;
}

mode_t NEB_File::getFileMode(const NEB_CString& path) {
    struct stat st;
    return getStat(st, path).st_mode;
}

off_t NEB_File::getSize(const NEB_CString& path) {
    struct stat st;
    return getStat(st, path).st_size;
}

uid_t NEB_File::getUserId(const NEB_CString& path) {
    struct stat st;
    return getStat(st, path).st_uid;
}

gid_t NEB_File::getGroupId(const NEB_CString& path) {
    struct stat st;
    return getStat(st, path).st_gid;
}

NEB_Time NEB_File::getModificationTime(const NEB_CString& path) {
    struct stat st;
    return NEB_Time(getStat(st, path).st_mtime);
}

NEB_Time NEB_File::getAccessTime(const NEB_CString& path) {
    struct stat st;
    return NEB_Time(getStat(st, path).st_atime);
}

NEB_Time NEB_File::getChangeTime(const NEB_CString& path) {
    struct stat st;
    return NEB_Time(getStat(st, path).st_ctime);
}

NEB_CString NEB_File::getAbsolutePath(const NEB_CString& path) {
    return NEB_System::getAbsolutePath(NEB_WString(path)).toCString();
}

NEB_CString NEB_File::getBaseName(const NEB_CString& path) {
    return NEB_System::basename(NEB_WString(path), NEB_WString()).toCString();
}

bool NEB_File::isAbsolutePath(const NEB_WString& path) {
    return path.length() > 0 && path[0] == L'/';
}

NEB_CString NEB_File::normalizePath(const NEB_CString& path) {
    const std::string original(path.data(), path.length());
    std::string r = original;
    const bool inputHasTwoSlashes = original.size() >= 2 && original[0] == '/' &&
                                    original[1] == '/' &&
                                    (original.size() == 2 || original[2] != '/');
    size_t i = 0;
    for (;;) {
        if (i >= r.size())
            break;
        size_t s = r.find('/', i);
        if (s == std::string::npos)
            break;
        size_t j = s + 1;
        while (j < r.size() && r[j] == '/')
            ++j;

        if (j > s + 1 && !(s == 0 && j == 2)) {
            r.erase(s + 1, j - s - 1);
            i = s + 1;
            if (s > 0 && !namesDirectory(r.substr(0, s)))
                return NEB_CString();
        } else {
            i = j;
        }

        if (s > 0 && i >= r.size()) {
            r.erase(s);
            break;
        }
        if (i >= r.size())
            break;

        if (r[i] == '.') {
            if (i + 1 == r.size()) {
                r.erase(i - 1);
                break;
            }
            if (r[i + 1] == '/') {
                r.erase(i, 1);
                i = s;
                continue;
            }
            if (r[i + 1] == '.' && (i + 2 == r.size() || r[i + 2] == '/')) {
                if (!namesDirectory(r.substr(0, i)))
                    return NEB_CString();
                size_t previous = i >= 2 ? r.rfind('/', i - 2) : std::string::npos;
                // A ".." cancels only a real component: after a ".." or a
                // leading "." it stays, like any other component.
                size_t from = previous == std::string::npos ? 0 : previous + 1;
                const std::string before = r.substr(from, i - 1 - from);
                if (before != ".." && before != ".") {
                    if (previous == std::string::npos) {
                        // A relative path that climbs back to its start keeps
                        // what follows relative: "x/../y" is "y", never "/y".
                        size_t cut = i + 2;
                        while (r[0] != '/' && cut < r.size() && r[cut] == '/')
                            ++cut;
                        r.erase(0, cut);
                        i = 0;
                    } else {
                        r.erase(previous + 1, i + 2 - (previous + 1));
                        i = previous;
                    }
                    continue;
                }
            }
        }
        // Any other component. A leading "//" that the input did not have
        // (left behind by removing "..") loses one slash.
        const bool twoSlashes =
            r.size() >= 2 && r[0] == '/' && r[1] == '/' && (r.size() == 2 || r[2] != '/');
        if (twoSlashes && !inputHasTwoSlashes) {
            r.erase(0, 1);
            if (i > 0)
                --i;
        }
        // Step over this component to the next separator.
        size_t next = r.find('/', i);
        if (next == std::string::npos)
            break;
        i = next;
    }
    return NEB_CString(r.data(), r.size());
}

NEB_CString NEB_File::readLink(const NEB_CString& path) {
    char buffer[4097];
    std::memset(buffer, 0, sizeof buffer);
    NEB_CString result;
    if (::readlink(path.data(), buffer, 4096) >= 0)
        result = NEB_CString(buffer);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "result.data()"
                                                         << "=" << result.data());
    return result;
}

void NEB_File::chmod(unsigned int mode, const NEB_CString& path) {
    if (::chmod(path.data(), static_cast<mode_t>(mode)) != 0)
        throw NEB_ErrnoException(kUnit, __LINE__, errno, 0);
}

bool NEB_File::chown(const NEB_CString& path, int uid, int gid) {
    if (::chown(path.data(), static_cast<uid_t>(uid), static_cast<gid_t>(gid)) != 0)
        throw NEB_ErrnoException(kUnit, __LINE__, errno, 0);
    return true;
}

bool NEB_File::isType(int type, mode_t mode) {
    switch (type) {
    case 1:
        return S_ISREG(mode);
    case 2:
        return S_ISDIR(mode);
    case 3:
        return S_ISREG(mode) || S_ISDIR(mode);
    default:
        throw NEB_IllegalAccessException(NEB_CString(kUnit), __LINE__, 0);
    }
}

void NEB_File::touch(const NEB_CString& path) {
    NEB_Time now;
    struct utimbuf times;
    times.actime = now.getTime();
    times.modtime = now.getTime();
    if (::utime(path.data(), &times) != 0)
        throwFileIO(path, errno, NEB_FileIOException::WRITE);
}

bool NEB_File::setAccessTime(const NEB_CString& path, const NEB_Time& time) {
    NEB_Time modified = getModificationTime(path);
    struct utimbuf times;
    times.actime = time.getTime();
    times.modtime = modified.getTime();
    if (::utime(path.data(), &times) != 0)
        throwFileIO(path, errno, NEB_FileIOException::STATUS);
    return true;
}

bool NEB_File::setModificationTime(const NEB_CString& path, const NEB_Time& time) {
    NEB_Time accessed = getAccessTime(path);
    struct utimbuf times;
    times.actime = accessed.getTime();
    times.modtime = time.getTime();
    if (::utime(path.data(), &times) != 0)
        throwFileIO(path, errno, NEB_FileIOException::WRITE);
    return true;
}

void NEB_File::copyAttributes(const NEB_CString& source, const NEB_CString& target,
                              unsigned int mode) {
    chown(target, static_cast<int>(getUserId(source)), static_cast<int>(getGroupId(source)));
    chmod(mode, target);
    setAccessTime(target, getAccessTime(source));
    setModificationTime(target, getModificationTime(source));
}

bool NEB_File::copy(const NEB_CString& source, const NEB_CString& target) {
    // The source is only read: it need not be writable.
    NEB_File from(source, NEB_CString("rb"), false);
    // Truncating a target that is the source itself (the same path, a link
    // or another name of it) would empty it: it already holds the data.
    struct stat sourceStat, targetStat;
    if (::fstat(::fileno(from.stream), &sourceStat) == 0 &&
        ::stat(target.data(), &targetStat) == 0 && sourceStat.st_dev == targetStat.st_dev &&
        sourceStat.st_ino == targetStat.st_ino)
        return true;
    NEB_File to(target, NEB_CString("wb+"), false);
    char buffer[512];
    unsigned long long copied = 0;
    while (!from.eof()) {
        size_t n = from.read(buffer, sizeof buffer);
        // A short read is either the end or an error: an error must not pass
        // for a complete copy.
        if (n < sizeof buffer && ::ferror(from.stream))
            throwFileIO(from.path, errno != 0 ? errno : EIO, NEB_FileIOException::READDIR);
        if (n > 0)
            to.write(static_cast<const void*>(buffer), n);
        copied += n;
    }
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MAX, "copied " << copied << " bytes");
    // Closed here, not by the destructor, so that a failure of the last
    // buffered write reaches the caller.
    to.close();
    from.close();
    return true;
}

int NEB_File::lockFile(const NEB_CString& path) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "lockFile");
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, path.data());
    // Opened as the runtime opens every file it creates in a shared
    // directory: a link at the name would make this process create or lock
    // any file it may write, a FIFO would block it, and a file another user
    // owns (or reaches through a second name) would let that user hold the
    // lock for ever. Made private, since no one else could use it.
    int fd = psOpenOwnFile(path.data(), O_WRONLY | O_CREAT, PS_MODE_PRIVATE);
    if (fd < 0)
        throw NEB_ErrnoException(kUnit, __LINE__, errno, 0);
    struct flock64 lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    int rc;
    do {
        rc = ::fcntl(fd, F_SETLKW64, &lock);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int err = errno;
        ::close(fd);
        throw NEB_ErrnoException(kUnit, __LINE__, err, 0);
    }
    return fd;
}

void NEB_File::unlockFile(int descriptor) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "unlockFile");
    struct flock64 lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    int rc = ::fcntl(descriptor, F_SETLKW64, &lock);
    int err = errno;
    ::close(descriptor);
    if (rc != 0)
        throw NEB_ErrnoException(kUnit, __LINE__, err, 0);
}

// --- Directory trees --------------------------------------------------------

namespace {

typedef NEB_File::ModeMap ModeMap;
typedef NEB_File::StatusMap StatusMap;

// Paths whose expansion is still to come, in the order they were found.
typedef std::vector<NEB_CString> Pending;

class OpenDirectory {
public:
    explicit OpenDirectory(DIR* directory) : mpDirectory(directory) {}
    ~OpenDirectory() { ::closedir(mpDirectory); }
    OpenDirectory(const OpenDirectory&) = delete;
    OpenDirectory& operator=(const OpenDirectory&) = delete;
    DIR* get() const { return mpDirectory; }

private:
    DIR* mpDirectory;
};

NEB_CString resolved(const NEB_CString& path, unsigned int flags) {
    return (flags & NEB_File::REAL_PATHS) != 0 ? NEB_File::getRealPath(path, true) : path;
}

NEB_File::Status statusOf(NEB_File::Status kind, unsigned int flags, unsigned int expandFlag) {
    return (flags & expandFlag) != 0 ? kind : kind | NEB_File::PROCESSED;
}

// Enters a directory or link the first time it is met; one that is to be
// expanded joins the pending paths.
bool enter(StatusMap& statuses, const NEB_CString& path, NEB_File::Status status,
           Pending* pending) {
    if (statuses.containsKey(path))
        return false;
    statuses.put(path, status);
    if (pending != nullptr && (status & NEB_File::PROCESSED) == 0)
        pending->push_back(path);
    return true;
}

bool listDirectory(const NEB_CString& directory, ModeMap& modes, StatusMap& statuses,
                   unsigned int flags, Pending* pending) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN,
                  "NEB_File::expandDirectory(" << directory.data() << ")");
    DIR* handle = ::opendir(directory.data());
    if (handle == nullptr) {
        const int err = errno;
        if (err == EACCES && (flags & NEB_File::TOLERATE_NO_ACCESS) != 0)
            return false;
        throwFileIO(directory, err, NEB_FileIOException::OPEN);
    }
    OpenDirectory open(handle);
    bool added = false;
    for (;;) {
        errno = 0;
        struct dirent64* entry = ::readdir64(open.get());
        if (entry == nullptr) {
            const int err = errno;
            NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "completedSuccessful"
                                                                 << "=" << (err == 0));
            if (err != 0)
                throwFileIO(directory, err, NEB_FileIOException::READDIR);
            return added;
        }
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MAX, entry->d_name);
        if (std::strcmp(entry->d_name, "..") == 0)
            continue;
        // "." stands for the directory itself.
        const NEB_CString path =
            resolved(NEB_System::getAbsolutePath(NEB_CString(entry->d_name), directory), flags);
        struct stat st;
        unsigned int mode = 0;
        if (::lstat(path.data(), &st) == 0) {
            mode = st.st_mode;
        } else if (errno != EACCES || (flags & NEB_File::TOLERATE_NO_ACCESS) == 0) {
            throwFileIO(path, errno, NEB_FileIOException::STATUS);
        }
        modes.put(path, mode);
        if (S_ISLNK(mode)) {
            NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN,
                          "item: " << path.data() << " is a link...");
            added |= enter(statuses, path, statusOf(NEB_File::LINK, flags, NEB_File::FOLLOW_LINKS),
                           pending);
        } else if (S_ISDIR(mode)) {
            NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN,
                          "item: " << path.data() << " is a directory...");
            added |= enter(statuses, path, statusOf(NEB_File::DIRECTORY, flags, NEB_File::DESCEND),
                           pending);
        }
    }
}

bool isQuietLookupError(int err) {
    return err == ENOENT || err == EBADF || err == ENOTDIR || err == ENAMETOOLONG;
}

// Follows one link to its target, which is entered as what it is.
void expandLink(const NEB_CString& link, ModeMap& modes, StatusMap& statuses, unsigned int flags,
                Pending& pending) {
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MAX, " .. is a link");
    char text[4097];
    std::memset(text, 0, sizeof text);
    const ssize_t n = ::readlink(link.data(), text, 4096);
    if (n < 0) {
        if (errno == EACCES && (flags & NEB_File::TOLERATE_NO_ACCESS) != 0)
            return;
        throwFileIO(link, errno, NEB_FileIOException::READDIR);
    }
    const NEB_CString target =
        resolved(NEB_System::getAbsolutePath(NEB_CString(text, static_cast<size_t>(n)),
                                             NEB_System::dirname(link)),
                 flags);
    struct stat st;
    if (::lstat(target.data(), &st) != 0) {
        const int err = errno;
        if ((err == EACCES && (flags & NEB_File::TOLERATE_NO_ACCESS) != 0) ||
            (isQuietLookupError(err) && (flags & NEB_File::SKIP_DANGLING) != 0))
            return;
        throwFileIO(target, err, NEB_FileIOException::STATUS);
    }
    modes.put(target, st.st_mode);
    if (statuses.containsKey(target))
        return;
    if (S_ISLNK(st.st_mode)) {
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MAX, " adding link target as link");
        enter(statuses, target, statusOf(NEB_File::LINK, flags, NEB_File::FOLLOW_LINKS), &pending);
    } else if (S_ISDIR(st.st_mode)) {
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MAX, " adding link target as directory");
        enter(statuses, target, statusOf(NEB_File::DIRECTORY, flags, NEB_File::DESCEND), &pending);
    } else {
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MAX,
                      " adding link target to objects as processed directory");
        enter(statuses, target, NEB_File::DIRECTORY | NEB_File::PROCESSED, &pending);
    }
}

} // namespace

bool NEB_File::expandDirectory(const NEB_CString& directory, ModeMap& modes, StatusMap& statuses,
                               unsigned int flags) {
    return listDirectory(directory, modes, statuses, flags, nullptr);
}

void NEB_File::expandDirectories(ModeMap& modes, NEB_Collection<NEB_CString>& directories,
                                 NEB_Collection<NEB_CString>& links, unsigned int flags) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "NEB_File::expandDirectories()");
    if ((flags & REAL_PATHS) != 0) {
        ModeMap::UnsafeIterator it(modes, true);
        while (it.next()) {
            const NEB_CString key = it.key();
            if (key != getRealPath(key, true))
                throw NEB_IllegalStateException(NEB_WString(key), NEB_CString(kUnit), __LINE__, 0);
        }
    }
    StatusMap statuses(modes.getBucketCount());
    {
        NEB_UnsafeCollectionIterator<NEB_CString> it(directories, true);
        while (it.next())
            statuses.put(resolved(NEB_System::getAbsolutePath(it.valueRef()), flags),
                         DIRECTORY | NAMED);
    }
    {
        NEB_UnsafeCollectionIterator<NEB_CString> it(links, true);
        while (it.next()) {
            const NEB_CString& link = it.valueRef();
            statuses.put(resolved(NEB_System::getAbsolutePath(link), flags), LINK | NAMED);
            struct stat st;
            unsigned int mode = 0;
            if (::lstat(link.data(), &st) == 0)
                mode = st.st_mode;
            else if (errno != EACCES || (flags & TOLERATE_NO_ACCESS) == 0)
                throwFileIO(link, errno, NEB_FileIOException::STATUS);
            modes.put(link, mode);
        }
    }

    // Each path is processed once, in the order found: first the caller's,
    // then each directory or link as the expansion meets it.
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN,
                  "cycle through all objects that need to be expanded");
    Pending pending;
    {
        StatusMap::UnsafeIterator it(statuses, true);
        while (it.next()) {
            if ((it.value() & PROCESSED) == 0)
                pending.push_back(it.key());
        }
    }
    for (size_t next = 0; next < pending.size(); ++next) {
        const NEB_CString path = pending[next];
        Status status = PROCESSED;
        statuses.get(path, status);
        if ((status & PROCESSED) != 0)
            continue;
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MAX, "process '" << path.data() << "'");
        statuses.put(path, status | PROCESSED);
        if ((status & LINK) != 0)
            expandLink(path, modes, statuses, flags, pending);
        else if ((status & DIRECTORY) != 0)
            listDirectory(path, modes, statuses, flags, &pending);
        else
            throw NEB_IllegalStateException(NEB_CString(kUnit), __LINE__, 0);
    }

    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN,
                  "all directories and links have been expanded");
    links.clear();
    directories.clear();
    for (int named = 1; named >= 0; --named) {
        StatusMap::UnsafeIterator it(statuses, true);
        while (it.next()) {
            const Status status = it.value();
            if (((status & NAMED) != 0) != (named == 1))
                continue;
            if ((status & LINK) != 0)
                links.add(it.key());
            else if ((status & DIRECTORY) != 0)
                directories.add(it.key());
            else
                throw NEB_IllegalStateException(NEB_CString(kUnit), __LINE__, 0);
        }
    }
}

namespace {

const char* const kTraceChown = "chown file: ";

// Whether the kernel lets users give a new name only to files they own or
// may write (fs.protected_hardlinks is 1). Where it does not, or this cannot
// be read, anyone who may write in a tree can put there a second name of a
// file of root's, and giving the tree away would give away that file.
bool hardLinksProtected() {
    psDescriptor fd(::open("/proc/sys/fs/protected_hardlinks", O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    char text[4];
    const ssize_t n = ::read(fd.get(), text, sizeof text);
    return (n == 1 || (n == 2 && text[1] == '\n')) && text[0] == '1';
}

// Whether the file held for the act may have a name outside the tree. It is
// seen twice: through its descriptor (held) and at its name, before the
// descriptor was taken or after. Only one file with one name both times is
// known to have no other: a name dropped in between lowers the count of a
// file that keeps its other one. A directory has one name whatever its link
// count, which counts its subdirectories.
bool mayHaveOtherNames(const struct stat& held, const struct stat& named) {
    if (S_ISDIR(held.st_mode))
        return false;
    return held.st_nlink > 1 || named.st_nlink > 1 || held.st_dev != named.st_dev ||
           held.st_ino != named.st_ino;
}

[[noreturn]] void refuseOtherNames(const NEB_CString& path) {
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN,
                  "not given away, the file has more than one name: " << path.data());
    throwFileIO(path, EMLINK, NEB_FileIOException::WRITE);
}

// The owner of a link itself is never changed, nor that of what it points
// at. Looked at and changed through one descriptor: a link put at the
// path's last component meanwhile changes nothing.
void changeOwner(const NEB_CString& path, uid_t uid, gid_t gid, bool linksProtected) {
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, kTraceChown << path.data());
    psDescriptor fd(::open(path.data(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        throwFileIO(path, errno, NEB_FileIOException::WRITE);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        throwFileIO(path, errno, NEB_FileIOException::WRITE);
    if (S_ISLNK(st.st_mode))
        return;
    if (!linksProtected) {
        struct stat again;
        if (::lstat(path.data(), &again) != 0)
            throwFileIO(path, errno, NEB_FileIOException::WRITE);
        if (mayHaveOtherNames(st, again))
            refuseOtherNames(path);
    }
    if (::fchownat(fd.get(), "", uid, gid, AT_EMPTY_PATH) != 0)
        throwFileIO(path, errno, NEB_FileIOException::WRITE);
}

NEB_CString textOf(const std::string& path) {
    return NEB_CString(path.data(), path.size());
}

// Gives every entry of a tree to uid and gid, each by its name inside its
// directory and every directory through its own descriptor, so a directory
// swapped for a link while the walk runs leads nowhere outside the tree.
// Links keep their owner and are never entered.
class OwnerChange : public psTreeVisitor {
public:
    OwnerChange(uid_t uid, gid_t gid, bool linksProtected, std::vector<std::string>& directories)
        : mUid(uid), mGid(gid), mLinksProtected(linksProtected), mDirectories(directories),
          mTop(true) {}
    int enter(int fd, const std::string& path) override {
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, kTraceChown << path);
        if (::fchown(fd, mUid, mGid) != 0)
            throwFileIO(textOf(path), errno, NEB_FileIOException::WRITE);
        if (!mTop)
            mDirectories.push_back(path);
        mTop = false;
        return 0;
    }
    int entry(int directory, const char* name, const std::string& path,
              const struct stat& status) override {
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, kTraceChown << path);
        if (S_ISLNK(status.st_mode))
            return 0;
        // Changed through a descriptor of the file the walk looked at: a name
        // given to another file meanwhile changes nothing.
        psDescriptor file(::openat(directory, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (file.get() < 0)
            throwFileIO(textOf(path), errno, NEB_FileIOException::WRITE);
        if (!mLinksProtected) {
            struct stat now;
            if (::fstat(file.get(), &now) != 0)
                throwFileIO(textOf(path), errno, NEB_FileIOException::WRITE);
            if (mayHaveOtherNames(now, status))
                refuseOtherNames(textOf(path));
        }
        if (::fchownat(file.get(), "", mUid, mGid, AT_EMPTY_PATH) != 0)
            throwFileIO(textOf(path), errno, NEB_FileIOException::WRITE);
        return 0;
    }
    int failed(psTreeStep step, const std::string& path, int error) override {
        switch (step) {
        case PS_TREE_OPEN:
            throwFileIO(textOf(path), error, NEB_FileIOException::OPEN);
        case PS_TREE_READ:
            throwFileIO(textOf(path), error, NEB_FileIOException::READDIR);
        case PS_TREE_LOOK:
        case PS_TREE_CLIMB:
            break;
        }
        throwFileIO(textOf(path), error, NEB_FileIOException::STATUS);
    }

private:
    uid_t mUid;
    gid_t mGid;
    bool mLinksProtected;
    std::vector<std::string>& mDirectories;
    bool mTop;
};

// Walks one tree named by the caller; false when the name is a link, which
// is neither changed nor walked into.
bool changeTreeOwner(const NEB_CString& tree, uid_t uid, gid_t gid, bool linksProtected,
                     std::vector<std::string>& found) {
    const NEB_CString absolute = NEB_System::getAbsolutePath(tree);
    std::string name;
    psDescriptor parent(psFileTreeOpenParent(tree.data(), name));
    if (parent.get() < 0)
        throwFileIO(absolute, errno, NEB_FileIOException::OPEN);
    struct stat st;
    if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return false;
    OwnerChange change(uid, gid, linksProtected, found);
    psFileTreeWalk(parent.get(), name.c_str(), std::string(absolute.data(), absolute.length()),
                   change);
    return true;
}

void traceIdentity() {
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "NEB_System::getuid()"
                                                         << "=" << NEB_System::getuid());
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "NEB_System::geteuid()"
                                                         << "=" << NEB_System::geteuid());
}

} // namespace

bool NEB_File::chownFiles(NEB_Collection<NEB_CString>& paths, uid_t uid, gid_t gid,
                          bool recursive) {
    traceIdentity();
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "chown files to : " << uid << ":" << gid);
    NEB_System::IdentitySwitch identity;
    if (NEB_System::getuid() != 0) {
        const int err = errno;
        throw NEB_Exception(
            NEB_NlsWrapper_getMessage(6910, "RNV6910E", 0u, err, neb_errno_text(err).data()), 0, 3);
    }
    // Read once: every file of the call is judged by the same setting.
    const bool linksProtected = hardLinksProtected();
    if (recursive) {
        // Each tree is walked through directory descriptors; paths then
        // names every directory of the trees, the caller's own first.
        std::vector<std::string> named, found;
        {
            NEB_UnsafeCollectionIterator<NEB_CString> it(paths, true);
            while (it.next()) {
                if (changeTreeOwner(it.valueRef(), uid, gid, linksProtected, found)) {
                    const NEB_CString absolute = NEB_System::getAbsolutePath(it.valueRef());
                    named.emplace_back(absolute.data(), absolute.length());
                }
            }
        }
        paths.clear();
        std::set<std::string> listed;
        for (const std::vector<std::string>* list : {&named, &found}) {
            for (const std::string& directory : *list) {
                if (listed.insert(directory).second)
                    paths.add(textOf(directory));
            }
        }
    } else {
        NEB_UnsafeCollectionIterator<NEB_CString> it(paths, true);
        while (it.next())
            changeOwner(it.valueRef(), uid, gid, linksProtected);
    }
    identity.restore();
    traceIdentity();
    return true;
}

void NEB_File::copyFiles(const NEB_CString& source, const NEB_CString& target, bool recursive) {
    if (!exists(source, 3))
        throw NEB_Exception(NEB_CString(kUnit), __LINE__, 0, 3);
    if (!exists(target, 2) && !exists(NEB_System::dirname(target), 2))
        throw NEB_Exception(NEB_CString(kUnit), __LINE__, 0, 3);
    // "--": a path beginning with "-" is a path, never an option.
    NEB_CString command("cp ");
    if (recursive)
        command += "-r ";
    command += "-H -p -- ";
    command += NEB_System::quoteShellWord(source);
    command += " ";
    command += NEB_System::quoteShellWord(target);
    const int rc = NEB_System::executeWithPopen(command);
    if (rc != 0)
        throw NEB_CmdlineException(command, rc, NEB_CString(), NEB_CString(kUnit), __LINE__);
}

namespace {

bool isDfFigure(const std::string& field) {
    if (field == "-")
        return true;
    for (char c : field) {
        if (c < '0' || c > '9')
            return false;
    }
    return !field.empty();
}

bool isDfCapacity(const std::string& field) {
    return field == "-" || (field.size() >= 2 && field.back() == '%' &&
                            isDfFigure(field.substr(0, field.size() - 1)));
}

// The mount point on a data line of "df -P": everything after the capacity
// field, which follows three figures. Device and mount point may both hold
// blanks, so neither can be found by counting fields. "" for a line that is
// no data line (the heading).
std::string mountPointOfDfLine(std::string line) {
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    struct Field {
        size_t start, end;
    };
    std::vector<Field> fields;
    for (size_t at = 0; at < line.size();) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos)
            break;
        size_t end = line.find_first_of(" \t", at);
        if (end == std::string::npos)
            end = line.size();
        fields.push_back({at, end});
        at = end;
    }
    auto text = [&](size_t i) {
        return line.substr(fields[i].start, fields[i].end - fields[i].start);
    };
    for (size_t i = 4; i + 1 < fields.size(); ++i) {
        if (isDfCapacity(text(i)) && isDfFigure(text(i - 1)) && isDfFigure(text(i - 2)) &&
            isDfFigure(text(i - 3)))
            return line.substr(fields[i + 1].start);
    }
    return std::string();
}

} // namespace

NEB_CString NEB_File::getMountPoint(const NEB_CString& path) {
    NEB_CString command("df -k -P -- ");
    command += NEB_System::quoteShellWord(path);
    try {
        NEB_Process process(command, NEB_Process::PROCESS_READ, false, true);
        NEB_CString last;
        while (!process.isClosed()) {
            NEB_CString line = process.getLine();
            if (!line.isEmpty())
                last = line;
        }
        const std::string mountPoint = mountPointOfDfLine(std::string(last.data(), last.length()));
        if (!mountPoint.empty())
            return NEB_CString(mountPoint.data(), mountPoint.size());
    } catch (const NEB_Exception& e) {
        if (NEB_DefaultTrace::isOn(NEB_DefaultTrace::ALL)) {
            NEB_CString text("ignored Exception: ");
            text += e.getMessage().toCString();
            NEB_DefaultTrace::writeLine(NEB_DefaultTrace::ALL, kUnit, __LINE__, text);
        }
    }
    return NEB_System::dirname(path);
}
