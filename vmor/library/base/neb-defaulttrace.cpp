/*
 * Implements the process-wide trace declared in neb-defaulttrace.h: file-scope state holds the
 * current stream, whether the trace owns it, a fallback stream with its flags, and a masked copy
 * of the command line, all guarded by one mutex. setStream starts a trace and writes a header with
 * the time, command line, environment (secret values masked) and user and group ids, and setFlags
 * stores the flag word. Each written line then goes through writePrefix, which stamps the time,
 * level and thread. stop either falls back to the default stream or writes a memory report and an
 * end line, then disables tracing.
 */
#include "neb-defaulttrace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iomanip>
#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "neb-exithook.h"
#include "neb-msgstring.h"
#include "neb-mutex.h"
#include "neb-outofmemoryexception.h"
#include "neb-reporter.h"
#include "neb-system.h"

extern char** environ;

static NEB_ExitHook sExitHook;

// Atomic so that isOn can test them without the mutex; every writer still takes the mutex before
// touching the stream.
std::atomic<bool> NEB_DefaultTrace::sEnabled{false};
std::atomic<unsigned int> NEB_DefaultTrace::sFlags{0};

namespace {

NEB_Mutex sMutex;
// The stream lines go to; it stays set after stop on a stream the trace does not own, but
// isEnabled then keeps every caller away from it.
std::ostream* sStream = nullptr;
bool sOwnsStream = false;
// Remembered by setDefaultStream; stop returns to this stream and its flags instead of ending the
// trace.
std::ostream* sDefaultStream = nullptr;
unsigned int sDefaultFlags = 0;
NEB_CString* spCommandLine = nullptr;
std::streampos sWrapOffset = 0;
std::atomic<long long> sMaxSize{53687091200LL};
long long sLastHeapUsed = 0;

// The union of every _MAX bit in the Flag enum; EXTENDED and SOCKET_DATA are outside it and imply
// nothing.
const unsigned int MAX_FLAGS = 0x2AAAAAu;

struct FlagName {
    unsigned int flag;
    const char* name;
};

// Table order decides the order of getFlagNames, _MAX before its _MIN.
const FlagName FLAG_NAMES[] = {
    {0x2, "FILEIO_MAX"},     {0x1, "FILEIO_MIN"},        {0x8, "COMPR_MAX"},
    {0x4, "COMPR_MIN"},      {0x20, "MUX_MAX"},          {0x10, "MUX_MIN"},
    {0x80, "QBX_MAX"},       {0x40, "QBX_MIN"},          {0x200, "ASYNC_MAX"},
    {0x100, "ASYNC_MIN"},    {0x800, "APPLICATION_MAX"}, {0x400, "APPLICATION_MIN"},
    {0x2000, "SYSCALL_MAX"}, {0x1000, "SYSCALL_MIN"},    {0x8000, "COMM_MAX"},
    {0x4000, "COMM_MIN"},    {0x20000, "DEADLOCK_MAX"},  {0x10000, "DEADLOCK_MIN"},
    {0x80000, "KELDA_MAX"},  {0x40000, "KELDA_MIN"},     {0x200000, "KORVU_MAX"},
    {0x100000, "KORVU_MIN"}, {0x1000000, "EXTENDED"},    {0x2000000, "SOCKET_DATA"},
};

std::ostream& write(std::ostream& out, const NEB_CString& text) {
    return out.write(text.data(), static_cast<std::streamsize>(text.length()));
}

// The caller holds the trace mutex and a current stream exists.
void writePrefix(std::ostream& out, unsigned int level, const char* file, int line,
                 bool withPlace) {
    // Once the stream has grown past the maximum size, writing restarts at the wrap offset, so a
    // trace file does not keep growing; a stream that cannot report its position (tellp gives -1)
    // is never wrapped.
    std::streampos position = out.tellp();
    if (position != std::streampos(-1) &&
        static_cast<long long>(position) > sMaxSize.load(std::memory_order_relaxed))
        out.seekp(sWrapOffset);
    write(out, NEB_DefaultTrace::getTimeOfDay()) << " ";
    // Example prefix: "12:03:04.567       10 (id) file:42 ", with the level in hex right-aligned
    // in eight columns and the calling thread's id in parentheses; the base goes back to decimal
    // at the end so the caller's numbers are not printed in hex.
    out << std::hex << std::nouppercase << std::setw(8) << std::setfill(' ') << std::right << level
        << " (" << pthread_self() << ") ";
    if (withPlace) {
        if (file == nullptr)
            out.setstate(std::ios::badbit);
        else
            out << file << ":" << std::dec << line << " ";
    }
    out << std::dec;
}

void line0(std::ostream& out, const char* text, const NEB_CString& more = NEB_CString()) {
    writePrefix(out, 0, "unknown", 0, true);
    out << text;
    write(out, more) << "" << std::endl;
}

void writeHeader(std::ostream& out) {
    char started[64];
    std::time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    if (std::strftime(started, sizeof started, "%c", &local) == 0)
        started[0] = '\0';
    line0(out, "trace started at ", NEB_CString(started));
    if (spCommandLine != nullptr)
        line0(out, "command=", *spCommandLine);
    out << "----- ENVIRONMENT -----" << std::endl;
    // Each "NAME=value" entry whose name looks secret is written as "NAME=***"; an entry without
    // '=' is written whole.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals != nullptr && NEB_DefaultTrace::looksSecret(*entry, equals - *entry))
            out.write(*entry, equals - *entry + 1) << "***" << std::endl;
        else
            out << *entry << std::endl;
    }
    out << "----- END ENVIRONMENT -----" << std::endl;
    int uid = NEB_System::getuid();
    out << "user id    = " << uid << std::endl;
    write(out << "user name  = ", NEB_System::getUserNameCString(uid)) << std::endl;
    int euid = NEB_System::geteuid();
    out << "eff. uid   = " << euid << std::endl;
    write(out << "eff. name  = ", NEB_System::getUserNameCString(euid)) << std::endl;
    int gid = NEB_System::getgid();
    out << "group id   = " << gid << std::endl;
    write(out << "group name = ", NEB_System::getGroupName(gid)) << std::endl;
}

