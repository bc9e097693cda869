// The process-wide diagnostic trace: one stream, a flag word that selects the
// statements that write, and a recursive mutex that serialises all writing.
// Until a stream is handed over, every statement finds it disabled and a
// request for the stream yields a stream on "/dev/null".
//
// A trace statement reads the enabled flag and the flag word without the lock
// (both are atomic), then writes under the trace mutex:
//     if (NEB_DefaultTrace::isOn(level)) {
//         NEB_DefaultTrace::Lock lock;
//         NEB_DefaultTrace::getStream(level, "neb-x", __LINE__) << text << "" << std::endl;
//     }
#ifndef NEB_DEFAULTTRACE_H
#define NEB_DEFAULTTRACE_H

#include <atomic>
#include <ostream>

#include "neb-cstring.h"
#include "neb-wstring.h"

class NEB_DefaultTrace {
public:
    enum Flag : unsigned int {
        FILEIO_MIN = 0x1,
        FILEIO_MAX = 0x2,
        COMPR_MIN = 0x4,
        COMPR_MAX = 0x8,
        MUX_MIN = 0x10,
        MUX_MAX = 0x20,
        QBX_MIN = 0x40,
        QBX_MAX = 0x80,
        ASYNC_MIN = 0x100,
        ASYNC_MAX = 0x200,
        APPLICATION_MIN = 0x400,
        APPLICATION_MAX = 0x800,
        SYSCALL_MIN = 0x1000,
        SYSCALL_MAX = 0x2000,
        COMM_MIN = 0x4000,
        COMM_MAX = 0x8000,
        DEADLOCK_MIN = 0x10000,
        DEADLOCK_MAX = 0x20000,
        KELDA_MIN = 0x40000,
        KELDA_MAX = 0x80000,
        KORVU_MIN = 0x100000,
        KORVU_MAX = 0x200000,
        EXTENDED = 0x1000000,
        SOCKET_DATA = 0x2000000,
        ALL = 0xFFFFFFFFu
    };

    // Holds the trace mutex for a scope.
    class Lock {
    public:
        Lock();
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
    };

    // Holds the trace mutex and points the trace at the null stream for a
    // scope, then gives the previous stream back. Unlike setStream it writes
    // no lines and closes nothing: an owned trace file stays open.
    class NullStreamScope {
    public:
        NullStreamScope();
        ~NullStreamScope();
        NullStreamScope(const NullStreamScope&) = delete;
        NullStreamScope& operator=(const NullStreamScope&) = delete;

    private:
        Lock mLock;
        std::ostream* mpSaved;
        bool mSavedOwned;
    };

    static bool isEnabled() { return sEnabled.load(std::memory_order_relaxed); }
    static unsigned int getFlags() { return sFlags.load(std::memory_order_relaxed); }
    // Whether a statement of this level writes: the trace is enabled and the
    // level shares a bit with the flag word (level ALL: any flag set).
    static bool isOn(unsigned int level) {
        if (!isEnabled())
            return false;
        unsigned int flags = getFlags();
        return level == ALL ? flags != 0 : (flags & level) != 0;
    }

    // The caller holds the trace mutex. The stream with the line prefix
    // written, or the null stream when no trace was ever started.
    static std::ostream& getStream(unsigned int level, const char* file, int line);
    static std::ostream& getStream(unsigned int level);
    // One complete line under the trace mutex; write errors are swallowed.
    static void writeLine(unsigned int level, const char* file, int line,
                          const NEB_CString& text) noexcept;
    static std::ostream& getNullStream();
    static NEB_CString getTimeOfDay();
    static NEB_CString getFlagNames();

    // Every _MAX flag adds its _MIN flag.
    static void setFlags(unsigned int flags);
    // Starts a trace on stream; an owned stream is deleted when replaced or
    // stopped.
    static void setStream(std::ostream* stream, bool owned);
    static void setDefaultStream(std::ostream* stream, unsigned int flags);
    static bool hasDefaultStream();
    static void stop();
    static void setMaxSize(long long size);
    // Records the command line for the header; secrets are masked.
    static void setCommandLine(int argc, char** argv);
    static void dumpFile(const NEB_WString& path);
    static void writeMemoryUsage();

    // Whether a name (of an environment variable or an option) looks like it
    // holds a secret: password, passwd, pwd, secret, token, key, credential.
    static bool looksSecret(const char* name, size_t length);

private:
    // The memory report; reportHeap: PWG_PRINT_MEMORY_USAGE is set, read by
    // the caller before the trace mutex is taken.
    static void writeMemoryUsage(bool reportHeap);

    static std::atomic<bool> sEnabled;
    static std::atomic<unsigned int> sFlags;
};

#endif
