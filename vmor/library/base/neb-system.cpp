#include "neb-system.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <mntent.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

#include "neb-arraylistbase.h"
#include "neb-cmdlineexception.h"
#include "neb-cstringtokenizer.h"
#include "neb-errnoexception.h"
#include "neb-exithook.h"
#include "neb-file.h"
#include "neb-fileioexception.h"
#include "neb-growingbuffer.h"
#include "neb-hashset.h"
#include "neb-illegalaccessexception.h"
#include "neb-illegalparameterexception.h"
#include "neb-illegalstateexception.h"
#include "neb-listbase.h"
#include "neb-mapiterator.h"
#include "neb-msgstring.h"
#include "neb-mutex.h"
#include "neb-nlswrapper.h"
#include "neb-outofmemoryexception.h"
#include "neb-process.h"
#include "neb-serializable.h"
#include "neb-sortablecollection.h"
#include "neb-stacktracemark.h"
#include "neb-string.h"
#include "neb-stringserialization.h"
#include "unx/psfiletree.h"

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

// The user's entry (its texts live in buffer), or null for an unknown user;
// a failing user database throws.
template <class Call>
struct passwd* findUser(std::vector<char>& buffer, struct passwd& entry, int line, Call call) {
    struct passwd* found = nullptr;
    int rc = lookupWithGrowingBuffer(_SC_GETPW_R_SIZE_MAX, buffer, [&](char* data, size_t size) {
        return call(&entry, data, size, &found);
    });
    if (rc == 0 && found != nullptr)
        return found;
    int err = rc != 0 ? rc : errno;
    if (err != 0)
        throw NEB_ErrnoException(kUnit, line, err, 0);
    return nullptr;
}

struct passwd* findUserById(unsigned int uid, std::vector<char>& buffer, struct passwd& entry,
                            int line) {
    return findUser(buffer, entry, line,
                    [uid](struct passwd* e, char* data, size_t size, struct passwd** found) {
                        return ::getpwuid_r(static_cast<uid_t>(uid), e, data, size, found);
                    });
}

struct passwd* findUserByName(const NEB_CString& name, std::vector<char>& buffer,
                              struct passwd& entry, int line) {
    return findUser(buffer, entry, line,
                    [&name](struct passwd* e, char* data, size_t size, struct passwd** found) {
                        return ::getpwnam_r(name.data(), e, data, size, found);
                    });
}

template <class Ch> std::basic_string<Ch> lookupUserName(unsigned int uid, int line) {
    std::vector<char> buffer;
    struct passwd entry;
    struct passwd* found = findUserById(uid, buffer, entry, line);
    if (found == nullptr)
        return std::basic_string<Ch>();
    std::string name(found->pw_name);
    return std::basic_string<Ch>(name.begin(), name.end());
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
    // Built before the mutex is taken: the exception of a failed allocation
    // traces, and the trace takes its own mutex.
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
    NEB_MutexGuard lock(mMutex);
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

NEB_CString NEB_System::getGroupNameForUser(const NEB_CString& userName) {
    const int uid = getUidForUser(userName);
    return getGroupName(static_cast<unsigned int>(getGidForUid(static_cast<unsigned int>(uid))));
}

NEB_WString NEB_System::getHomeDirForUser(const NEB_WString& userName) {
    std::vector<char> buffer;
    struct passwd entry;
    struct passwd* found = findUserByName(userName.toCString(), buffer, entry, __LINE__);
    return found == nullptr ? NEB_WString() : NEB_WString(found->pw_dir);
}

int NEB_System::getUidForUser(const NEB_CString& userName) {
    std::vector<char> buffer;
    struct passwd entry;
    struct passwd* found = findUserByName(userName, buffer, entry, __LINE__);
    return found == nullptr ? -1 : static_cast<int>(found->pw_uid);
}

int NEB_System::getGidForUid(unsigned int uid) {
    std::vector<char> buffer;
    struct passwd entry;
    struct passwd* found = findUserById(uid, buffer, entry, __LINE__);
    return found == nullptr ? -1 : static_cast<int>(found->pw_gid);
}

bool NEB_System::userExists(const NEB_CString& userName) {
    return getUidForUser(userName) >= 0;
}

namespace {

[[noreturn]] void throwUidRefused(unsigned int uid, int err) {
    throw NEB_Exception(
        NEB_NlsWrapper_getMessage(6910, "RNV6910E", uid, err, neb_errno_text(err).data()), 0, 3);
}

[[noreturn]] void throwReuidRefused(unsigned int realUid, unsigned int effectiveUid, int err) {
    throw NEB_Exception(NEB_NlsWrapper_getMessage(6911, "RNV6911E", realUid, effectiveUid, err,
                                                  neb_errno_text(err).data()),
                        0, 3);
}

void traceIds(const char* what) {
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN,
                  what << ::getuid() << " effective uid = " << ::geteuid());
}

} // namespace

void NEB_System::setuid(unsigned int uid) {
    traceIds("before 'setuid': real uid = ");
    if (::setuid(static_cast<uid_t>(uid)) != 0)
        throwUidRefused(uid, errno);
    traceIds("after 'setuid': real uid = ");
}

void NEB_System::seteuid(unsigned int uid) {
    traceIds("before 'seteuid': real uid = ");
    if (::seteuid(static_cast<uid_t>(uid)) != 0)
        throwUidRefused(uid, errno);
    traceIds("after 'seteuid': real uid = ");
}

void NEB_System::setreuid(unsigned int realUid, unsigned int effectiveUid) {
    traceIds("before 'setreuid': real uid = ");
    if (::setreuid(static_cast<uid_t>(realUid), static_cast<uid_t>(effectiveUid)) != 0)
        throwReuidRefused(realUid, effectiveUid, errno);
    const uid_t effective = ::geteuid();
    traceIds("after 'setreuid': real uid = ");
    if (effective != 0)
        throwReuidRefused(static_cast<unsigned int>(effective), 0, errno);
}

NEB_System::IdentitySwitch::IdentitySwitch()
    : mRealUid(NEB_System::getuid()), mEffectiveUid(NEB_System::geteuid()), mSwitched(false) {
    // Only root can take another id and give it back; a process whose ids
    // differ and are both not 0 keeps them.
    if (mRealUid != mEffectiveUid && mRealUid != 0 && mEffectiveUid == 0) {
        NEB_System::setuid(static_cast<unsigned int>(mEffectiveUid));
        mSwitched = true;
    }
}

NEB_System::IdentitySwitch::~IdentitySwitch() {
    // Another exception is on its way: a failure here may only be traced.
    if (mSwitched)
        NEB_sysTraceAndDrop(kUnit, __LINE__, "\n ignored while another exception is handled.",
                            [this] { restore(); });
}

void NEB_System::IdentitySwitch::restore() {
    if (!mSwitched)
        return;
    mSwitched = false;
    NEB_System::setreuid(static_cast<unsigned int>(mRealUid),
                         static_cast<unsigned int>(mEffectiveUid));
}