// Deletes only a stream the trace owns; a borrowed stream is just forgotten.
void closeStream() {
    if (sOwnsStream)
        delete sStream;
    sStream = nullptr;
    sOwnsStream = false;
}

bool beginsWithDash(const char* text) {
    return text[0] == '-';
}

// "name=value" with a secret-looking name: "name=***".
bool appendMaskedAssignment(NEB_CString& record, const char* argument) {
    // Leading dashes are skipped for the name test, but the record keeps them: "--token=abc"
    // becomes "--token=***".
    const char* name = argument;
    while (*name == '-')
        ++name;
    const char* equals = std::strchr(name, '=');
    if (equals == nullptr || !NEB_DefaultTrace::looksSecret(name, equals - name))
        return false;
    record.append(" \"");
    record.append(argument, static_cast<size_t>(equals - argument) + 1);
    record.append("***\"");
    return true;
}

void appendQuoted(NEB_CString& record, const char* argument) {
    record.append(" \"");
    record.append(argument);
    record.append("\"");
}

} // namespace

NEB_DefaultTrace::Lock::Lock() {
    sMutex.lock();
}

NEB_DefaultTrace::Lock::~Lock() {
    sMutex.unlock();
}

NEB_DefaultTrace::NullStreamScope::NullStreamScope()
    : mLock(), mpSaved(sStream), mSavedOwned(sOwnsStream) {
    // The mutex taken by mLock stays held for the whole scope, so other threads wait rather than
    // write into the null stream.
    sStream = &getNullStream();
    // A setStream inside the scope must not delete the null stream.
    sOwnsStream = false;
}

NEB_DefaultTrace::NullStreamScope::~NullStreamScope() {
    sStream = mpSaved;
    sOwnsStream = mSavedOwned;
}

