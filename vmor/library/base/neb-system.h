// Static operating-system services of the base library: the process's
// arguments and environment, path texts, the running executable, number,
// size, duration and time texts, users, groups and identities, shell
// commands, mounts and free space, directory trees and a few other statics.
//
// The operations that run commands, switch identities, mount or delete trees
// act for the whole process: they are meant for a program that runs as root
// and knows what it asks for.
#ifndef NEB_SYSTEM_H
#define NEB_SYSTEM_H

#include <cstdarg>
#include <cstddef>
#include <ctime>

#include "neb-cstring.h"
#include "neb-wstring.h"

class NEB_Mutex;
class NEB_Serializable;
template <class T> class NEB_Collection;
template <class T> class NEB_List;
template <class T> class NEB_ArrayList;
template <class K> struct NEB_ValHash;
template <class K, class V, class H> class NEB_Map;

class NEB_System {
public:
    virtual ~NEB_System();
    // Assigning an object to itself is harmless; anything else is a misuse of
    // a class that exists only for its statics.
    virtual NEB_System& operator=(const NEB_System& other);

    // --- Arguments -------------------------------------------------------
    // The vector is kept, not copied: it must live as long as the process.
    static void setArgs(int argc, char** argv);
    static bool isArgsSet();
    static void getArgs(int& argc, char**& argv);
    static const char* getArg(int index);

    // --- Environment (serialised by the system mutex) ---------------------
    static NEB_WString getenv(const NEB_WString& name);
    static NEB_CString getenv(const NEB_CString& name);
    static NEB_CString getenv(const char* name) { return getenv(NEB_CString(name)); }
    static bool isEnvSet(const NEB_CString& name);
    static bool isEnvSet(const NEB_WString& name);
    static bool isEnvSet(const char* name) { return isEnvSet(NEB_CString(name)); }
    static void setenv(const NEB_CString& name, const NEB_CString& value);
    static NEB_WString getEnvironment();
    static NEB_CString getLibraryPathVariableName();
    static NEB_CString getTempDir();

    // --- Paths (texts only, "/" is the one separator) ---------------------
    static NEB_WString getCurrentDirectory();
    static NEB_WString normalizePath(const NEB_WString& path);
    static NEB_CString normalizePath(const NEB_CString& path);
    static NEB_WString getAbsolutePath(const NEB_WString& path, const NEB_WString& baseDirectory);
    static NEB_CString getAbsolutePath(const NEB_CString& path, const NEB_CString& baseDirectory);
    static NEB_WString getAbsolutePath(const NEB_WString& path);
    static NEB_CString getAbsolutePath(const NEB_CString& path);
    static NEB_WString dirname(const NEB_WString& path);
    static NEB_CString dirname(const NEB_CString& path);
    static NEB_WString basename(const NEB_WString& path, const NEB_WString& suffix);
    static NEB_CString basename(const NEB_CString& path, const NEB_CString& suffix);
    static bool isDirectory(const NEB_CString& path);
    static bool isDirectory(const NEB_WString& path);
    static bool isDirectory(const char* path) { return isDirectory(NEB_CString(path)); }

    // --- The running executable ------------------------------------------
    static NEB_CString getExecutablePath();
    static NEB_CString getExecutableDir();
    static NEB_CString getExecutableName();

