#include "neb-system.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "neb-errnoexception.h"
#include "neb-exithook.h"
#include "neb-file.h"
#include "neb-illegalaccessexception.h"
#include "neb-illegalstateexception.h"
#include "neb-msgstring.h"
#include "neb-mutex.h"
#include "neb-nlswrapper.h"
#include "neb-outofmemoryexception.h"
#include "neb-stacktracemark.h"

#define NEB_SYS_TRACE_UNIT "neb-system"
#include "neb-systemtrace.h"

extern char** environ;

static NEB_ExitHook nebExitHook;

char** NEB_System::mArgv = nullptr;
int NEB_System::mArgc = 0;
NEB_Mutex NEB_System::mMutex;

namespace {

const char* const kUnit = "neb-system";

// These checks report fixed places that do not move with the source.
const int kLineUserName = 331;
const int kLineGroupName = 459;
const int kLineToUnsignedLong = 1562;

std::string toStd(const NEB_CString& s) {
    return std::string(s.data(), s.length());
}

std::wstring toStd(const NEB_WString& s) {
    return std::wstring(s.data(), s.length());
}

NEB_CString fromStd(const std::string& s) {
    return NEB_CString(s.data(), s.size());
}

NEB_WString fromStd(const std::wstring& s) {
    return NEB_WString(s.data(), s.size());
}

// No code-set conversion anywhere: a wide character keeps its low 8 bits,
// a byte becomes the character of the same value.
std::string narrow(const std::wstring& s) {
    std::string out(s.size(), '\0');
    for (size_t i = 0; i < s.size(); ++i)
        out[i] = static_cast<char>(s[i] & 0xFF);
    return out;
}

std::wstring widen(const std::string& s) {
    std::wstring out(s.size(), L'\0');
    for (size_t i = 0; i < s.size(); ++i)
        out[i] = static_cast<wchar_t>(static_cast<unsigned char>(s[i]));
    return out;
}

template <class Ch> std::basic_string<Ch> lit(const char* text) {
    std::basic_string<Ch> out;
    for (; *text; ++text)
        out.push_back(static_cast<Ch>(*text));
    return out;
}

template <class Ch>
std::vector<std::basic_string<Ch>> splitSkippingEmpty(const std::basic_string<Ch>& text, Ch sep) {
    std::vector<std::basic_string<Ch>> parts;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t next = text.find(sep, pos);
        if (next == std::basic_string<Ch>::npos)
            next = text.size();
        if (next > pos)
            parts.push_back(text.substr(pos, next - pos));
        pos = next + 1;
    }
    return parts;
}

std::wstring currentDirectory() {
    // Read without a length limit; a directory that cannot be read is an
    // error, never "" or "." (those would make relative paths wrong or let
    // normalisation and absolute paths call each other forever).
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr)
        throw NEB_ErrnoException(kUnit, __LINE__, errno, 0);
    std::string text(cwd);
    std::free(cwd);
    return widen(text);
}

template <class Ch>
std::basic_string<Ch> absolutePath(const std::basic_string<Ch>& path,
                                   const std::basic_string<Ch>& base);

// Purely textual, and a relative path stays relative: "." components go, a
// ".." cancels the real component before it, and the ".." components that
// have none to cancel stay in front (at the root they stay at the root).
template <class Ch> std::basic_string<Ch> normalizeText(const std::basic_string<Ch>& path) {
    using Str = std::basic_string<Ch>;
    if (path.empty())
        return Str();
    const Ch slash = static_cast<Ch>('/');
    const bool absolute = path[0] == slash;
    const Str dot = lit<Ch>(".");
    const Str dotdot = lit<Ch>("..");
    std::vector<Str> kept;
    for (const Str& part : splitSkippingEmpty(path, slash)) {
        if (part == dot)
            continue;
        if (part == dotdot) {
            if (!kept.empty() && kept.back() != dotdot)
                kept.pop_back();
            else if (!absolute)
                kept.push_back(part);
            continue;
        }
        kept.push_back(part);
    }
    Str result;
    for (const Str& part : kept) {
        if (absolute || !result.empty())
            result.push_back(slash);
        result += part;
    }
    if (absolute && result.empty())
        result.push_back(slash);
    return result;
}

template <class Ch>
std::basic_string<Ch> absolutePath(const std::basic_string<Ch>& path,
                                   const std::basic_string<Ch>& base) {
    if (path.empty())
        return path;
    const Ch slash = static_cast<Ch>('/');
    if (path[0] == slash)
        return normalizeText(path);
    std::basic_string<Ch> joined = base;
    joined.push_back(slash);
    joined += path;
    return normalizeText(joined);
}