std::ostream& NEB_DefaultTrace::getNullStream() {
    Lock lock;
    // A stream without a buffer takes every write and keeps nothing: no
    // descriptor is held that child programs could inherit.
    static std::ostream nullStream(nullptr);
    return nullStream;
}

std::ostream& NEB_DefaultTrace::getStream(unsigned int level, const char* file, int line) {
    // Callers are expected to hold the trace mutex, as the header states; without a stream or
    // while disabled, the text goes nowhere.
    if (sStream == nullptr || !isEnabled())
        return getNullStream();
    writePrefix(*sStream, level, file, line, true);
    return *sStream;
}

std::ostream& NEB_DefaultTrace::getStream(unsigned int level) {
    if (sStream == nullptr || !isEnabled())
        return getNullStream();
    writePrefix(*sStream, level, nullptr, 0, false);
    return *sStream;
}

void NEB_DefaultTrace::writeLine(unsigned int level, const char* file, int line,
                                 const NEB_CString& text) noexcept {
    try {
        // Taken inside the try so that an exception from writing is swallowed together with the
        // lock release, keeping the noexcept promise.
        Lock lock;
        if (sStream == nullptr || !isEnabled())
            return;
        writePrefix(*sStream, level, file, line, true);
        write(*sStream, text) << "" << std::endl;
    } catch (...) {
        // Tracing never disturbs the traced code.
    }
}

NEB_CString NEB_DefaultTrace::getTimeOfDay() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm local;
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    char text[32];
    // Milliseconds come from the microsecond part: tv_usec 123456 gives ".123", so 9:05:07 plus
    // that prints "09:05:07.123".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<long>(now.tv_usec) / 1000);
    return NEB_CString(text);
}

NEB_CString NEB_DefaultTrace::getFlagNames() {
    unsigned int flags = getFlags();
    // Only the exact word ALL is named as such; any other value lists its set bits, e.g. 0x30
    // gives "MUX_MAX MUX_MIN " with a trailing blank.
    if (flags == ALL)
        return NEB_CString("ALL");
    NEB_CString names;
    for (const FlagName& entry : FLAG_NAMES) {
        if (flags & entry.flag) {
            names.append(entry.name);
            names.append(' ');
        }
    }
    return names;
}

void NEB_DefaultTrace::setFlags(unsigned int flags) {
    Lock lock;
    // Each _MAX bit shifted right by one is its _MIN bit: MUX_MAX 0x20 gives 0x10, so 0x20 is
    // stored as 0x30, and a statement at the _MIN level also writes under _MAX.
    flags |= (flags & MAX_FLAGS) >> 1;
    sFlags.store(flags);
    // The flags are stored even while the trace is off; only the report lines need a stream.
    if (!isEnabled() || sStream == nullptr)
        return;
    writePrefix(*sStream, 0, "neb-defaulttrace", 341, true);
    write(*sStream << "flags: ", getFlagNames()) << "" << std::endl;
    writePrefix(*sStream, 0, "neb-defaulttrace", 342, true);
    *sStream << "numerical flags: " << std::hex << flags << std::dec << "" << std::endl;
}

void NEB_DefaultTrace::setStream(std::ostream* stream, bool owned) {
    Lock lock;
    // The old stream is told it is being replaced before it is closed; this line may throw, so it
    // is guarded to let the switch go on.
    if (isEnabled() && sStream != nullptr) {
        try {
            line0(*sStream, "got new stream - close this one");
        } catch (...) {
        }
        // The stream handed over again is the new one: deleting it would
        // leave the trace writing into freed memory.
        if (sStream == stream)
            sOwnsStream = false;
        closeStream();
    }
    sStream = stream;
    sOwnsStream = owned;
    // Handing over null turns the trace off without writing a header.
    sEnabled.store(stream != nullptr);
    if (stream == nullptr)
        return;
    try {
        writeHeader(*stream);
    } catch (...) {
        // A header that cannot be completed (a failing name lookup) just ends.
    }
}