// --- Shell commands ---------------------------------------------------------

namespace {

const NEB_CString kAtEnd("E O L");

// The wait status of system or pclose: the exit code when the command ended
// by itself, else the status as it is (-1 when no shell ran).
int decodeCommandStatus(int status) {
    return (status & 0x7f) != 0 ? status : (status >> 8) & 0xff;
}

bool isShellName(const NEB_CString& name) {
    if (name.isEmpty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (size_t i = 0; i < name.length(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    }
    return true;
}

NEB_CString innerCommand(bool langC, const NEB_CString& command) {
    NEB_CString inner(langC ? "LANG=C " : "");
    inner += command;
    return inner;
}

// Runs the command line under the identity rule of the shell commands and
// collects its whole standard output into one buffer, so that output of any
// size costs time in proportion to its size.
// The traces and any exception show shownLine, the command line with its
// secrets masked.
int runCollecting(const NEB_CString& commandLine, const NEB_CString& shownLine,
                  NEB_GrowingBuffer& collected) {
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "Command is: " << shownLine.data());
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "NEB_System::getuid()"
                                                         << "=" << ::getuid());
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "NEB_System::geteuid()"
                                                         << "=" << ::geteuid());
    NEB_System::IdentitySwitch identity;
    int rc;
    {
        NEB_Process process(commandLine, shownLine, NEB_Process::PROCESS_READ, false, true);
        while (!process.isClosed()) {
            NEB_CString line = process.getLine();
            collected.append(line.data(), line.length());
        }
        rc = process.getRc();
    }
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "procRc"
                                                         << "=" << rc);
    identity.restore();
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "NEB_System::getuid()"
                                                         << "=" << ::getuid());
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "NEB_System::geteuid()"
                                                         << "=" << ::geteuid());
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN,
                  "Command result is: " << std::string(collected.data(), collected.size()));
    return rc;
}

[[noreturn]] void throwCommandFailed(const NEB_CString& command, const NEB_CString& output) {
    throw NEB_Exception(NEB_NlsWrapper_getMessage(1220, "SYSTEM_COMMAND_NOT_SUCCESSFUL",
                                                  NEB_System::maskSecrets(command).data(),
                                                  output.data()),
                        0, 3);
}

// --- Secrets in command lines ----------------------------------------------
//
// Traces and exception texts are read by people other than the one who typed
// the password, so the values that name a secret are replaced by "***" there;
// the command actually run keeps them. The text is a shell command line (or a
// bare option list), so it is read as the shell reads it: quotes and
// backslashes are taken away, a value ends where the shell's word ends, and
// the quotes a value opened or closed are put back after the mask, so the
// rest of the line reads as before.

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// What ends a word of the shell outside quotes besides a blank; a line feed
// ends the command.
bool isShellOperator(char c) {
    return c != '\0' && std::strchr(";&|()<>`\n", c) != nullptr;
}

// A word of a command line held inside quotes (a command for su -c or ssh,
// an option list) is read again for its own names, which begin after these.
bool beginsAName(char c) {
    return c == ',' || c == '=' || c == '\'' || c == '"' || isBlank(c) || isShellOperator(c);
}

bool isNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// A name holds a secret when it says so anywhere, or when one of its words
// is a short name for one: "key" in "api-key", never in "monkey".
bool isSecretName(const std::string& name) {
    for (const char* part : {"password", "passwd", "secret", "token", "cred"})
        if (name.find(part) != std::string::npos)
            return true;
    for (size_t from = 0; from <= name.size();) {
        size_t to = name.find_first_of("-_", from);
        if (to == std::string::npos)
            to = name.size();
        const std::string word = name.substr(from, to - from);
        if (word == "pass" || word == "pwd" || word == "key")
            return true;
        from = to + 1;
    }
    return false;
}

// A user name that may carry its password after a "%".
bool isUserName(const std::string& name) {
    return name == "user" || name == "username";
}

// What the shell makes of a line: one unit for each byte that its words
// hold, quotes and backslashes taken away, and one for each break between
// words (a run of blanks, or an operator). Each unit knows the bytes of the
// line it came from, so a value found among the units is masked in the line.
class SecretMasker {
public:
    explicit SecretMasker(const std::string& line) : mLine(line) { read(); }

    std::string masked() {
        const size_t npos = std::string::npos;
        for (size_t k = 0; k < mUnits.size();) {
            size_t next = startsName(k) ? maskNamed(k) : npos;
            if (next == npos)
                next = maskUserInfo(k);
            k = next == npos ? k + 1 : next;
        }
        mOut.append(mLine, mCopied, std::string::npos);
        return mOut;
    }

private:
    enum Kind { BYTE, BLANKS, OPERATOR };
    struct Unit {
        Kind kind;
        char byte;
        size_t from;
        size_t to;
    };

    void add(Kind kind, char byte, size_t from, size_t to) {
        if (kind == BLANKS && !mUnits.empty() && mUnits.back().kind == BLANKS &&
            mUnits.back().to == from)
            mUnits.back().to = to;
        else
            mUnits.push_back(Unit{kind, byte, from, to});
    }

    // The shell's reading: a backslash outside single quotes takes the next
    // byte as it is (inside double quotes only the bytes that are special
    // there).
    void read() {
        const std::string& in = mLine;
        mQuoteAt.assign(in.size() + 1, 0);
        char quote = 0;
        size_t at = 0;
        while (at < in.size()) {
            mQuoteAt[at] = quote;
            const char c = in[at];
            if (quote == '\'') {
                if (c == '\'')
                    quote = 0;
                else
                    add(BYTE, c, at, at + 1);
                ++at;
            } else if (c == '\\' && at + 1 < in.size() &&
                       (quote == 0 || std::strchr("$`\"\\\n", in[at + 1]) != nullptr)) {
                mQuoteAt[at + 1] = quote;
                add(BYTE, in[at + 1], at, at + 2);
                at += 2;
            } else if (quote == '"') {
                if (c == '"')
                    quote = 0;
                else
                    add(BYTE, c, at, at + 1);
                ++at;
            } else {
                if (c == '\'' || c == '"')
                    quote = c;
                else if (isBlank(c))
                    add(BLANKS, c, at, at + 1);
                else if (isShellOperator(c))
                    add(OPERATOR, c, at, at + 1);
                else
                    add(BYTE, c, at, at + 1);
                ++at;
            }
        }
        mQuoteAt[in.size()] = quote;
        index();
    }

