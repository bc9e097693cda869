// Static operating-system services of the base library: the process's
// arguments and environment, path texts, the running executable, number texts
// and user and group lookups.
#ifndef NEB_SYSTEM_H
#define NEB_SYSTEM_H

#include "neb-cstring.h"
#include "neb-wstring.h"

class NEB_Mutex;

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

    // --- Number texts ----------------------------------------------------
    static NEB_WString numberToString(long long value);
    static NEB_CString numberToCString(long long value);
    static unsigned long toUnsignedLong(const char* text, int base);

    // --- Users and groups ------------------------------------------------
    static int getuid();
    static int geteuid();
    static int getgid();
    static NEB_WString getUserName(unsigned int uid);
    static NEB_CString getUserNameCString(unsigned int uid);
    static NEB_CString getGroupName(unsigned int gid);

protected:
    // Never instantiated; only the statics are used.
    NEB_System() = default;

private:
    static char** mArgv;
    static int mArgc;
    static NEB_Mutex mMutex;
};

#endif