template <class Ch> std::basic_string<Ch> stripTrailingSlashes(std::basic_string<Ch> s) {
    while (!s.empty() && s.back() == static_cast<Ch>('/'))
        s.pop_back();
    return s;
}

template <class Ch> std::basic_string<Ch> dirnameText(const std::basic_string<Ch>& path) {
    std::basic_string<Ch> copy = stripTrailingSlashes(path);
    size_t last = copy.rfind(static_cast<Ch>('/'));
    if (last == std::basic_string<Ch>::npos)
        return path;
    std::basic_string<Ch> head = path.substr(0, last);
    if (head.empty())
        head.push_back(static_cast<Ch>('/'));
    return head;
}

template <class Ch> Ch foldAscii(Ch c) {
    return (c >= static_cast<Ch>('A') && c <= static_cast<Ch>('Z')) ? static_cast<Ch>(c - 'A' + 'a')
                                                                    : c;
}

template <class Ch>
std::basic_string<Ch> basenameText(const std::basic_string<Ch>& path,
                                   const std::basic_string<Ch>& suffix) {
    std::basic_string<Ch> copy = stripTrailingSlashes(path);
    size_t last = copy.rfind(static_cast<Ch>('/'));
    std::basic_string<Ch> result =
        (last == std::basic_string<Ch>::npos || last == 0) ? path : path.substr(last + 1);
    if (!suffix.empty() && suffix.size() <= result.size()) {
        for (size_t at = 0; at + suffix.size() <= result.size(); ++at) {
            size_t k = 0;
            while (k < suffix.size() && foldAscii(result[at + k]) == foldAscii(suffix[k]))
                ++k;
            if (k == suffix.size()) {
                result.erase(at);
                break;
            }
        }
    }
    return result;
}

bool isDirectoryText(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The size the system suggests for a lookup's work buffer is only a start:
// a group with many members, or a long password entry, needs more, and the
// lookup says so with ERANGE. The buffer grows until the entry fits, up to a
// bound that no real entry reaches.
template <class Lookup>
int lookupWithGrowingBuffer(int sizeName, std::vector<char>& buffer, Lookup lookup) {
    long size = ::sysconf(sizeName);
    if (size <= 0)
        size = 16384;
    const size_t largest = 64u << 20;
    buffer.resize(static_cast<size_t>(size));
    for (;;) {
        errno = 0;
        int rc = lookup(buffer.data(), buffer.size());
        if (rc != ERANGE || buffer.size() >= largest)
            return rc;
        buffer.resize(buffer.size() * 2);
    }
}

template <class Ch> std::basic_string<Ch> lookupUserName(unsigned int uid, int line) {
    std::vector<char> buffer;
    struct passwd entry;
    struct passwd* found = nullptr;
    int rc = lookupWithGrowingBuffer(_SC_GETPW_R_SIZE_MAX, buffer, [&](char* data, size_t size) {
        return ::getpwuid_r(static_cast<uid_t>(uid), &entry, data, size, &found);
    });
    if (rc == 0 && found != nullptr) {
        std::string name(found->pw_name);
        return std::basic_string<Ch>(name.begin(), name.end());
    }
    int err = rc != 0 ? rc : errno;
    if (err != 0)
        throw NEB_ErrnoException(kUnit, line, err, 0);
    return std::basic_string<Ch>();
}

} // namespace

NEB_System::~NEB_System() {}

NEB_System& NEB_System::operator=(const NEB_System& other) {
    if (this == &other)
        return *this;
    throw NEB_IllegalAccessException(NEB_CString(kUnit), __LINE__, 0);
}

// --- Arguments --------------------------------------------------------------

void NEB_System::setArgs(int argc, char** argv) {
    {
        NEB_MutexGuard lock(mMutex);
        mArgc = argc;
        mArgv = argv;
    }
    // Traced once the mutex is released: the trace takes its own mutex, and
    // the trace reads the environment under that one.
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "argc"
                                                         << "=" << argc);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "optind"
                                                         << "=" << optind);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN,
                  "executable.data()"
                      << "=" << (argv != nullptr && argc > 0 && argv[0] ? argv[0] : ""));
}

bool NEB_System::isArgsSet() {
    return mArgv != nullptr && mArgc != 0;
}

static void throwArgsNotSet(int line) {
    throw NEB_IllegalStateException(
        NEB_WString(L"NEB_System::setArgs needs to be called in advance"), NEB_CString(kUnit), line,
        0);
}