    // For each unit, where its word ends, where an item of an option list
    // that begins there ends (at a single comma: two stand for one inside
    // the value), and the next "%" and ":" of the line: every question below
    // is answered without reading the line again, so the work stays in
    // proportion to its length.
    void index() {
        const size_t n = mUnits.size();
        mWordEnd.assign(n + 1, n);
        mItemEnd.assign(n + 1, n);
        mNextPercent.assign(n + 1, n);
        mNextColon.assign(n + 1, n);
        size_t commas = 0;
        for (size_t k = n; k-- > 0;) {
            const char c = byteAt(k);
            commas = c == ',' ? commas + 1 : 0;
            mNextPercent[k] = c == '%' ? k : mNextPercent[k + 1];
            mNextColon[k] = c == ':' ? k : mNextColon[k + 1];
            if (mUnits[k].kind != BYTE) {
                mWordEnd[k] = k;
                mItemEnd[k] = k;
                continue;
            }
            mWordEnd[k] = mWordEnd[k + 1];
            if (commas == 0)
                mItemEnd[k] = mItemEnd[k + 1];
            else
                mItemEnd[k] = commas % 2 == 1 ? k + commas - 1 : mItemEnd[k + commas];
        }
    }

    char byteAt(size_t k) const {
        return k < mUnits.size() && mUnits[k].kind == BYTE ? mUnits[k].byte : '\0';
    }

    bool endsWord(size_t k) const { return k >= mUnits.size() || mUnits[k].kind != BYTE; }

    // A blank between words, or one inside a quoted word (where a line feed
    // is one too).
    bool isBlankUnit(size_t k) const {
        return k < mUnits.size() &&
               (mUnits[k].kind == BLANKS ||
                (mUnits[k].kind == BYTE && (isBlank(mUnits[k].byte) || mUnits[k].byte == '\n')));
    }

    size_t skipBlanks(size_t k) const {
        while (isBlankUnit(k))
            ++k;
        return k;
    }

    bool startsName(size_t k) const {
        if (mUnits[k].kind != BYTE)
            return false;
        return k == 0 || mUnits[k - 1].kind != BYTE || beginsAName(mUnits[k - 1].byte);
    }

    // An option's value is the rest of its word; a bare name is an item of
    // an option list.
    size_t valueEnd(size_t from, bool option) const {
        return option ? mWordEnd[from] : mItemEnd[from];
    }

    // Masks the units [from, to), when there are any: "***" in place of the
    // bytes from the end of the unit before to the start of the unit that
    // ends the value, then the quotes that take the line from the state
    // before those bytes to the state after them.
    bool mask(size_t from, size_t to) {
        if (from >= to)
            return false;
        const size_t begin = mUnits[from - 1].to;
        const size_t end = to < mUnits.size() ? mUnits[to].from : mLine.size();
        mOut.append(mLine, mCopied, begin - mCopied);
        mOut += "***";
        const char before = mQuoteAt[begin];
        const char after = mQuoteAt[end];
        if (before != after) {
            if (before != 0)
                mOut.push_back(before);
            if (after != 0)
                mOut.push_back(after);
        }
        mCopied = end;
        return true;
    }

    // The forms that begin with a name at unit k; the unit to go on from, or
    // npos when none of them is there.
    size_t maskNamed(size_t k) {
        const size_t npos = std::string::npos;
        // "-U user%secret" and "-u user:secret": the password part of the
        // word after the option.
        if (byteAt(k) == '-' && (byteAt(k + 1) == 'U' || byteAt(k + 1) == 'u') &&
            isBlankUnit(k + 2)) {
            const size_t value = skipBlanks(k + 2);
            if (endsWord(value))
                return npos;
            const size_t end = mWordEnd[value];
            const size_t at = byteAt(k + 1) == 'U' ? mNextPercent[value] : mNextColon[value];
            return at < end && mask(at + 1, end) ? end : npos;
        }
        // An option list glued to -o is an option list; otherwise a name
        // after one or two dashes is an option's.
        size_t nameFrom = k;
        bool option = false;
        if (byteAt(k) == '-' && byteAt(k + 1) == 'o' && byteAt(k + 2) != '-' &&
            isNameByte(byteAt(k + 2))) {
            nameFrom = k + 2;
        } else {
            while (nameFrom - k < 2 && byteAt(nameFrom) == '-')
                ++nameFrom;
            option = nameFrom > k;
        }
        std::string name;
        size_t nameTo = nameFrom;
        for (; isNameByte(byteAt(nameTo)); ++nameTo)
            name.push_back(static_cast<char>(foldAscii(byteAt(nameTo))));
        if (name.empty())
            return npos;
        const char after = byteAt(nameTo);
        // A user name without a password is passed over as a whole: the
        // comma that ends it may lie inside a value masked further on, and
        // the second masking would then find another end.
        if (isUserName(name)) {
            if (after != '=')
                return npos;
            const size_t end = valueEnd(nameTo + 1, option);
            const size_t at = mNextPercent[nameTo + 1];
            if (at < end)
                mask(at + 1, end);
            return end;
        }
        if (!isSecretName(name))
            return npos;
        if (after == '=' || after == ':') {
            const size_t end = valueEnd(nameTo + 1, option);
            return mask(nameTo + 1, end) ? end : npos;
        }
        // "name": "value", a member of a JSON object: the string, its own
        // backslashes followed.
        if (after == '"' && k > 0 && byteAt(k - 1) == '"') {
            size_t at = skipBlanks(nameTo + 1);
            if (byteAt(at) != ':')
                return npos;
            at = skipBlanks(at + 1);
            if (byteAt(at) != '"')
                return npos;
            const size_t value = at + 1;
            size_t end = value;
            while (!endsWord(end) && byteAt(end) != '"')
                end += byteAt(end) == '\\' && !endsWord(end + 1) ? 2 : 1;
            return mask(value, end) ? end : npos;
        }
        if (!isBlankUnit(nameTo))
            return npos;
        // "name = value" as three words; "--name value" as two.
        size_t value = skipBlanks(nameTo);
        if (byteAt(value) == '=' && isBlankUnit(value + 1)) {
            value = skipBlanks(value + 1);
            const size_t end = endsWord(value) ? value : valueEnd(value, option);
            return mask(value, end) ? end : npos;
        }
        if (!option || endsWord(value))
            return npos;
        const size_t end = mWordEnd[value];
        return mask(value, end) ? end : npos;
    }

    // "scheme://user:secret@host": the password of a URL's user information,
    // up to the last "@" before the path. A value of a name that begins
    // inside the authority (after a comma, say) could run past the "/" that
    // ends it, and the second masking would then read a longer authority; so
    // the part where such a name could begin is passed over, unless the
    // authority ends with its word.
    size_t maskUserInfo(size_t k) {
        const size_t npos = std::string::npos;
        if (byteAt(k) != ':' || byteAt(k + 1) != '/' || byteAt(k + 2) != '/')
            return npos;
        const size_t from = k + 3;
        size_t at = npos;
        size_t nameAfter = npos;
        size_t end = from;
        for (; !endsWord(end); ++end) {
            const char c = byteAt(end);
            if (c == '/' || c == '?' || c == '#' || c == '\'' || c == '"' || isBlankUnit(end))
                break;
            if (c == '@')
                at = end;
            else if (beginsAName(c))
                nameAfter = end;
        }
        const size_t colon = mNextColon[from];
        const bool masked = at != npos && colon < at && mask(colon + 1, at);
        if (!endsWord(end) && nameAfter != npos && (!masked || nameAfter > at))
            return end;
        return masked ? at : npos;
    }