    // --- Number, size, duration and time texts ----------------------------
    static NEB_WString numberToString(long long value);
    static NEB_CString numberToCString(long long value);
    // At least width characters, a "-" inside them; a longer number is kept
    // whole and a width below 1 pads nothing.
    static NEB_CString numberToZeroPaddedString(long long value, int width);
    // strtoul; a range or base error throws NEB_ErrnoException.
    static unsigned long toUnsignedLong(const char* text, int base);
    // Not empty, one optional leading "-", then digits only ("-" alone counts).
    static bool isNumber(const NEB_CString& text);
    static NEB_CString getTextAfterLastComma(const NEB_CString& text);
    // False (traced) when the text cannot be formatted; out is then unchanged.
    static bool vformat(NEB_CString& out, const NEB_CString& format, va_list arguments);
    // The format is the caller's own, never outside data: NEB_Exception
    // (RNV9200E) when it cannot be formatted.
    static NEB_CString format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // "12.345" for 12.3456; the caller's buffer must hold the text.
    static int formatSeconds(char* buffer, double seconds);
    static struct tm getLocalTime();
    // strftime of the local time, the buffer doubling from initialSize; the
    // empty text when the format yields nothing or the time has no local
    // calendar date. A text beyond 16 MB (a format's widths can ask for any
    // length) is refused with NEB_OutOfMemoryException.
    static NEB_CString formatTime(time_t time, const NEB_CString& format, size_t initialSize);
    // "01 day 02 hours 03 minutes 04 seconds" with the catalog's unit words,
    // from the largest unit that is not 0.
    static NEB_WString formatDuration(long seconds);
    // "9.766 KB": the number and the catalog's unit word.
    static NEB_WString formatSize(long long bytes);
    // formatSize cut to at most width characters (the number to width - 3).
    static NEB_WString formatSizeToWidth(long long bytes, int width);
    // One line per 16 bytes: offset (or address), hexadecimal groups, text.
    static NEB_CString hexDump(const void* address, size_t length, bool relativeOffsets);
    // Copies length bytes; each outside 0x20 to 0x80 becomes ".".
    static char* makePrintable(char* destination, const void* source, int length);
    // Each element after one blank.
    static NEB_CString listToString(const NEB_Collection<NEB_CString>& list);
    static void traceList(const NEB_Collection<NEB_CString>& list);
    static void traceMatrix(const NEB_Collection<NEB_ArrayList<NEB_CString>>& matrix);
    static void traceMap(NEB_Map<NEB_CString, NEB_CString, NEB_ValHash<NEB_CString>>& map);
    // The object in the tagged text format, class name and brackets included;
    // a null pointer gives the null object.
    static NEB_WString objectToString(const NEB_Serializable* object);
    static NEB_CString objectToCString(const NEB_Serializable* object);

    // --- Users, groups and identities -----------------------------------------
    // Lookups answer "" or -1 for an unknown name or id and throw
    // NEB_ErrnoException when the user or group database fails.
    static int getuid();
    static int geteuid();
    static int getgid();
    static NEB_WString getUserName(unsigned int uid);
    static NEB_CString getUserNameCString(unsigned int uid);
    static NEB_WString getHomeDirForUser(const NEB_WString& userName);
    static int getUidForUser(const NEB_CString& userName);
    static int getGidForUid(unsigned int uid);
    static NEB_CString getGroupName(unsigned int gid);
    static NEB_CString getGroupNameForUser(const NEB_CString& userName);
    static bool userExists(const NEB_CString& userName);
    // NEB_Exception RNV6910E when the system refuses.
    static void setuid(unsigned int uid);
    static void seteuid(unsigned int uid);
    // NEB_Exception RNV6911E when the system refuses, and also when the
    // process does not end with effective user id 0.
    static void setreuid(unsigned int realUid, unsigned int effectiveUid);

    // While a command runs, a process raised to root (real user id not 0,
    // effective id 0) takes the effective id as its real one, so the shell
    // does not drop the effective identity. Other identities stay as they
    // are. The identities are put back by
    // restore, or on any other way out of the scope; a failure to put them
    // back while an exception is already on its way is traced, not thrown.
    class IdentitySwitch {
    public:
        IdentitySwitch();
        ~IdentitySwitch();
        IdentitySwitch(const IdentitySwitch&) = delete;
        IdentitySwitch& operator=(const IdentitySwitch&) = delete;
        // Puts the identities back now; a failure is thrown (RNV6911E).
        void restore();
        bool switched() const { return mSwitched; }
        int realUid() const { return mRealUid; }
        int effectiveUid() const { return mEffectiveUid; }

    private:
        int mRealUid;
        int mEffectiveUid;
        bool mSwitched;
    };