void NEB_System::getArgs(int& argc, char**& argv) {
    if (!isArgsSet())
        throwArgsNotSet(__LINE__);
    argc = mArgc;
    argv = mArgv;
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "argc"
                                                         << "=" << mArgc);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "optind"
                                                         << "=" << optind);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "executable.data()"
                                                         << "=" << (mArgv[0] ? mArgv[0] : ""));
}

const char* NEB_System::getArg(int index) {
    if (!isArgsSet())
        throwArgsNotSet(__LINE__);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "arg"
                                                         << "=" << index);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "mArgc"
                                                         << "=" << mArgc);
    if (index < 0 || index >= mArgc)
        throw NEB_IllegalAccessException(NEB_CString(kUnit), __LINE__, 0);
    return mArgv[index];
}

// --- Environment ------------------------------------------------------------

NEB_WString NEB_System::getenv(const NEB_WString& name) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    std::string narrowName = narrow(toStd(name));
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "NEB_System::getenv(" << narrowName << ")");
    NEB_MutexGuard lock(mMutex);
    const char* value = ::getenv(narrowName.c_str());
    return value == nullptr ? NEB_WString() : fromStd(widen(value));
}

NEB_CString NEB_System::getenv(const NEB_CString& name) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "NEB_System::getenv(" << name.data() << ")");
    NEB_StackTraceMark inner(kUnit, __LINE__, NEB_DefaultTrace::EXTENDED);
    NEB_MutexGuard lock(mMutex);
    const char* value = ::getenv(name.data());
    return value == nullptr ? NEB_CString() : NEB_CString(value);
}

bool NEB_System::isEnvSet(const NEB_CString& name) {
    NEB_MutexGuard lock(mMutex);
    return ::getenv(name.data()) != nullptr;
}

bool NEB_System::isEnvSet(const NEB_WString& name) {
    return isEnvSet(fromStd(narrow(toStd(name))));
}

void NEB_System::setenv(const NEB_CString& name, const NEB_CString& value) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::EXTENDED);
    NEB_MutexGuard lock(mMutex);
    size_t size = name.length() + value.length() + 2;
    char* entry = static_cast<char*>(std::malloc(size));
    if (entry == nullptr)
        throw NEB_OutOfMemoryException(NEB_CString(kUnit), __LINE__, 0);
    std::memcpy(entry, name.data(), name.length());
    entry[name.length()] = '=';
    std::memcpy(entry + name.length() + 1, value.data(), value.length());
    entry[size - 1] = '\0';
    // The block becomes part of the environment: it is never freed, also
    // when a later call replaces the variable.
    ::putenv(entry);
}

NEB_WString NEB_System::getEnvironment() {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::EXTENDED);
    std::string all;
    {
        NEB_MutexGuard lock(mMutex);
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            all += *entry;
            all += '\n';
        }
    }
    return fromStd(widen(all));
}

NEB_CString NEB_System::getLibraryPathVariableName() {
    return NEB_CString("LD_LIBRARY_PATH");
}

NEB_CString NEB_System::getTempDir() {
    return NEB_CString("/tmp");
}

// --- Paths ------------------------------------------------------------------

NEB_WString NEB_System::getCurrentDirectory() {
    return fromStd(currentDirectory());
}

NEB_WString NEB_System::normalizePath(const NEB_WString& path) {
    return fromStd(normalizeText(toStd(path)));
}

NEB_CString NEB_System::normalizePath(const NEB_CString& path) {
    return fromStd(normalizeText(toStd(path)));
}

NEB_WString NEB_System::getAbsolutePath(const NEB_WString& path, const NEB_WString& baseDirectory) {
    return fromStd(absolutePath(toStd(path), toStd(baseDirectory)));
}

NEB_CString NEB_System::getAbsolutePath(const NEB_CString& path, const NEB_CString& baseDirectory) {
    return fromStd(absolutePath(toStd(path), toStd(baseDirectory)));
}

NEB_WString NEB_System::getAbsolutePath(const NEB_WString& path) {
    std::wstring text = toStd(path);
    if (text.empty())
        return NEB_WString();
    return fromStd(absolutePath(text, currentDirectory()));
}

NEB_CString NEB_System::getAbsolutePath(const NEB_CString& path) {
    std::string text = toStd(path);
    if (text.empty())
        return NEB_CString();
    return fromStd(absolutePath(text, narrow(currentDirectory())));
}

NEB_WString NEB_System::dirname(const NEB_WString& path) {
    return fromStd(dirnameText(toStd(path)));
}