    const std::string& mLine;
    std::vector<Unit> mUnits;
    // The quote the shell is inside before each byte of the line: 0, '\'' or
    // '"'.
    std::vector<char> mQuoteAt;
    std::vector<size_t> mWordEnd;
    std::vector<size_t> mItemEnd;
    std::vector<size_t> mNextPercent;
    std::vector<size_t> mNextColon;
    std::string mOut;
    size_t mCopied = 0;
};

} // namespace

NEB_CString NEB_System::maskSecrets(const NEB_CString& text) {
    const std::string in = toStd(text);
    return fromStd(SecretMasker(in).masked());
}

NEB_CString NEB_System::quoteShellWord(const NEB_CString& text) {
    std::string quoted("'");
    for (size_t i = 0; i < text.length(); ++i) {
        if (text[i] == '\'')
            quoted += "'\\''";
        else
            quoted += text[i];
    }
    quoted += '\'';
    return fromStd(quoted);
}

NEB_CString NEB_System::getShellPrefix(const NEB_CString& userName) {
    const int real = getuid();
    const int effective = geteuid();
    if (real == effective && (real != 0 || userName.isEmpty()))
        return NEB_CString("/bin/sh -c ");
    // Neither id is root's: su would ask for a password on the terminal, and
    // ids switched now could not all be switched back. The shell starts with
    // the identities the process has; like any shell not asked to keep them,
    // it may give up the effective id for the real one, never take another.
    if (real != 0 && effective != 0)
        return NEB_CString("/bin/sh -c ");
    // With no user named the command runs for the user the process acts for:
    // a root process that lowered its effective id acts for the effective
    // user and must not have its command run as root; a process raised to
    // root acts for its real user.
    const int actingFor = real == 0 ? effective : real;
    NEB_CString name =
        userName.isEmpty() ? getUserNameCString(static_cast<unsigned int>(actingFor)) : userName;
    // su would take such a name for one of its options.
    if (!name.isEmpty() && name[0] == '-')
        throw NEB_IllegalParameterException(NEB_WString(name), NEB_WString("a user name"),
                                            NEB_CString(kUnit), __LINE__, 0);
    NEB_CString prefix("/bin/su - ");
    prefix += quoteShellWord(name);
    prefix += " -c ";
    return prefix;
}

int NEB_System::executeSysCommand(const NEB_CString& command, NEB_CString& output,
                                  const NEB_CString& userName, bool langC) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "NEB_System::executeSysCommand()");
    const NEB_CString prefix = getShellPrefix(userName);
    NEB_CString commandLine = prefix;
    commandLine += quoteShellWord(innerCommand(langC, command));
    // Masked before the quoting, where the caller's own words still stand.
    NEB_CString shownLine = prefix;
    shownLine += quoteShellWord(innerCommand(langC, maskSecrets(command)));
    NEB_GrowingBuffer collected;
    const int rc = runCollecting(commandLine, shownLine, collected);
    output.append(collected.data(), collected.size());
    return rc;
}

void NEB_System::executeSysCommandEvaluateRc(const NEB_CString& command, NEB_CString& output,
                                             const NEB_CString& userName, bool langC) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "executeSysCommandEvaluateRc");
    const int rc = executeSysCommand(command, output, userName, langC);
    if (rc != 0) {
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "'" << output.data() << "'");
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "rc= " << rc);
        throwCommandFailed(command, output);
    }
}

int NEB_System::getEnvForUser(const NEB_CString& variable, NEB_CString& output,
                              const NEB_CString& userName, bool langC) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    if (!isShellName(variable))
        throw NEB_IllegalParameterException(NEB_WString(variable),
                                            NEB_WString("a shell variable name"),
                                            NEB_CString(kUnit), __LINE__, 0);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "NEB_System::getEnvForUser()");
    // The value between two bytes that no start-up file prints: what a login
    // shell prints by itself, before or after, stays outside them, and a
    // value with line feeds or a "NAME=" of its own comes back whole. printf
    // of one double-quoted word: the value is neither split into words nor
    // expanded as a pattern.
    NEB_CString print("printf '\\001%s\\002' \"${");
    print += variable;
    print += "}\"";
    NEB_CString commandLine = getShellPrefix(userName);
    commandLine += quoteShellWord(innerCommand(langC, print));
    NEB_GrowingBuffer gathered;
    const int rc = runCollecting(commandLine, commandLine, gathered);
    const std::string collected(gathered.data(), gathered.size());
    // From the first opening byte to the last closing one: a closing byte
    // inside the value is part of it.
    const size_t opening = collected.find('\001');
    const size_t closing = collected.rfind('\002');
    if (opening != std::string::npos && closing != std::string::npos && closing > opening) {
        output.append(collected.data() + opening + 1, closing - opening - 1);
        output.append('\n');
    }
    return rc;
}

NEB_List<NEB_CString> NEB_System::getGroupsForUser(const NEB_CString& userName) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "getGroupsForUser");
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "userName.data()"
                                                         << "=" << userName.data());
    NEB_CString output;
    const int rc = executeSysCommand(NEB_CString("groups"), output, userName, false);
    if (rc != 0)
        throwCommandFailed(NEB_CString("groups"), output);
    NEB_List<NEB_CString> groups;
    NEB_CStringTokenizer pieces(output);
    for (;;) {
        NEB_CString piece = pieces.nextToken(" ", false, NEB_CString());
        if (piece.isEmpty())
            break;
        NEB_CString group = piece.trim(NEB_CString::BOTH);
        // The line feed after the last name is no group.
        if (group.isEmpty())
            continue;
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "Found group: '" << group.data() << "'");
        groups.add(group);
    }
    return groups;
}

void NEB_System::parseStringMatrix(const NEB_CString& text, const NEB_CString& separator,
                                   NEB_Collection<NEB_ArrayList<NEB_CString>>& matrix,
                                   bool onlyMatchingLines) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "parseStringMatrix");
    NEB_CStringTokenizer lines(text);
    for (;;) {
        NEB_CString line = lines.nextToken("\n", false, NEB_CString());
        if (line.isEmpty())
            break;
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "line.data()"
                                                             << "=" << line.data());
        if (onlyMatchingLines && !line.contains(separator)) {
            NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "Ignoring current line");
            continue;
        }
        NEB_ArrayList<NEB_CString> row;
        NEB_CStringTokenizer fields(line);
        for (;;) {
            NEB_CString field = fields.nextToken(separator, true, kAtEnd);
            if (field == kAtEnd)
                break;
            row.add(field);
        }
        matrix.add(row);
    }
    traceMatrix(matrix);
}