    // --- Shell commands -------------------------------------------------------
    // The text as one word of the shell: in single quotes, each single quote
    // inside closed, escaped and reopened.
    static NEB_CString quoteShellWord(const NEB_CString& text);
    // The text for a trace or a message, with the values of secrets replaced
    // by "***" and every other byte as it was. A name is secret when it
    // contains password, passwd, secret, token or cred, or when one of its
    // words (split at "-" and "_") is pass, pwd or key, in any case. Its value
    // is masked in "name=value" and "name:value" (as words, as items of a
    // comma-separated option list, where ",," stays inside a value, and in an
    // option list glued to "-o"), "name = value", "\"name\": \"value\"" and,
    // for an option beginning with "-", "--name value". Also masked: what
    // follows "%" in a user= or username= value and in the word after -U,
    // and what follows ":" in the word after -u and in a URL's user
    // information. The text is read as the shell reads it: quoted words count
    // as their contents, and a value ends where the shell's word ends (an
    // option's value) or at the list's next comma (a bare name's); the quotes
    // a value opened or closed are put back after the mask. Masking twice
    // changes nothing.
    static NEB_CString maskSecrets(const NEB_CString& text);
    // "/bin/sh -c " when the process runs the command as itself (also
    // whenever neither the real nor the effective user id is 0), else
    // "/bin/su - '<user>' -c ": the named user, or with none named the user
    // the process acts for (the effective user of a root process that
    // lowered its effective id, else the real user). A user name beginning
    // with "-" is refused (NEB_IllegalParameterException).
    static NEB_CString getShellPrefix(const NEB_CString& userName);
    // Runs the command through the shell prefix and appends its standard
    // output to output; the exit code, or the signal number of a killed one.
    static int executeSysCommand(const NEB_CString& command, NEB_CString& output,
                                 const NEB_CString& userName, bool langC);
    // As executeSysCommand; a return code other than 0 throws NEB_Exception
    // SYSTEM_COMMAND_NOT_SUCCESSFUL (command, output).
    static void executeSysCommandEvaluateRc(const NEB_CString& command, NEB_CString& output,
                                            const NEB_CString& userName, bool langC);
    // The variable's value in the user's login shell, exactly, followed by a
    // newline (an unset variable gives the newline alone). The name must be a
    // plain shell name (NEB_IllegalParameterException otherwise).
    static int getEnvForUser(const NEB_CString& variable, NEB_CString& output,
                             const NEB_CString& userName, bool langC);
    // The groups the user's "groups" command lists.
    static NEB_List<NEB_CString> getGroupsForUser(const NEB_CString& userName);
    // One row per line that is not empty, split at the separator; with
    // onlyMatchingLines lines without the separator are left out.
    static void parseStringMatrix(const NEB_CString& text, const NEB_CString& separator,
                                  NEB_Collection<NEB_ArrayList<NEB_CString>>& matrix,
                                  bool onlyMatchingLines);
    // Runs the command as root with LANG=C and parses its output; a return
    // code other than 0 throws NEB_CmdlineException.
    static void executeAndParseResults(const NEB_CString& command, const NEB_CString& separator,
                                       NEB_Collection<NEB_ArrayList<NEB_CString>>& matrix,
                                       bool onlyMatchingLines);
    static void mountNfs(const NEB_CString& source, const NEB_CString& mountPoint,
                         const NEB_CString& mountOptions);
    static void unmount(const NEB_CString& path);
    static int flushFileSystems();
    // The command's exit code, or the raw wait status when a signal ended it
    // or no shell could be started (-1 also when no pipe opens). Its standard
    // input is empty; nothing is collected.
    static int executeWithPopen(const NEB_CString& command);
    static int executeWithSystem(const NEB_CString& command);

    // --- Mounts, space, directories and other statics -------------------------
    static void getUsedMountPointsLinux(NEB_Collection<NEB_CString>& mountPoints);
    // Exact text comparison with the mount table's directories.
    static bool isFileSystemMountedAtPath(const NEB_CString& path);
    static void getDeviceAndMountFromPath(const NEB_CString& path, NEB_CString& device,
                                          NEB_CString& mountPoint);
    static unsigned long getAvailableSpaceInBytes(const NEB_CString& path);
    static unsigned long getFreeSpaceInBytes(const NEB_CString& path);
    static unsigned long getUsedSpaceInBytes(const NEB_CString& path);
    // NEB_Exception INSUFFICIENT_FREESPACE when less is available to an
    // ordinary user than the requirement.
    static void checkMinimumFilesystemFreeSpace(const NEB_CString& fileName,
                                                unsigned long requiredMegabytes);
    // 0 when the directory was created or something of that name exists,
    // -1 (errno set) otherwise. The file-creation mask applies.
    static int makeDir(const NEB_CString& path);
    // Creates every missing directory of an absolute path; mode and owner
    // are set on those it created. A link on the way is followed only when
    // root or the effective user owns it.
    static void makeDirHier(const NEB_CString& name, bool doChangeMode, bool doChangeOwner,
                            unsigned int fileMode, int userid, int groupid);
    // Removes a directory tree; links inside it are removed, never followed,
    // and a link given as the tree is left alone. The path is taken exactly
    // as given and names what the kernel names ("a/link/../b" is below the
    // link's target). The root is refused.
    static void rmDirHier(NEB_CString path);
    static NEB_CString getHostName();
    static NEB_CString readPassword();
    static void sleepMilliseconds(unsigned long milliseconds);
    static void sleepDependentOnEnvVar(unsigned long defaultSleepTime,
                                       const NEB_CString& sleepTimeEnvironmentVariableName,
                                       bool inSeconds);
    static long getMemorySizeInBytes();

protected:
    // Never instantiated; only the statics are used.
    NEB_System() = default;

private:
    static char** mArgv;
    static int mArgc;
    static NEB_Mutex mMutex;
};

#endif