void NEB_DefaultTrace::setDefaultStream(std::ostream* stream, unsigned int flags) {
    Lock lock;
    sDefaultStream = stream;
    sDefaultFlags = flags;
    // While a trace is already running the default stream is only recorded, for stop to fall back
    // to later.
    if (stream != nullptr && !isEnabled()) {
        setStream(stream, false);
        setFlags(flags);
    }
}

bool NEB_DefaultTrace::hasDefaultStream() {
    Lock lock;
    return sDefaultStream != nullptr;
}

void NEB_DefaultTrace::stop() {
    // Read before the trace mutex is taken: the environment has its own.
    const bool reportHeap = NEB_System::isEnvSet("PWG_PRINT_MEMORY_USAGE");
    Lock lock;
    // With a default stream, stop does not end tracing but switches back to that stream, whose
    // header is written again, and restores the default flags.
    if (sDefaultStream != nullptr) {
        setStream(sDefaultStream, false);
        setFlags(sDefaultFlags);
        return;
    }
    if (isEnabled()) {
        try {
            writeMemoryUsage(reportHeap);
            if (sStream != nullptr) {
                line0(*sStream, "Trace ended at ", getTimeOfDay());
                // A borrowed stream is left open for its owner; only an owned one is deleted here.
                if (sOwnsStream)
                    closeStream();
            }
        } catch (...) {
        }
    }
    sEnabled.store(false);
    sWrapOffset = 0;
}

void NEB_DefaultTrace::setMaxSize(long long size) {
    sMaxSize.store(size);
}

void NEB_DefaultTrace::setCommandLine(int argc, char** argv) {
    {
        Lock lock;
        delete spCommandLine;
        // The old record is dropped first, so on allocation failure no command line is written
        // into later headers; the exception is thrown only after the block has released the mutex.
        spCommandLine = new (std::nothrow) NEB_CString();
        if (spCommandLine != nullptr) {
            NEB_CString& record = *spCommandLine;
            for (int i = 0; i < argc; ++i) {
                const char* argument = argv[i];
                // "-f password node:user:pw" is recorded as "-f" "password" "node:user:***":
                // everything after the second colon of each following value is masked, up to the
                // next argument starting with a dash.
                if (std::strcmp(argument, "-f") == 0 && i + 1 < argc &&
                    std::strcmp(argv[i + 1], "password") == 0) {
                    appendQuoted(record, argument);
                    appendQuoted(record, argv[++i]);
                    // The values that follow hold node:user:password.
                    while (i + 1 < argc && !beginsWithDash(argv[i + 1])) {
                        const char* value = argv[++i];
                        const char* first = std::strchr(value, ':');
                        const char* second = first ? std::strchr(first + 1, ':') : nullptr;
                        if (second == nullptr) {
                            appendQuoted(record, value);
                        } else {
                            record.append(" \"");
                            record.append(value, static_cast<size_t>(second - value) + 1);
                            record.append("***\"");
                        }
                    }
                    continue;
                }
                if (appendMaskedAssignment(record, argument))
                    continue;
                appendQuoted(record, argument);
                const char* name = argument;
                while (*name == '-')
                    ++name;
                // "--password secret": the option's value is masked.
                if (name != argument && looksSecret(name, std::strlen(name)) && i + 1 < argc &&
                    !beginsWithDash(argv[i + 1])) {
                    ++i;
                    record.append(" \"***\"");
                }
            }
            return;
        }
    }
    throw NEB_OutOfMemoryException("neb-defaulttrace", 184, 0);
}