void NEB_System::executeAndParseResults(const NEB_CString& command, const NEB_CString& separator,
                                        NEB_Collection<NEB_ArrayList<NEB_CString>>& matrix,
                                        bool onlyMatchingLines) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "executeAndParseResults");
    NEB_CString output;
    const int rc = executeSysCommand(command, output, NEB_CString("root"), true);
    if (rc != 0)
        throw NEB_CmdlineException(maskSecrets(command), rc, output, NEB_CString(kUnit), __LINE__);
    parseStringMatrix(output, separator, matrix, onlyMatchingLines);
}

void NEB_System::mountNfs(const NEB_CString& source, const NEB_CString& mountPoint,
                          const NEB_CString& mountOptions) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "mountNfs");
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "mountOptions.data()"
                                                         << "="
                                                         << maskSecrets(mountOptions).data());
    makeDirHier(mountPoint, false, true, 0, getuid(), getgid());
    // "--": a source or mount point beginning with "-" is an operand.
    NEB_CString command("/bin/mount");
    if (!mountOptions.isEmpty()) {
        command += " -o ";
        command += quoteShellWord(mountOptions);
    }
    command += " -- ";
    command += quoteShellWord(source);
    command += " ";
    command += quoteShellWord(mountPoint);
    NEB_CString output;
    executeSysCommandEvaluateRc(command, output, NEB_CString("root"), true);
    try {
        // Through the mount point's own descriptor: a link put at its name
        // since the mount is not followed to give its target away.
        psDescriptor mounted(
            ::open(mountPoint.data(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (mounted.get() < 0 || ::fchownat(mounted.get(), "", static_cast<uid_t>(getuid()),
                                            static_cast<gid_t>(getgid()), AT_EMPTY_PATH) != 0)
            throw NEB_ErrnoException(kUnit, __LINE__, errno, 0);
    } catch (const NEB_Exception& e) {
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "NEB_CSTR(e.getMessage())"
                                                             << "="
                                                             << e.getMessage().toCString().data());
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN,
                      "Could not change owner of dir. Continuing...");
    }
}

void NEB_System::unmount(const NEB_CString& path) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "unmount");
    NEB_CString command("/bin/umount -- ");
    command += quoteShellWord(path);
    NEB_CString output;
    executeSysCommandEvaluateRc(command, output, NEB_CString("root"), true);
}

int NEB_System::flushFileSystems() {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "flushFileSystems");
    NEB_CString output;
    return executeSysCommand(NEB_CString("/bin/sync;/bin/sync;/bin/sync"), output,
                             NEB_CString("root"), true);
}

int NEB_System::executeWithPopen(const NEB_CString& command) {
    FILE* pipe = ::popen(command.data(), "we");
    if (pipe == nullptr)
        return -1;
    return decodeCommandStatus(::pclose(pipe));
}

int NEB_System::executeWithSystem(const NEB_CString& command) {
    return decodeCommandStatus(::system(command.data()));
}

// --- Number, size, duration and time texts ----------------------------------

NEB_CString NEB_System::numberToZeroPaddedString(long long value, int width) {
    std::string text = std::to_string(value);
    const size_t have = text.size();
    if (width > 0 && static_cast<size_t>(width) > have)
        text.insert(value < 0 ? 1 : 0, static_cast<size_t>(width) - have, '0');
    return fromStd(text);
}

bool NEB_System::isNumber(const NEB_CString& text) {
    if (text.isEmpty())
        return false;
    for (size_t i = text[0] == '-' ? 1 : 0; i < text.length(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

NEB_CString NEB_System::getTextAfterLastComma(const NEB_CString& text) {
    const std::int64_t comma = text.lastIndexOf(',');
    return comma < 0 ? text : text.substring(static_cast<size_t>(comma) + 1);
}

namespace {

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
typedef std::unique_ptr<char, FreeDeleter> MallocText;

// The longest time text formatTime builds: far beyond any date a person
// reads, and small enough to allocate.
const size_t kLongestTimeText = 16u << 20;

void traceFormatFailure(const char* what, const NEB_CString& format) {
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, what << format.data());
}

} // namespace

bool NEB_System::vformat(NEB_CString& out, const NEB_CString& format, va_list arguments) {
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format.data(), measure);
    va_end(measure);
    if (length < 0) {
        traceFormatFailure("failure with vsnprintf. Format: ", format);
        return false;
    }
    const size_t size = static_cast<size_t>(length) + 1;
    MallocText buffer(static_cast<char*>(std::malloc(size)));
    if (!buffer) {
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "Out of storage");
        return false;
    }
    va_list again;
    va_copy(again, arguments);
    const int written = std::vsnprintf(buffer.get(), size, format.data(), again);
    va_end(again);
    if (written < 0) {
        traceFormatFailure("failure with vsnprintf. Format: ", format);
        return false;
    }
    if (static_cast<size_t>(written) >= size) {
        traceFormatFailure("wrong size returned from vsnprintf. Format: ", format);
        return false;
    }
    try {
        out = NEB_CString(buffer.get(), static_cast<size_t>(written));
    } catch (...) {
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "failure during buffer copy");
        return false;
    }
    return true;
}

NEB_CString NEB_System::format(const char* format, ...) {
    NEB_CString out;
    va_list arguments;
    va_start(arguments, format);
    const bool done = vformat(out, NEB_CString(format), arguments);
    va_end(arguments);
    if (!done)
        throw NEB_Exception(NEB_CString(kUnit), __LINE__, 0, 3);
    return out;
}

int NEB_System::formatSeconds(char* buffer, double seconds) {
    const double whole = std::trunc(seconds);
    const double fraction = std::fabs(seconds) - std::fabs(whole);
    const int milliseconds = std::isfinite(fraction) ? static_cast<int>(fraction * 1000) : 0;
    return std::sprintf(buffer, "%.0f.%03i", whole, milliseconds);
}

struct tm NEB_System::getLocalTime() {
    time_t now = ::time(nullptr);
    struct tm broken;
    ::localtime_r(&now, &broken);
    return broken;
}

NEB_CString NEB_System::formatTime(time_t time, const NEB_CString& format, size_t initialSize) {
    // A time the calendar cannot hold leaves nothing to format.
    struct tm broken;
    if (::localtime_r(&time, &broken) == nullptr)
        return NEB_CString();
    // strftime answers 0 both for a buffer that is too small and for a text
    // that is really empty. A byte before the format makes every result at
    // least one byte long, so 0 only ever means "too small"; a byte before
    // it cannot join a conversion, as one after a trailing "%" would.
    std::string marked("|");
    marked.append(format.data(), format.length());
    // One byte more for the marker.
    size_t size = std::min(std::max<size_t>(initialSize, 1), kLongestTimeText - 1) + 1;
    for (;;) {
        MallocText buffer(static_cast<char*>(std::malloc(size)));
        if (!buffer)
            throw NEB_OutOfMemoryException(NEB_CString(kUnit), __LINE__, 0);
        const size_t n = std::strftime(buffer.get(), size, marked.c_str(), &broken);
        if (n > 0)
            return NEB_CString(buffer.get() + 1, n - 1);
        // Widths in the format can ask for any length; beyond this one the
        // text is refused as one that cannot be held.
        if (size >= kLongestTimeText)
            throw NEB_OutOfMemoryException(NEB_CString(kUnit), __LINE__, 0);
        size = size > kLongestTimeText / 2 ? kLongestTimeText : size * 2;
    }
}