NEB_CString NEB_System::dirname(const NEB_CString& path) {
    return fromStd(dirnameText(toStd(path)));
}

NEB_WString NEB_System::basename(const NEB_WString& path, const NEB_WString& suffix) {
    return fromStd(basenameText(toStd(path), toStd(suffix)));
}

NEB_CString NEB_System::basename(const NEB_CString& path, const NEB_CString& suffix) {
    return fromStd(basenameText(toStd(path), toStd(suffix)));
}

bool NEB_System::isDirectory(const NEB_CString& path) {
    return isDirectoryText(toStd(path));
}

bool NEB_System::isDirectory(const NEB_WString& path) {
    return isDirectoryText(narrow(toStd(path)));
}

// --- The running executable -------------------------------------------------

NEB_CString NEB_System::getExecutablePath() {
    // The mutex guards only the arguments: what follows traces and reads the
    // environment, which take their own mutexes.
    std::string first;
    bool argsSet = false;
    {
        NEB_MutexGuard lock(mMutex);
        argsSet = isArgsSet();
        if (argsSet)
            first = mArgv[0] != nullptr ? mArgv[0] : "";
    }
    if (!argsSet)
        throwArgsNotSet(__LINE__);
    if (first.find('/') != std::string::npos)
        return getAbsolutePath(fromStd(first));

    // Empty entries do not stand for the working directory; the working
    // directory is searched last.
    std::string search = toStd(getenv(NEB_CString("PATH")));
    search += ":.";
    for (const std::string& entry : splitSkippingEmpty(search, ':')) {
        // An entry that starts with "." or ".." names a directory from the
        // working directory, and its candidate is absolute; any other
        // relative entry gives a relative candidate.
        const std::string start = entry.substr(0, entry.find('/'));
        std::string base = entry;
        if (start == "." || start == "..")
            base = narrow(currentDirectory()) + "/" + entry;
        std::string candidate = absolutePath(first, base);
        struct stat st;
        // Only a regular file is an executable; a directory with the same
        // name passes the execute test but cannot be run.
        if (::access(candidate.c_str(), X_OK) == 0 && ::stat(candidate.c_str(), &st) == 0 &&
            S_ISREG(st.st_mode))
            return fromStd(candidate);
    }
    throw NEB_IllegalStateException(NEB_NlsWrapper_getMessage(9010, "RNV9010E", first.c_str()), 0,
                                    3);
}

NEB_CString NEB_System::getExecutableDir() {
    return dirname(getExecutablePath());
}

NEB_CString NEB_System::getExecutableName() {
    NEB_CString joined = getExecutableDir();
    joined += "/";
    joined += basename(NEB_CString(getArg(0)), NEB_CString());
    return basename(NEB_File::getRealPath(joined, false), NEB_CString());
}

// --- Number texts -----------------------------------------------------------

NEB_WString NEB_System::numberToString(long long value) {
    return fromStd(widen(std::to_string(value)));
}

NEB_CString NEB_System::numberToCString(long long value) {
    return fromStd(std::to_string(value));
}

unsigned long NEB_System::toUnsignedLong(const char* text, int base) {
    errno = 0;
    unsigned long value = std::strtoul(text, nullptr, base);
    if (errno != 0)
        throw NEB_ErrnoException(kUnit, kLineToUnsignedLong, errno, 0);
    return value;
}

// --- Users and groups -------------------------------------------------------

int NEB_System::getuid() {
    return static_cast<int>(::getuid());
}

int NEB_System::geteuid() {
    return static_cast<int>(::geteuid());
}

int NEB_System::getgid() {
    return static_cast<int>(::getgid());
}

NEB_WString NEB_System::getUserName(unsigned int uid) {
    return fromStd(lookupUserName<wchar_t>(uid, kLineUserName));
}

NEB_CString NEB_System::getUserNameCString(unsigned int uid) {
    return fromStd(lookupUserName<char>(uid, kLineUserName));
}

NEB_CString NEB_System::getGroupName(unsigned int gid) {
    std::vector<char> buffer;
    struct group entry;
    struct group* found = nullptr;
    int rc = lookupWithGrowingBuffer(_SC_GETGR_R_SIZE_MAX, buffer, [&](char* data, size_t size) {
        return ::getgrgid_r(static_cast<gid_t>(gid), &entry, data, size, &found);
    });
    if (rc == 0 && found != nullptr)
        return NEB_CString(found->gr_name);
    int err = rc != 0 ? rc : errno;
    if (err != 0)
        throw NEB_ErrnoException(kUnit, kLineGroupName, err, 0);
    return NEB_CString();
}