namespace {

// A file read into the trace under its lock: a FIFO would hold the lock until
// a writer came, so only a regular file is read, and no child program
// inherits it meanwhile. Null with errno otherwise.
FILE* openForDump(const char* name) {
    // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer; the type
    // is checked afterwards.
    int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st;
    int error = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    FILE* file = error == 0 ? ::fdopen(fd, "r") : nullptr;
    if (file == nullptr) {
        // The first error wins: a stat failure or EINVAL for a non-regular file is kept over
        // whatever close might set, so the caller reports the real cause.
        error = error ? error : errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

} // namespace

void NEB_DefaultTrace::dumpFile(const NEB_WString& path) {
    Lock lock;
    if (!isEnabled() || sStream == nullptr || path.isEmpty())
        return;
    std::ostream& out = *sStream;
    try {
        NEB_CString name = path.toCString();
        out << std::endl << std::endl << "----- file \"";
        write(out, name) << "\" -----" << std::endl;
        FILE* file = openForDump(name.data());
        if (file != nullptr) {
            // fgets reads at most 4096 characters plus the NUL, so a longer line arrives in
            // several pieces that are written back to back unchanged.
            char chunk[4097];
            while (std::fgets(chunk, sizeof chunk, file) != nullptr)
                out << chunk;
            std::fclose(file);
        } else {
            // Saved at once, before any stream output can change errno.
            int error = errno;
            out << std::endl << "Error (" << std::dec << error << ") opening File: '";
            write(out, name) << "'" << std::endl << std::endl;
        }
        out << "----- EOF \"";
        write(out, name) << "\" -----" << std::endl << std::endl;
        out.flush();
    } catch (...) {
    }
}

void NEB_DefaultTrace::writeMemoryUsage() {
    // Read before the trace mutex is taken: the environment has its own.
    writeMemoryUsage(NEB_System::isEnvSet("PWG_PRINT_MEMORY_USAGE"));
}

void NEB_DefaultTrace::writeMemoryUsage(bool reportHeap) {
    Lock lock;
    if (!isEnabled() || sStream == nullptr)
        return;
    std::ostream& out = *sStream;
    try {
        // A snapshot from the glibc allocator; the total row adds the mmapped holding-block space
        // and the small and ordinary bytes in use.
        struct mallinfo2 info = mallinfo2();
        write(out, getTimeOfDay()) << " (" << pthread_self() << ") " << std::endl;
        out << std::dec;
        struct Row {
            const char* label;
            size_t value;
            const char* comment;
        };
        const Row rows[] = {
            {"arena=", info.arena, "(memory allocated from OS)"},
            {"ordblks=", info.ordblks, "(number of ordinary blocks)"},
            {"smblks=", info.smblks, "(number of small blocks)"},
            {"hblks=", info.hblks, "(number of holding blocks)"},
            {"hblkhd=", info.hblkhd, "(space in holding block headers)"},
            {"usmblks=", info.usmblks, "(space in small blocks in use)"},
            {"fsmblks=", info.fsmblks, "(space in free small blocks)"},
            {"uordblks=", info.uordblks, "(space in ordinary blocks in use)"},
            {"fordblks=", info.fordblks, "(space in free ordinary blocks)"},
            {"=====================>", info.hblkhd + info.usmblks + info.uordblks,
             "(total memory used)"},
        };
        for (const Row& row : rows)
            out << std::left << std::setw(30) << row.label << std::right << row.value << row.comment
                << std::endl;
        if (reportHeap) {
            // The delta is measured from the previous report; the first report shows a delta equal
            // to the whole amount, since the last value starts at 0.
            long long used = static_cast<long long>(info.hblkhd + info.uordblks);
            char text[96];
            std::snprintf(text, sizeof text, "\nUSED_HEAP_MEMORY %lld DELTA %lld\n", used,
                          used - sLastHeapUsed);
            NEB_Reporter::reportInfo(NEB_MsgString(NEB_WString(text), 0, nullptr));
            sLastHeapUsed = used;
        }
    } catch (...) {
    }
}

bool NEB_DefaultTrace::looksSecret(const char* name, size_t length) {
    static const char* const WORDS[] = {"pass", "pwd", "secret", "token", "key", "credential"};
    for (const char* word : WORDS) {
        size_t wordLength = std::strlen(word);
        // A case-insensitive substring search at every start position: "DB_Passwd" matches at
        // "Pass" and "API_KEY" at "KEY"; a name shorter than a word cannot match it.
        for (size_t start = 0; start + wordLength <= length; ++start) {
            if (strncasecmp(name + start, word, wordLength) == 0)
                return true;
        }
    }
    return false;
}