namespace {

// A unit word of the catalog, as it stands.
std::string unitWord(unsigned number, const char* key) {
    return toStd(NEB_NlsWrapper_getMessage(number, key).toCString());
}

void appendGroup(std::string& text, long value, const std::string& word) {
    char number[32];
    std::snprintf(number, sizeof number, "%02ld", value);
    if (!text.empty())
        text += ' ';
    text += number;
    text += ' ';
    text += word;
}

struct SizeUnit {
    double divisor;
    const char* format;
    unsigned number;
    const char* key;
};

const SizeUnit& sizeUnitOf(double bytes) {
    static const SizeUnit units[] = {
        {1099511627776.0, "%.3f", 1034, "NLS_TERABYTES"},
        {1073741824.0, "%.3f", 1035, "NLS_GIGABYTES"},
        {1048576.0, "%.3f", 1036, "NLS_MEGABYTES"},
        {1024.0, "%.3f", 1037, "NLS_KILOBYTES"},
        {1.0, "%.0f", 1038, "NLS_BYTES"},
    };
    if (bytes > 2199023255552.0)
        return units[0];
    if (bytes > 2147483648.0)
        return units[1];
    if (bytes > 9999999.0)
        return units[2];
    if (bytes > 9999.0)
        return units[3];
    return units[4];
}

std::string sizeNumber(const SizeUnit& unit, double bytes) {
    char number[512];
    std::snprintf(number, sizeof number, unit.format, bytes / unit.divisor);
    return number;
}

// Sizes beyond the signed range show as the largest one.
long long asSize(unsigned long bytes) {
    return bytes > static_cast<unsigned long>(LLONG_MAX) ? LLONG_MAX
                                                         : static_cast<long long>(bytes);
}

} // namespace

NEB_WString NEB_System::formatDuration(long seconds) {
    const long days = seconds / 86400;
    const long hours = seconds / 3600 - 24 * days;
    const long minutes = (seconds % 3600) / 60;
    const long secs = (seconds % 3600) % 60;
    std::string text;
    if (days > 0)
        appendGroup(text, days, days == 1 ? unitWord(1020, "NLS_DAY") : unitWord(1028, "NLS_DAYS"));
    if (days > 0 || hours > 0)
        appendGroup(text, hours, unitWord(1018, "NLS_HOURS"));
    if (days > 0 || hours > 0 || minutes > 0)
        appendGroup(text, minutes, unitWord(1010, "NLS_MINUTES"));
    appendGroup(text, secs, unitWord(1005, "NLS_SECONDS"));
    return fromStd(widen(text));
}

NEB_WString NEB_System::formatSize(long long bytes) {
    const double value = static_cast<double>(bytes);
    const SizeUnit& unit = sizeUnitOf(value);
    std::string text = sizeNumber(unit, value);
    text += ' ';
    text += unitWord(unit.number, unit.key);
    return fromStd(widen(text));
}

NEB_WString NEB_System::formatSizeToWidth(long long bytes, int width) {
    const double value = static_cast<double>(bytes);
    const SizeUnit& unit = sizeUnitOf(value);
    const size_t room = width > 0 ? static_cast<size_t>(width) : 0;
    std::string text = sizeNumber(unit, value).substr(0, room > 3 ? room - 3 : 0);
    text += ' ';
    text += unitWord(unit.number, unit.key);
    return fromStd(widen(text.substr(0, room)));
}

char* NEB_System::makePrintable(char* destination, const void* source, int length) {
    if (length <= 0)
        return destination;
    std::memcpy(destination, source, static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(destination[i]);
        if (c < 0x20 || c > 0x80)
            destination[i] = '.';
    }
    return destination;
}

NEB_CString NEB_System::hexDump(const void* address, size_t length, bool relativeOffsets) {
    const unsigned char* bytes = static_cast<const unsigned char*>(address);
    std::string text;
    text.reserve((length / 16 + 1) * 70);
    for (size_t offset = 0; offset < length; offset += 16) {
        unsigned char chunk[16];
        std::memset(chunk, 0, sizeof chunk);
        std::memcpy(chunk, bytes + offset, length - offset < 16 ? length - offset : 16);
        const unsigned int head =
            relativeOffsets
                ? static_cast<unsigned int>(offset)
                : static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(bytes + offset));
        // Head and hexadecimal groups take 50 characters, the text 16; the
        // line feed follows the text directly.
        char line[96];
        std::snprintf(line, sizeof line,
                      "%08x: %02x%02x %02x%02x %02x%02x %02x%02x %02x%02x %02x%02x %02x%02x "
                      "%02x%02x ",
                      head, chunk[0], chunk[1], chunk[2], chunk[3], chunk[4], chunk[5], chunk[6],
                      chunk[7], chunk[8], chunk[9], chunk[10], chunk[11], chunk[12], chunk[13],
                      chunk[14], chunk[15]);
        makePrintable(line + 50, chunk, 16);
        line[66] = '\n';
        text.append(line, 67);
    }
    return fromStd(text);
}

NEB_CString NEB_System::listToString(const NEB_Collection<NEB_CString>& list) {
    std::string text;
    NEB_UnsafeCollectionIterator<NEB_CString> it(list, true);
    while (it.next()) {
        const NEB_CString& element = it.valueRef();
        text += ' ';
        text.append(element.data(), element.length());
    }
    return fromStd(text);
}

void NEB_System::traceList(const NEB_Collection<NEB_CString>& list) {
    NEB_CString text("\nTracing list:");
    text += listToString(list);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, text.data());
}

void NEB_System::traceMatrix(const NEB_Collection<NEB_ArrayList<NEB_CString>>& matrix) {
    std::string text("\n\n");
    NEB_UnsafeCollectionIterator<NEB_ArrayList<NEB_CString>> rows(matrix, true);
    while (rows.next()) {
        NEB_UnsafeCollectionIterator<NEB_CString> fields(rows.valueRef(), true);
        while (fields.next()) {
            const NEB_CString& field = fields.valueRef();
            text += " -> ";
            text.append(field.data(), field.length());
        }
        text += '\n';
    }
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "outString.data()"
                                                         << "=" << text);
}

void NEB_System::traceMap(NEB_Map<NEB_CString, NEB_CString, NEB_ValHash<NEB_CString>>& map) {
    std::string text("\nTracing map:\n");
    NEB_UnsafeMapIterator<NEB_CString, NEB_CString, NEB_ValHash<NEB_CString>> it(map, true);
    while (it.next()) {
        text += '\'';
        text += toStd(it.key());
        text += "' -> '";
        text += toStd(it.value());
        text += "'\n";
    }
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, text);
}

NEB_CString NEB_System::objectToCString(const NEB_Serializable* object) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::EXTENDED);
    NEB_StringSerialization text;
    text.writeObject(object);
    return text.getText();
}

NEB_WString NEB_System::objectToString(const NEB_Serializable* object) {
    return NEB_WString(objectToCString(object));
}

// --- Mounts, space, directories and other statics ---------------------------

namespace {

// The mount table, open for reading; closed on every way out.
class MountTable {
public:
    explicit MountTable(int line) : mpTable(::setmntent("/etc/mtab", "r")) {
        if (mpTable == nullptr)
            throw NEB_IllegalStateException(NEB_CString(kUnit), line, 0);
    }
    ~MountTable() { ::endmntent(mpTable); }
    MountTable(const MountTable&) = delete;
    MountTable& operator=(const MountTable&) = delete;

    struct mntent* next() {
        return ::getmntent_r(mpTable, &mEntry, mText, sizeof mText);
    }

private:
    FILE* mpTable;
    struct mntent mEntry;
    char mText[4096];
};

struct statfs fileSystemOf(const NEB_CString& path, int line, bool asMessage) {
    struct statfs figures;
    if (::statfs(path.data(), &figures) == 0)
        return figures;
    const int err = errno;
    if (!asMessage)
        throw NEB_ErrnoException(kUnit, line, err, 0);
    throw NEB_Exception(NEB_NlsWrapper_getMessage(327, "UJF1318E", err, std::strerror(err)), 0, 3);
}

// The level of the sleep failure's trace line has no name of its own; the
// trace flag for everything includes it.
const unsigned int kTraceLevelBit26 = 0x4000000u;

} // namespace

void NEB_System::getUsedMountPointsLinux(NEB_Collection<NEB_CString>& mountPoints) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "getUsedMountPointsLinux");
    MountTable table(__LINE__);
    while (struct mntent* entry = table.next()) {
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "Mount point: '" << entry->mnt_dir << "'");
        if (entry->mnt_dir[0] != '\0')
            mountPoints.addElement(NEB_CString(entry->mnt_dir));
    }
}

bool NEB_System::isFileSystemMountedAtPath(const NEB_CString& path) {
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "isFileSystemMountedAtPath");
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "path.data()"
                                                         << "=" << path.data());
    NEB_List<NEB_CString> mountPoints;
    getUsedMountPointsLinux(mountPoints);
    return mountPoints.indexOf(path) != -1;
}

void NEB_System::getDeviceAndMountFromPath(const NEB_CString& path, NEB_CString& device,
                                           NEB_CString& mountPoint) {
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "getDeviceAndMountFromPath");
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN,
                  "Searching for mountpoint and device related to path: '" << path.data() << "'");
    struct stat target;
    if (::stat(path.data(), &target) != 0)
        throw NEB_ErrnoException(kUnit, __LINE__, errno, 0);
    bool found = false;
    {
        MountTable table(__LINE__);
        while (struct mntent* entry = table.next()) {
            NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "pFilesystemEntry->mnt_fsname"
                                                                 << "=" << entry->mnt_fsname);
            NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "pFilesystemEntry->mnt_dir"
                                                                 << "=" << entry->mnt_dir);
            struct stat mounted;
            if (::stat(entry->mnt_dir, &mounted) != 0) {
                NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "errorNumber"
                                                                     << "=" << errno);
                continue;
            }
            if (mounted.st_dev == target.st_dev) {
                device = NEB_CString(entry->mnt_fsname);
                mountPoint = NEB_CString(entry->mnt_dir);
                NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN,
                              "Found mountpoint :'" << entry->mnt_dir << "' and device: '"
                                                    << entry->mnt_fsname);
                found = true;
                break;
            }
        }
    }
    if (!found)
        throw NEB_Exception(NEB_NlsWrapper_getMessage(524, "FILE_SYSTEM_NOT_FOUND", path.data()), 0,
                            3);
}

unsigned long NEB_System::getAvailableSpaceInBytes(const NEB_CString& path) {
    const struct statfs figures = fileSystemOf(path, __LINE__, false);
    return static_cast<unsigned long>(figures.f_bavail) *
           static_cast<unsigned long>(figures.f_bsize);
}

unsigned long NEB_System::getFreeSpaceInBytes(const NEB_CString& path) {
    const struct statfs figures = fileSystemOf(path, __LINE__, true);
    return static_cast<unsigned long>(figures.f_bfree) *
           static_cast<unsigned long>(figures.f_bsize);
}

unsigned long NEB_System::getUsedSpaceInBytes(const NEB_CString& path) {
    const struct statfs figures = fileSystemOf(path, __LINE__, true);
    return static_cast<unsigned long>(figures.f_blocks - figures.f_bfree) *
           static_cast<unsigned long>(figures.f_bsize);
}

void NEB_System::checkMinimumFilesystemFreeSpace(const NEB_CString& fileName,
                                                 unsigned long requiredMegabytes) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "checkMinimumFilesystemFreeSpace");
    const unsigned long available = getAvailableSpaceInBytes(fileName);
    // A requirement beyond the byte range can never be met: it must not wrap
    // round to a small one.
    const unsigned long required =
        requiredMegabytes > (ULONG_MAX >> 20) ? ULONG_MAX : requiredMegabytes << 20;
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "requiredSpaceInBytes"
                                                         << "=" << required);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "fileName.data()"
                                                         << "=" << fileName.data());
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "freeSpaceInBytes"
                                                         << "=" << available);
    if (available < required) {
        const NEB_CString requiredText = formatSizeToWidth(asSize(required), 9).toCString();
        const NEB_CString availableText = formatSizeToWidth(asSize(available), 9).toCString();
        throw NEB_Exception(
            NEB_NlsWrapper_getMessage(328, "INSUFFICIENT_FREESPACE", requiredText.data(),
                                      getAbsolutePath(fileName).data(), availableText.data()),
            0, 3);
    }
}

namespace {

[[noreturn]] void throwNotCreated(const NEB_CString& path, int err) {
    throw NEB_Exception(NEB_NlsWrapper_getMessage(8715, "FAILED_TO_CREATE_DIR", path.data(),
                                                  neb_errno_text(err).data()),
                        0, 3);
}

NEB_CString textOf(const std::string& path) {
    return NEB_CString(path.data(), path.size());
}

// Removes what the walk finds, each entry by its name inside its directory:
// files and links as they come, every directory once it is empty, the tree
// itself last.
class TreeRemoval : public psTreeVisitor {
public:
    int entry(int directory, const char* name, const std::string& path,
              const struct stat&) override {
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "Removing file: " << path);
        if (::unlinkat(directory, name, 0) != 0)
            throw NEB_FileIOException(textOf(path), errno, NEB_FileIOException::WRITE, 0);
        return 0;
    }
    int leave(int parent, const char* name, const std::string& path) override {
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "Removing directory: " << path);
        if (::unlinkat(parent, name, AT_REMOVEDIR) != 0)
            throw NEB_ErrnoException(kUnit, __LINE__, errno, 0);
        return 0;
    }
    int failed(psTreeStep step, const std::string& path, int error) override {
        switch (step) {
        case PS_TREE_OPEN:
            throw NEB_FileIOException(textOf(path), error, NEB_FileIOException::OPEN, 0);
        case PS_TREE_READ:
            throw NEB_FileIOException(textOf(path), error, NEB_FileIOException::READDIR, 0);
        case PS_TREE_LOOK:
            throw NEB_FileIOException(textOf(path), error, NEB_FileIOException::STATUS, 0);
        case PS_TREE_CLIMB:
            break;
        }
        throw NEB_ErrnoException(kUnit, __LINE__, error, 0);
    }
};

} // namespace

int NEB_System::makeDir(const NEB_CString& path) {
    // Every permission the file-creation mask lets through: the mask is
    // never read, so it never changes under other threads.
    errno = 0;
    if (::mkdir(path.data(), 0777) == 0)
        return 0;
    if (errno != EEXIST)
        return -1;
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "Directory is already there, ignoring error");
    errno = EEXIST;
    return 0;
}

void NEB_System::makeDirHier(const NEB_CString& name, bool doChangeMode, bool doChangeOwner,
                             unsigned int fileMode, int userid, int groupid) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "makeDirHier");
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "name.data()"
                                                         << "=" << name.data());
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "doChangeMode"
                                                         << "=" << doChangeMode);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "doChangeOwner"
                                                         << "=" << doChangeOwner);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "fileMode"
                                                         << "=" << fileMode);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "userid"
                                                         << "=" << userid);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "groupid"
                                                         << "=" << groupid);
    if (name.isEmpty() || name[0] != '/') {
        NEB_CString quoted("'");
        quoted += name;
        quoted += "'";
        throw NEB_IllegalParameterException(NEB_WString(quoted), NEB_WString("absolute path"),
                                            NEB_CString(kUnit), __LINE__, 0);
    }
    // Each component is looked up and made inside the descriptor of the one
    // before it: a link put on the way is never followed unless its owner
    // could have made the directory anyway. Mode and owner are changed
    // through the new directory's own descriptor.
    class Changes : public psDirMaker {
    public:
        Changes(bool mode, bool owner, unsigned int fileMode, int userid, int groupid)
            : mMode(mode), mOwner(owner), mFileMode(fileMode), mUser(userid), mGroup(groupid) {}
        int made(int fd, const std::string&) override {
            if (mMode) {
                // A mode is changed only through a descriptor opened for reading.
                psDescriptor readable(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (readable.get() < 0 ||
                    ::fchmod(readable.get(), static_cast<mode_t>(mFileMode)) != 0)
                    throw NEB_ErrnoException(kUnit, __LINE__, errno, 0);
            }
            if (mOwner && ::fchownat(fd, "", static_cast<uid_t>(mUser), static_cast<gid_t>(mGroup),
                                     AT_EMPTY_PATH) != 0)
                throw NEB_ErrnoException(kUnit, __LINE__, errno, 0);
            return 0;
        }
        void existed(const std::string&) override {
            NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN,
                          "Directory is already there, ignoring error");
        }

    private:
        bool mMode, mOwner;
        unsigned int mFileMode;
        int mUser, mGroup;
    } changes(doChangeMode, doChangeOwner, fileMode, userid, groupid);
    // Every permission the file-creation mask lets through: the mask is
    // never read, so it never changes under other threads.
    psMakeFailure failure;
    if (psFileMakeDirs(std::string(name.data(), name.length()), 0777, &changes, &failure) == 0)
        return;
    if (failure.step == PS_MAKE_ENTER)
        throw NEB_ErrnoException(kUnit, __LINE__, failure.error, 0);
    throwNotCreated(textOf(failure.path), failure.error);
}

void NEB_System::rmDirHier(NEB_CString path) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "rmDirHier");
    // The path exactly as given: blanks belong to the name.
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "path.data()"
                                                         << "=" << path.data());
    if (!NEB_File::exists(path, 2))
        return;
    // The one rule of every tree removal: never the root however it is
    // written, and a link named as the tree is not followed.
    psTreeTop top;
    switch (psFileTreeOpenTop(path.data(), top)) {
    case PS_TOP_OPENED:
        break;
    case PS_TOP_ROOT:
        throw NEB_IllegalStateException(NEB_WString(L"I will not delete /"), NEB_CString(kUnit),
                                        __LINE__, 0);
    case PS_TOP_FAILED:
        throw NEB_FileIOException(textOf(top.parentPath), errno, NEB_FileIOException::OPEN, 0);
    case PS_TOP_NONE:
        return;
    }
    TreeRemoval removal;
    psFileTreeWalk(top.parent.get(), top.name.c_str(), top.path, removal);
}

NEB_CString NEB_System::getHostName() {
    char name[64];
    if (::gethostname(name, sizeof name) != 0 || std::memchr(name, '\0', sizeof name) == nullptr)
        return NEB_CString("unknown");
    return NEB_CString(name);
}

NEB_CString NEB_System::readPassword() {
    const char* line = ::getpass("");
    return NEB_CString(line);
}

void NEB_System::sleepMilliseconds(unsigned long milliseconds) {
    struct timespec remaining;
    remaining.tv_sec = static_cast<time_t>(milliseconds / 1000);
    remaining.tv_nsec = static_cast<long>((milliseconds % 1000) * 1000000);
    while (::nanosleep(&remaining, &remaining) != 0) {
        if (errno == EINTR)
            continue;
        const int err = errno;
        NEB_SYS_TRACE(kTraceLevelBit26, "Exception by sleeping! errno=" << err);
        throw NEB_ErrnoException(kUnit, __LINE__, err, 0);
    }
}

void NEB_System::sleepDependentOnEnvVar(unsigned long defaultSleepTime,
                                        const NEB_CString& sleepTimeEnvironmentVariableName,
                                        bool inSeconds) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "sleepDependentOnEnvVar");
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "defaultSleepTime"
                                                         << "=" << defaultSleepTime);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN,
                  "sleepTimeEnvironmentVariableName.data()"
                      << "=" << sleepTimeEnvironmentVariableName.data());
    unsigned long time = defaultSleepTime;
    if (isEnvSet(sleepTimeEnvironmentVariableName))
        time = toUnsignedLong(getenv(sleepTimeEnvironmentVariableName).data(), 10);
    if (time == 0)
        return;
    if (inSeconds) {
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "Sleeping for: " << time << " s");
        // Seconds beyond the range of milliseconds sleep as long as can be
        // asked for, never a wrapped short time.
        sleepMilliseconds(time > ULONG_MAX / 1000 ? ULONG_MAX : time * 1000);
    } else {
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "Sleeping for: " << time << " ms");
        sleepMilliseconds(time);
    }
}

long NEB_System::getMemorySizeInBytes() {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "getMemorySizeInBytes");
    return ::sysconf(_SC_PHYS_PAGES) * ::sysconf(_SC_PAGESIZE);
}
