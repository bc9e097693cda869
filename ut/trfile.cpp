/* Trace facility, output side: the output's name, opening and closing, wrap
 * mode with its header and segments, the line prefix and the printers.
 *
 * Every write to the output happens under the write mutex, and an output is
 * closed only with it held, so no thread writes to a closed stream. A writer
 * that must move to the next segment needs the state mutex too; it takes the
 * two in the one order (state first), dropping the write mutex for a moment
 * when it did not hold the state mutex yet, and then looks again. In wrap
 * mode the text, the end marker and the header's offset go out as positioned
 * writes, so the file's header names the end marker after every write. */
#include "ut/trace.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdio_ext.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include "unx/linux/pserrno.h"
#include "unx/psfile.h"
#include "unx/psfiletree.h"
#include "unx/psio.h"
#include "unx/psstr.h"
#include "ut/GlobalRC.h"
#include "ut/nlcalls.h"
#include "ut/trstate.h"
#include "ut/utbanner.h"
#include "ut/utdate.h"
#include "ut/utparse.h"

namespace {

// Copies a name into a fixed field, cut at the field's room. Every caller has
// checked the length already; snprintf with "%s" would do the same, but the
// compiler cannot see those checks and warns of a truncation.
template <std::size_t N> void copyName(char (&to)[N], const char* from) {
    std::size_t n = strnlen(from, N - 1);
    std::memcpy(to, from, n);
    to[n] = 0;
}

const char kSource[] = "../ut/trace";
const char kEndMarker[] = "\nEND OF DATA\n\n";
const char kCloseMarker[] = "\nEND OF DATA - close\n\n";
const char kFileMagic[] = "QBX Trace   ";
const off_t kOffsetField = 12; /* "%-12lu" behind the magic text */
const off_t kTailField = 24;   /* the maximum, banner and build date */
const double kMegabyte = 1048576.0;

enum { MSG_DIAGNOSTIC = 361, MSG_LINK_REMOVED = 1190, MSG_LINK_NOT_REMOVED = 1191 };
enum { MSG_TRACE_LINK = 1193, MSG_BAD_TRACE_NAME = 1824 };
enum { MSG_CLASSES_ON = 11230, MSG_CLASSES_OFF = 11231, MSG_CLASSES_ALL = 11232 };

std::atomic<trThreadRegistry*> threadRegistry{nullptr};

/* The directory of the output file, opened by the runtime's link rule of
 * directories when a file output is opened and kept through its segments
 * (under the state mutex): every segment and every reopening lands in the
 * directory that was checked, whatever another user does meanwhile to a
 * directory on the way. */
psDescriptor outputDirectory;

/* A file's name inside its directory. */
const char* lastComponent(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

/* Set while this thread writes to the trace: a signal handler that traces in
 * the middle of a write returns without writing instead of waiting for a
 * lock its own thread holds. */
thread_local int writing = 0;

class WriteEntry {
public:
    WriteEntry() : entered(writing == 0) {
        if (entered)
            writing = 1;
    }
    ~WriteEntry() {
        if (entered)
            writing = 0;
    }
    WriteEntry(const WriteEntry&) = delete;
    WriteEntry& operator=(const WriteEntry&) = delete;
    explicit operator bool() const { return entered; }

private:
    bool entered;
};

/* The write mutex for one write, and the state mutex when the write needs it
 * (segment switch, ending the output), taken in order. */
class WriteSection {
public:
    WriteSection() { trLockWrite(); }
    ~WriteSection() {
        trUnlockWrite();
        if (stateTaken)
            trUnlockState();
    }
    WriteSection(const WriteSection&) = delete;
    WriteSection& operator=(const WriteSection&) = delete;
    /* Afterwards the thread holds both; what was read before may have changed. */
    void takeState() {
        if (trHoldsState())
            return;
        trUnlockWrite();
        trLockState();
        stateTaken = true;
        trLockWrite();
    }

private:
    bool stateTaken = false;
};

bool isConsole(const FILE* stream) {
    return stream == stdout || stream == stderr;
}

bool isConsoleName(const char* name) {
    return !strcasecmp(name, "STDOUT") || !strcasecmp(name, "STDERR") ||
           !strcasecmp(name, "CONSOLE");
}

/* Appends to buffer (size bytes, terminated) as far as it goes. */
size_t append(char* buffer, size_t size, size_t used, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
size_t append(char* buffer, size_t size, size_t used, const char* format, ...) {
    if (used >= size)
        return used;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer + used, size - used, format, args);
    va_end(args);
    if (n < 0)
        return used;
    return used + (size_t)n < size ? used + (size_t)n : size - 1;
}

size_t sourcePrefix(char* buffer, size_t size, const char* file, unsigned line) {
    buffer[0] = 0;
    if (!TR_PREFIX)
        return 0;
    return append(buffer, size, 0, "%-20s(%4u): ", file ? file : "", line);
}

const char* clientTypeTag(int type) {
    static const char* const tags[] = {
        "[ctCLBackup  ]", "[ctCLAdmin   ]", "[ctGUIBackup ]", "[ctODBCDriver]", "[ctCLAPI     ]",
        "[ctCLSpaceMGT]", "[ctDIHOQ     ]", "[ctDIWebClien]", "[ctWUFDaemon ]", "[ctUtlAppl   ]",
        "[ctCLUtlAppl ]", "[ctGUIUtlAppl]", "[ctDIJavaGUI ]"};
    if (type < 0 || type >= (int)(sizeof tags / sizeof tags[0]))
        return "[ctUnkown    ]";
    return tags[type];
}

/* The prefix of a trace line (at most 127 characters) and, from the thread
 * header function, a thread-change header. */
void linePrefix(trStateRecord* s, char* prefix, size_t size, char* header) {
    size_t used = 0;
    prefix[0] = 0;
    bool stamp = TR_TIMESTAMP, pid = TR_PID, tid = TR_TID;
    if (stamp) {
        PackedDateTime now;
        long micro = 0;
        utDateNowMicro(&now, &micro);
        char date[UT_DATE_TEXT_SIZE + 1] = "", time[UT_DATE_TEXT_SIZE + 1] = "";
        utFormatDateTime(&now, date, time);
        used =
            append(prefix, size, used, "%s %s.%03lu ", date, time, (unsigned long)(micro / 1000));
    }
    if (pid)
        used = append(prefix, size, used, "[%.6u] ", (unsigned)getpid());
    if (tid && s->threadHeaderFn) {
        char tag[TR_TAG_SIZE] = "";
        s->threadHeaderFn(header, tag);
        header[TR_HEADER_SIZE - 1] = 0;
        tag[TR_TAG_SIZE - 1] = 0;
        used = append(prefix, size, used, "%s", tag);
    }
    if (TR_CLIENTTYPE)
        used = append(prefix, size, used, "%s", clientTypeTag(s->clientType));
    if (stamp || pid || tid)
        append(prefix, size, used, ": ");
}

/* The text from offset 24 of a wrap-mode file header, with its line end. */
std::string headerTail(unsigned maxMB) {
    char text[160];
    snprintf(text, sizeof text, "%-10u %s Build date: %s\n", maxMB, utProductBanner(),
             utBuildDate());
    return text;
}

/* All of the pieces at offset; false on a failure (errno set). */
bool writeAt(int fd, off_t offset, struct iovec* pieces, int count) {
    while (count > 0) {
        ssize_t n = pwritev(fd, pieces, count, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        offset += n;
        while (count > 0 && (size_t)n >= pieces->iov_len) {
            n -= (ssize_t)pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<char*>(pieces->iov_base) + n;
            pieces->iov_len -= (size_t)n;
        }
    }
    return true;
}

bool writeTextAt(int fd, off_t offset, const char* text) {
    struct iovec piece = {const_cast<char*>(text), strlen(text)};
    return writeAt(fd, offset, &piece, 1);
}

/* Records nextWrite in the header's offset field. */
bool writeOffsetHeader(trStateRecord* s) {
    char field[16];
    snprintf(field, sizeof field, "%-12lu", (unsigned long)s->nextWrite);
    return writeTextAt(fileno(s->stream.load(std::memory_order_relaxed)), kOffsetField, field);
}

/* Before a wrap-mode write of about length bytes (write mutex held, and the
 * state mutex when section is null): writing starts again behind the header,
 * or in the next segment, when the text would pass the size limit. 1 to
 * write, 0 when the output went away meanwhile, -1 when writing failed. */
int checkWrap(trStateRecord* s, WriteSection* section, size_t length) {
    for (;;) {
        FILE* stream = s->stream.load(std::memory_order_relaxed);
        if (!stream || s->writeFailed || !s->wrap)
            return stream && !s->writeFailed ? 1 : 0;
        double needed = ((double)length + (double)s->nextWrite + 17) / kMegabyte;
        uint32_t limit = s->segmentCount <= 1            ? s->maxMB
                         : s->segment == s->segmentCount ? s->lastSegmentMB
                                                         : s->segmentMB;
        if (needed <= limit)
            return 1;
        bool segments = s->segmentCount > 1;
        if (segments && section && !trHoldsState()) {
            section->takeState();
            continue;
        }
        char marker[64];
        if (segments)
            snprintf(marker, sizeof marker, "\nContinued at beginning of segment %u\n\n",
                     s->segment % s->segmentCount + 1);
        else
            snprintf(marker, sizeof marker, "\nContinued at beginning of file\n\n");
        if (!writeTextAt(fileno(stream), s->nextWrite, marker))
            return -1;
        s->nextWrite = s->dataStart;
        if (!segments)
            return 1;
        char name[TR_NAME_SIZE];
        copyName(name, s->traceFileName);
        s->segmentSwitch = 1;
        trCloseFile(0);
        s->previousSegment = s->segment;
        s->segment = s->segment % s->segmentCount + 1;
        trOpenFile(name, 1);
        s->segmentSwitch = 0;
        return s->stream.load(std::memory_order_relaxed) ? 1 : 0;
    }
}

/* A text, the end marker behind it and the header's new offset, in wrap mode. */
int writeWrapped(trStateRecord* s, WriteSection* section, struct iovec* pieces, int count,
                 bool endMarker) {
    size_t length = 0;
    for (int i = 0; i < count; ++i)
        length += pieces[i].iov_len;
    int ready = checkWrap(s, section, length);
    if (ready <= 0)
        return ready;
    FILE* stream = s->stream.load(std::memory_order_relaxed);
    if (endMarker)
        pieces[count++] = {const_cast<char*>(kEndMarker), sizeof kEndMarker - 1};
    if (!writeAt(fileno(stream), s->nextWrite, pieces, count))
        return -1;
    s->nextWrite += (off_t)length;
    return writeOffsetHeader(s) ? (int)length : -1;
}

/* Writes the pieces to a stream; the count, or -1 when a write or the flush
 * failed (a lost flush is a lost write). */
int writeStream(FILE* stream, const struct iovec* pieces, int count) {
    size_t total = 0;
    for (int i = 0; i < count; ++i) {
        if (fwrite(pieces[i].iov_base, 1, pieces[i].iov_len, stream) != pieces[i].iov_len)
            return -1;
        total += pieces[i].iov_len;
    }
    if (fflush(stream) != 0 || ferror(stream))
        return -1;
    return (int)total;
}

/* A write to the output failed: the output is ended once, by the writer that
 * saw the failure first, with one message. */
void endAfterFailure(trStateRecord* s, WriteSection& section, FILE* failed, bool raw, int error) {
    s->writeFailed = 1;
    /* What could not be written is lost; closing must not try it again. */
    __fpurge(failed);
    section.takeState();
    if (!s->writeFailed || s->stream.load(std::memory_order_relaxed) != failed)
        return;
    char name[TR_NAME_SIZE];
    copyName(name, s->currentFileName);
    trReset(1);
    if (raw)
        printf("Unable to write to trace file %s error is (%d) %s. Tracing disabled.\n", name,
               error, strerror(error));
    else
        printf("Unable to write to trace file %s. Tracing disabled.\n", name);
    fflush(stdout);
}

enum WriteKind { LINE, RAW };

/* One trace text to the output, with the thread header and line prefix for a
 * line. The count written, 0 when nothing was written. */
int writeText(const char* text, WriteKind kind) {
    trStateRecord* s = trState();
    if (!s || !text || !s->stream.load(std::memory_order_relaxed))
        return 0;
    WriteEntry entry;
    if (!entry)
        return 0;
    int saved = errno;
    char header[TR_HEADER_SIZE] = "";
    char prefix[128] = "";
    if (kind == LINE)
        linePrefix(s, prefix, sizeof prefix, header);

    WriteSection section;
    FILE* stream = s->stream.load(std::memory_order_relaxed);
    int count = 0;
    if (!stream || s->writeFailed) {
        count = 0;
    } else if (s->callbackMode.load(std::memory_order_relaxed)) {
        if (header[0])
            s->outputCallback(1, header, s->callbackData);
        int n = s->outputCallback(1, text, s->callbackData);
        count = kind == LINE ? n : 0;
    } else {
        struct iovec pieces[4] = {{header, strlen(header)},
                                  {prefix, strlen(prefix)},
                                  {const_cast<char*>(text), strlen(text)}};
        errno = 0;
        if (isConsole(stream)) {
            count = s->consoleAllowed.load(std::memory_order_relaxed)
                        ? writeStream(stream, pieces, 3)
                        : 0;
        } else if (s->wrap) {
            count = writeWrapped(s, &section, pieces, 3, true);
        } else {
            count = writeStream(stream, pieces, 3);
        }
        int error = errno;
        if (count < 0)
            endAfterFailure(s, section, stream, kind == RAW, error);
        else if (count > 0)
            count -= (int)pieces[0].iov_len;
    }
    errno = saved;
    return count;
}

int vformat(char* buffer, size_t size, size_t used, const char* format, va_list args) {
    if (used >= size)
        return 0;
    int n = vsnprintf(buffer + used, size - used, format, args);
    if (n < 0) {
        buffer[used] = 0;
        return 0;
    }
    return (size_t)n < size - used ? n : (int)(size - used - 1);
}

/* Wide text, formatted and converted to multibyte text behind used bytes of
 * buffer; the bytes added. */
int vformatWide(char* buffer, size_t size, size_t used, const wchar_t* format, va_list args) {
    const size_t wideSize = 8448;
    wchar_t* wide = static_cast<wchar_t*>(malloc(wideSize * sizeof(wchar_t)));
    if (!wide || used >= size) {
        free(wide);
        return 0;
    }
    if (vswprintf(wide, wideSize, format, args) < 0)
        wide[wideSize - 1] = 0;
    size_t n = wcstombs(buffer + used, wide, size - used - 1);
    free(wide);
    if (n == (size_t)-1)
        n = 0;
    buffer[used + n] = 0;
    return (int)n;
}

/* The open file of a wrap-mode output: an existing trace file of a size
 * this maximum allows is reused, anything else is made anew. */
FILE* openWrapFile(trStateRecord* s) {
    std::string tail = headerTail(s->maxMB);
    FILE* file = nullptr;
    if (s->segmentCount <= 1 &&
        (file = psFopenOwnFileAt(outputDirectory.get(), lastComponent(s->currentFileName), "r+",
                                 PS_MODE_PRIVATE))) {
        struct stat status;
        char line[258] = "";
        unsigned offset = 0, recorded = 0;
        bool reuse = fstat(fileno(file), &status) == 0 && fgets(line, sizeof line, file) &&
                     sscanf(line, "QBX Trace   %u %u", &offset, &recorded) == 2 &&
                     (uint64_t)status.st_size <= (uint64_t)s->maxMB * 1048576u &&
                     recorded <= s->maxMB &&
                     /* the new header text must take the old one's place exactly */
                     strlen(line) == (size_t)kTailField + tail.size();
        if (reuse) {
            s->dataStart = ftello(file);
            /* After a wrap the file's end lies behind the newest lines, next
             * to the maximum: going on there would wrap at once and put the
             * new lines over the newest old ones. The recorded end of data
             * is where the oldest lines begin; a header that never named one
             * leaves the file's end. */
            bool known = offset >= (uint64_t)s->dataStart && offset <= (uint64_t)status.st_size;
            s->nextWrite = known ? (off_t)offset : status.st_size;
            writeTextAt(fileno(file), kTailField, tail.c_str());
            return file;
        }
        fclose(file);
    }
    file = psFopenOwnFileAt(outputDirectory.get(), lastComponent(s->currentFileName), "w+",
                            PS_MODE_PRIVATE);
    if (!file)
        return nullptr;
    std::string header = std::string(kFileMagic) + "123456789012" + tail + "\n";
    fputs(header.c_str(), file);
    fflush(file);
    s->nextWrite = (off_t)header.size();
    s->dataStart = s->nextWrite;
    s->stream.store(file, std::memory_order_relaxed);
    writeOffsetHeader(s);
    return file;
}

FILE* openPlainFile(trStateRecord* s) {
    FILE* file = psFopenOwnFileAt(outputDirectory.get(), lastComponent(s->currentFileName), "a",
                                  PS_MODE_PRIVATE);
    if (!file)
        return nullptr;
    fprintf(file, "%s%s\nBuild Date: %s\nBEGINNING NEW TRACE\n\n", kFileMagic, utProductBanner(),
            utBuildDate());
    fflush(file);
    return file;
}

/* The file output under both mutexes; false when it cannot be opened. */
bool openFileOutput(trStateRecord* s) {
    trWriteLock write;
    if (!s->segmentSwitch || outputDirectory.get() < 0) {
        std::string name;
        outputDirectory.reset(psOpenFileDirectory(s->currentFileName, name));
        if (outputDirectory.get() < 0)
            return false;
    }
    if (!s->wrap) {
        FILE* file = openPlainFile(s);
        s->stream.store(file, std::memory_order_relaxed);
        s->writeFailed = 0;
        return file != nullptr;
    }
    FILE* file = openWrapFile(s);
    if (!file)
        return false;
    s->stream.store(file, std::memory_order_relaxed);
    s->writeFailed = 0;
    char text[64];
    if (s->segmentSwitch) {
        snprintf(text, sizeof text, "Continued from end of segment %u\n\n", s->previousSegment);
    } else {
        checkWrap(s, nullptr, 21);
        snprintf(text, sizeof text, "BEGINNING NEW TRACE\n\n");
    }
    if (writeTextAt(fileno(file), s->nextWrite, text)) {
        s->nextWrite += (off_t)strlen(text);
        writeOffsetHeader(s);
    }
    return true;
}

void printMessage(unsigned msgNum, const char* first, const char* second = nullptr) {
    nlPrintMessage(msgNum, first, second);
}

/* A message on standard output that also goes to the error log. */
void printAndLog(unsigned msgNum, const char* first, const char* second = nullptr) {
    nlPrintMessage(msgNum, first, second);
    char* text = nlMsgLogP(&text, msgNum, first, second);
    free(text);
}

} // namespace

/* ---- Names and outputs ------------------------------------------------------ */

int trSetFileName(const char* name) {
    trStateRecord* s = trState();
    if (!s)
        return -1;
    if (!name || !*name || strlen(name) > TR_FILE_NAME_MAX) {
        printf("Invalid trace file name\n");
        return -1;
    }
    char given[UT_TOKEN_SIZE];
    if (name[0] == '\'' || name[0] == '"') {
        char* at = const_cast<char*>(name);
        if (utNextQuotedToken(&at, given) != 0)
            given[0] = 0;
    } else {
        copyName(given, name);
    }
    char absolute[PS_PATH_SIZE];
    copyName(absolute, given);
    if (!given[0] || (!isConsoleName(given) && (psMakeAbsolutePath(absolute, given) != 0 ||
                                                strlen(absolute) > TR_FILE_NAME_MAX))) {
        printf("Invalid trace file name\n");
        return -1;
    }
    trStateLock state;
    if (isConsoleName(given)) {
        copyName(s->currentFileName, given);
        return 0;
    }
    if (!s->traceFileName[0])
        copyName(s->traceFileName, absolute);
    if (s->segmentCount > 1)
        snprintf(s->currentFileName, sizeof s->currentFileName, "%.4096s.%u", s->traceFileName,
                 s->segment);
    else
        copyName(s->currentFileName, s->traceFileName);
    return 0;
}

int trCheckFileName(const char* name) {
    trStateRecord* s = trState();
    if (!s)
        return -1;
    if (!name || !*name || strlen(name) > TR_FILE_NAME_MAX) {
        nlPrintMessage(MSG_BAD_TRACE_NAME);
        return -1;
    }
    trStateLock state;
    if (s->currentFileName[0])
        return 0;
    if (isConsoleName(name)) {
        copyName(s->currentFileName, name);
        return 0;
    }
    char absolute[PS_PATH_SIZE];
    copyName(absolute, name);
    if (psMakeAbsolutePath(absolute, name) != 0 || strlen(absolute) > TR_FILE_NAME_MAX) {
        nlPrintMessage(MSG_BAD_TRACE_NAME);
        return -1;
    }
    char target[PS_LINK_TARGET_SIZE] = "";
    std::string last;
    psDescriptor directory(psOpenFileDirectory(absolute, last));
    /* A directory that is missing, or not to be entered, leaves the name to
     * the opening, which refuses it; one that cannot be examined refuses it
     * here. */
    int link = directory.get() >= 0 ? psIsFileSymLinkAt(directory.get(), last.c_str(), target)
               : errno == ELOOP || errno == ENOTDIR ? TransErrnoEx(errno, "readlink")
                                                    : PS_RC_NOT_A_LINK;
    if (link != PS_RC_NOT_A_LINK) {
        /* Only a name known to be a link is removed; one that cannot be
         * examined is refused as it stands. */
        if (link != 0) {
            printMessage(MSG_TRACE_LINK, name);
        } else if (psDeleteSymLinkAt(directory.get(), last.c_str()) == 0) {
            printAndLog(MSG_TRACE_LINK, name);
            printAndLog(MSG_LINK_REMOVED, name, target);
        } else {
            printMessage(MSG_TRACE_LINK, name);
            printMessage(MSG_LINK_NOT_REMOVED, absolute);
        }
        return TR_RC_LINK_REFUSED;
    }
    copyName(s->currentFileName, absolute);
    return 0;
}

int trOpenFile(const char* name, int announce) {
    trStateRecord* s = trState();
    if (!s)
        return -1;
    trStateLock state;
    int rc = trSetFileName(name);
    if (rc != 0)
        return rc;
    if (s->stream.load(std::memory_order_relaxed))
        return 0;
    const char* current = s->currentFileName;
    if (!strcasecmp(current, "CONSOLE")) {
        if (s->outputCallback) {
            if (s->outputCallback(0, nullptr, s->callbackData) == 0) {
                trWriteLock write;
                s->callbackMode.store(1, std::memory_order_relaxed);
                s->wrap = 0;
                s->active.store(1, std::memory_order_relaxed);
                /* Marks the output as open; the callback receives the text. */
                s->stream.store(stderr, std::memory_order_relaxed);
                s->writeFailed = 0;
                fputs("Tracing to stderr\n", stdout);
            } else {
                s->callbackMode.store(0, std::memory_order_relaxed);
            }
        }
    } else if (!strcasecmp(current, "STDOUT") || !strcasecmp(current, "STDERR")) {
        bool out = !strcasecmp(current, "STDOUT");
        {
            trWriteLock write;
            s->wrap = 0;
            s->writeFailed = 0;
            s->stream.store(out ? stdout : stderr, std::memory_order_relaxed);
        }
        trPrintf(kSource, __LINE__, out ? "Tracing to stdout\n" : "Tracing to stderr\n");
    } else {
        if (!openFileOutput(s)) {
            if (s->consoleAllowed.load(std::memory_order_relaxed)) {
                printf("Unable to open trace output file %s\n", s->currentFileName);
                fflush(stdout);
            }
            trReset(1);
            return TR_RC_OPEN_FAILED;
        }
        if (!s->opened) {
            if (s->sizeSet) {
                s->active.store(1, std::memory_order_relaxed);
                TR_TIMESTAMP = 1;
                TR_PREFIX = 1;
            }
            if (announce) {
                trPrintf(kSource, __LINE__, "Tracing to file: %s\n", s->currentFileName);
                trPrintf(kSource, __LINE__, "Tracefile maximum length set to %lu MB.\n",
                         (unsigned long)s->maxMB);
                PackedDateTime now;
                utDateNow(&now);
                char date[UT_DATE_TEXT_SIZE + 1] = "", time[UT_DATE_TEXT_SIZE + 1] = "";
                utFormatDateTime(&now, date, time);
                trPrintf(kSource, __LINE__,
                         "----------------------------------------------------------------\n"
                         "%s %s - Trace begun.\n",
                         date, time);
            }
            s->active.store(1, std::memory_order_relaxed);
        }
    }
    s->opened = 1;
    return 0;
}

void trCloseFile(int resetClasses) {
    trStateRecord* s = trState();
    if (!s)
        return;
    trStateLock state;
    int wasWrap = s->wrap;
    if (resetClasses)
        trReset(0);
    trWriteLock write;
    if (!s->segmentSwitch) {
        if (s->outputCallback)
            s->outputCallback(2, nullptr, s->callbackData);
        s->callbackMode.store(0, std::memory_order_relaxed);
    }
    FILE* stream = s->stream.load(std::memory_order_relaxed);
    if (stream && !isConsole(stream)) {
        if (wasWrap && !s->segmentSwitch && !s->writeFailed)
            writeTextAt(fileno(stream), s->nextWrite, kCloseMarker);
        if (fclose(stream) != 0) {
            printf("Unable to close trace output file %s: %s \n", s->currentFileName,
                   strerror(errno));
            fflush(stdout);
        }
    }
    s->stream.store(nullptr, std::memory_order_relaxed);
    s->currentFileName[0] = 0;
    s->writeFailed = 0;
    if (!s->segmentSwitch)
        outputDirectory.reset();
}

int trSetMaxSize(unsigned mb) {
    trStateRecord* s = trState();
    if (!s)
        return -1;
    trStateLock state;
    trWriteLock write;
    s->sizeSet = 1;
    if (mb == 0) {
        s->wrap = 0;
        s->maxMB = 0;
        return 0;
    }
    s->maxMB = mb;
    s->wrap = 1;
    if (s->segmentMB)
        trSetSegmentSize(s->segmentMB);
    else if (mb > 1000)
        trSetSegmentSize(1000);
    return 0;
}

int trSetSegmentSize(unsigned mb) {
    trStateRecord* s = trState();
    if (!s)
        return -1;
    trStateLock state;
    trWriteLock write;
    s->sizeSet = 1;
    if (mb == 0) {
        trClearSegments(s);
        return 0;
    }
    uint32_t size = mb;
    if (!s->maxMB) {
        s->segmentCount = UINT32_MAX;
        s->lastSegmentMB = mb;
    } else {
        size = mb < s->maxMB ? mb : s->maxMB;
        s->segmentCount = (s->maxMB - 1) / size + 1;
        s->lastSegmentMB = s->maxMB % size ? s->maxMB % size : size;
    }
    s->segmentMB = size;
    s->wrap = 1;
    return 0;
}

int trIsActive(void) {
    trStateRecord* s = trState();
    if (!s)
        return 0;
    FILE* stream = s->stream.load(std::memory_order_relaxed);
    if (!stream || !s->active.load(std::memory_order_relaxed))
        return 0;
    if (s->consoleAllowed.load(std::memory_order_relaxed) ||
        s->callbackMode.load(std::memory_order_relaxed))
        return 1;
    return isConsole(stream) ? 0 : 1;
}

int trStatusLog(const char* directory, const char* fileName, char* pathOut) {
    trStateRecord* s = trState();
    if (!s)
        return -1;
    if (!directory || !fileName)
        return 109;
    trStateLock state;
    int rc = 0;
    if (trIsOpen()) {
        trSetFlags("STATUSLOG", 1);
        if (pathOut)
            snprintf(pathOut, TR_NAME_SIZE, "%s", s->currentFileName);
        return 0;
    }
    size_t size = strlen(directory) + strlen(fileName) + 2;
    char* path = static_cast<char*>(malloc(size));
    if (!path)
        return 102;
    snprintf(path, size, "%s/%s", directory, fileName);
    trSetFlags(trIsActivated() ? "STATUSLOG" : "STATUSLOG -PREFIX", 1);
    rc = trOpenFile(path, 0);
    if (pathOut)
        snprintf(pathOut, TR_NAME_SIZE, "%s", path);
    free(path);
    return rc;
}

int trPrintStatus(void) {
    if (!trIsActive())
        return 0;
    trStateRecord* s = trState();
    trWriteLine("Current trace classes enabled: \n");
    std::string text;
    for (const trClassRow* row = trClassTable; row->name; ++row) {
        if (*row->flag != 1)
            continue;
        if (!text.empty())
            text += ", ";
        text += row->name;
    }
    if (text.empty()) {
        text = "None\n\nTracing not active.\n";
    } else {
        trStateLock state;
        FILE* stream = s->stream.load(std::memory_order_relaxed);
        text += "\n\n";
        if (stream == stderr)
            text += "Tracing is active to standard error.\n";
        else if (stream == stdout)
            text += "Tracing is active to standard output.\n";
        else
            text += std::string("Tracing is active to file '") + s->currentFileName + "'\n\n";
    }
    trWriteRaw(text.c_str());
    return 0;
}

int trPrintSettings(int mode, char* buffer, size_t size) {
    trStateRecord* s = trState();
    if (!s)
        return -1;
    if (!buffer && !trIsActive())
        return 0;
    std::string text;
    {
        trStateLock state;
        char line[TR_NAME_SIZE + 128];
        snprintf(line, sizeof line,
                 "  TRACEFILE:    %s\n  TRACEMAX :    %u\n  TRACESEGSIZE: %u\n"
                 "  TRACE STATUS: %s\n\n",
                 s->traceFileName, s->maxMB, s->segmentMB, s->opened ? "Enabled" : "Disabled");
        text = line;
    }
    unsigned heading = mode == TR_SETTINGS_ON    ? MSG_CLASSES_ON
                       : mode == TR_SETTINGS_OFF ? MSG_CLASSES_OFF
                       : mode == TR_SETTINGS_ALL ? MSG_CLASSES_ALL
                                                 : 0;
    std::string classes;
    int column = 0;
    for (const trClassRow* row = trClassTable; heading && row->name; ++row) {
        bool on = *row->flag == 1;
        char item[64];
        if (mode == TR_SETTINGS_ALL) {
            snprintf(item, sizeof item, on ? "  %-23sON " : "  %-23sOFF", row->name);
            classes += item;
            classes += column++ % 2 == 0 ? "     " : "\n";
        } else if (on == (mode == TR_SETTINGS_ON)) {
            snprintf(item, sizeof item, "  %s\n", row->name);
            classes += item;
        }
    }
    if (mode == TR_SETTINGS_ALL)
        classes += "\n";
    if (!buffer) {
        fputs(text.c_str(), stdout);
        if (heading)
            nlPrintMessage(heading);
        fputs(classes.c_str(), stdout);
        fflush(stdout);
        return 0;
    }
    if (heading) {
        char* message = nullptr;
        nlGetMessage(&message, heading);
        if (message)
            text += message;
        free(message);
    }
    text += classes;
    size_t used = strnlen(buffer, size);
    if (used < size)
        snprintf(buffer + used, size - used, "%s", text.c_str());
    return 0;
}

/* ---- Printers ------------------------------------------------------------------ */

int trWriteLine(const char* text) {
    return writeText(text, LINE);
}

int trWriteRaw(const char* text) {
    return writeText(text, RAW);
}

namespace {

/* One formatted trace text with errno kept: a line gets the source prefix;
 * format fills the buffer behind used bytes and gives the formatted length.
 * A line gives that length, raw text the write's result. */
template <typename Format>
int traceText(WriteKind kind, const char* file, unsigned line, size_t size, Format format) {
    if (!trIsActive())
        return 0;
    int saved = errno;
    char buffer[TR_TEXT_SIZE];
    size_t used = kind == LINE ? sourcePrefix(buffer, sizeof buffer, file, line) : 0;
    int n = format(buffer, size < sizeof buffer ? size : sizeof buffer, used);
    int written = writeText(buffer, kind);
    errno = saved;
    return kind == LINE ? n : written;
}

int formatInto(char* buffer, size_t size, size_t used, const char* format, va_list args) {
    return vformat(buffer, size, used, format, args);
}

int formatInto(char* buffer, size_t size, size_t used, const wchar_t* format, va_list args) {
    return vformatWide(buffer, size, used, format, args);
}

/* A trace line of a narrow or a wide format. */
template <typename Char>
int printLine(const char* file, unsigned line, const Char* format, va_list args) {
    if (!format)
        return 0;
    return traceText(LINE, file, line, TR_TEXT_SIZE, [&](char* buffer, size_t size, size_t used) {
        return formatInto(buffer, size, used, format, args);
    });
}

} // namespace

int trVPrintf(const char* file, unsigned line, const char* format, va_list args) {
    return printLine(file, line, format, args);
}

int trPrintf(const char* file, unsigned line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = trVPrintf(file, line, format, args);
    va_end(args);
    return n;
}

int trVPrintfW(const char* file, unsigned line, const wchar_t* format, va_list args) {
    return printLine(file, line, format, args);
}

int trPrintfW(const char* file, unsigned line, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = trVPrintfW(file, line, format, args);
    va_end(args);
    return n;
}

int trPrintfRaw(const char* format, ...) {
    if (!format)
        return 0;
    va_list args;
    va_start(args, format);
    int n = traceText(RAW, nullptr, 0, TR_TEXT_SIZE - 1, [&](char* buffer, size_t size, size_t) {
        return formatInto(buffer, size, 0, format, args);
    });
    va_end(args);
    return n;
}

int trPrintfRawW(const wchar_t* format, ...) {
    if (!format)
        return 0;
    va_list args;
    va_start(args, format);
    int n = traceText(RAW, nullptr, 0, PS_CONV_LIMIT + 1, [&](char* buffer, size_t size, size_t) {
        return formatInto(buffer, size, 0, format, args);
    });
    va_end(args);
    return n;
}

void trDumpBuffer(const unsigned char* data, int length, int mode) {
    trStateRecord* s = trState();
    if (!data || length <= 0 || !trIsActive())
        return;
    WriteEntry entry;
    if (!entry)
        return;
    int saved = errno;
    size_t size = 2 * (size_t)length;
    if (mode == 3 && length > 4)
        size += (size_t)(length - 1) / 4 + (size_t)(length - 1) / 32;
    char* dump = static_cast<char*>(malloc(size + 1));
    if (dump)
        utDumpToBuffer(dump, data, length, mode);
    WriteSection section;
    FILE* stream = s->stream.load(std::memory_order_relaxed);
    if (!stream || s->writeFailed) {
        /* nothing to write to */
    } else if (s->callbackMode.load(std::memory_order_relaxed) && dump) {
        s->outputCallback(1, dump, s->callbackData);
    } else if (s->wrap && !isConsole(stream)) {
        if (dump) {
            struct iovec pieces[2] = {{dump, strlen(dump)}};
            writeWrapped(s, &section, pieces, 1, false);
        }
    } else if (!isConsole(stream) || s->consoleAllowed.load(std::memory_order_relaxed)) {
        utDumpToFile(stream, data, length, mode);
        fflush(stream);
    }
    free(dump);
    errno = saved;
}

void trDumpMemory(const void* address, int count, int bytesPerLine) {
    if (!address || count <= 0 || !trIsActive())
        return;
    if (bytesPerLine < 1)
        bytesPerLine = 1;
    if (bytesPerLine > 255)
        bytesPerLine = 255;
    const unsigned char* start = static_cast<const unsigned char*>(address);
    std::string text;
    char piece[96];
    snprintf(piece, sizeof piece, "\nDumping Memory Range %8p - %8p (%d Bytes)\n\n",
             (const void*)start, (const void*)(start + count), count);
    text += piece;
    snprintf(piece, sizeof piece, "\n\n%8p: ", (const void*)start);
    text += piece;
    char characters[256];
    int inLine = 0;
    for (int i = 0; i < count; ++i) {
        snprintf(piece, sizeof piece, "%02X ", start[i]);
        text += piece;
        characters[inLine++] = psIsGraph(start[i]) ? (char)start[i] : '.';
        if (inLine == bytesPerLine) {
            text += "    ";
            text.append(characters, (size_t)inLine);
            inLine = 0;
            if (i + 1 < count) {
                snprintf(piece, sizeof piece,
                         "\n%08lX: ", (unsigned long)(uintptr_t)(start + i + 1));
                text += piece;
            }
        }
    }
    if (inLine) {
        for (int i = inLine; i < bytesPerLine; ++i)
            text += "   ";
        text += "    ";
        text.append(characters, (size_t)inLine);
    }
    text += "\n\n";
    trWriteRaw(text.c_str());
}

int trCatalogMsg(const char* file, unsigned line, unsigned msgNum, ...) {
    trStateRecord* s = trState();
    if (!s || !s->stream.load(std::memory_order_relaxed) || !trIsActive())
        return 0;
    int saved = errno;
    if (installedGlobalRC)
        installedGlobalRC->set((int)msgNum);
    char buffer[TR_TEXT_SIZE];
    size_t used = sourcePrefix(buffer, sizeof buffer, file, line);
    char* text = nullptr;
    va_list args;
    va_start(args, msgNum);
    nlMsgLogV(&text, msgNum, args);
    va_end(args);
    if (text)
        append(buffer, sizeof buffer, used, "%s", text);
    free(text);
    int rc = trWriteLine(buffer);
    errno = saved;
    return rc;
}

namespace {

int errorPrintf(const char* file, unsigned line, unsigned char classSwitch, const char* format,
                va_list args) {
    int saved = errno;
    bool quiet = TF_DISABLEDIAGLOGMSGS.on != 0;
    bool active = trIsActive() != 0;
    if (quiet && !active)
        return 0;
    /* Nothing would take the text: no need to build it. */
    if (!active && !nlErrorLogIsOpen())
        return 0;
    char* text = static_cast<char*>(calloc(TR_TEXT_SIZE, 1));
    if (!text)
        return 102;
    size_t used = sourcePrefix(text, TR_TEXT_SIZE, file, line);
    int n = vformat(text, TR_TEXT_SIZE, used, format, args);
    if (!quiet) {
        char* logged = static_cast<char*>(calloc(TR_TEXT_SIZE, 1));
        if (!logged) {
            free(text);
            return 102;
        }
        char* heading = nullptr;
        nlGetMessage(&heading, MSG_DIAGNOSTIC);
        snprintf(logged, TR_TEXT_SIZE, "%s%s", heading ? heading : "", text + used);
        free(heading);
        nlWriteErrorLog(logged);
        free(logged);
    }
    int result = 0;
    if (active) {
        result = (int)used + n;
        if (TR_ERROR || (classSwitch & 0xFD))
            trWriteLine(text);
    }
    free(text);
    errno = saved;
    return result;
}

} // namespace

int trErrorPrintf(const char* file, unsigned line, unsigned char classSwitch, const char* format,
                  ...) {
    va_list args;
    va_start(args, format);
    int rc = errorPrintf(file, line, classSwitch, format, args);
    va_end(args);
    return rc;
}

int trErrorPrintfW(const char* file, unsigned line, unsigned char classSwitch, const char* format,
                   ...) {
    va_list args;
    va_start(args, format);
    int rc = errorPrintf(file, line, classSwitch, format, args);
    va_end(args);
    return rc;
}

int trMsgPrintf(const char* file, unsigned line, unsigned flags, unsigned msgNum, ...) {
    int saved = errno;
    if (installedGlobalRC)
        installedGlobalRC->set((int)msgNum);
    bool toTrace = TR_ERROR || (flags & 0xFD);
    va_list args;
    va_start(args, msgNum);
    int result = 0;
    if (msgNum > 9999) {
        char* text = nullptr;
        int fetched = nlGetMessageV(&text, msgNum, args);
        if (text) {
            char prefix[TR_FILE_NAME_MAX + 32];
            size_t used = sourcePrefix(prefix, sizeof prefix, file, line);
            size_t size = used + strlen(text) + 1;
            char* whole = static_cast<char*>(malloc(size));
            if (whole) {
                snprintf(whole, size, "%s%s", prefix, text);
                int logged = nlWriteErrorLog(whole);
                if (trIsActive() && toTrace)
                    trWriteLine(whole);
                result = logged != 0 ? -logged : fetched;
                free(whole);
            }
            free(text);
        }
    } else {
        char* text = nullptr;
        result = nlMsgLogV(&text, msgNum, args);
        if (text) {
            if (toTrace && trIsActive())
                trWriteLine(text);
            trStateRecord* s = trState();
            if (s && s->echoStream) {
                fputs(text, s->echoStream);
                fflush(s->echoStream);
            }
            free(text);
        }
    }
    va_end(args);
    errno = saved;
    return result;
}

void trThreadHeader(char* headerOut, char* tagOut) {
    if (headerOut)
        headerOut[0] = 0;
    trStateRecord* s = trState();
    pthread_t self = pthread_self();
    if (s && headerOut && !pthread_equal(self, s->lastThread.load(std::memory_order_relaxed))) {
        s->lastThread.store(self, std::memory_order_relaxed);
        const char* name = "New";
        int number = 0;
        trThreadRegistry* registry = threadRegistry.load(std::memory_order_acquire);
        if (const trThreadRecord* record = registry ? registry->currentThread() : nullptr) {
            name = record->name() ? record->name() : "";
            number = record->number();
        }
        const char* kind = s->clientType == 6                          ? "HOQ    "
                           : s->clientType == 7 || s->clientType == 12 ? "Agent  "
                                                                       : "       ";
        snprintf(headerOut, TR_HEADER_SIZE, "\n%32s thread %s%2d================>\n", name, kind,
                 number);
    }
    if (tagOut)
        snprintf(tagOut, TR_TAG_SIZE, "[%u] ", (unsigned)syscall(SYS_gettid));
}

void trSetThreadRegistry(trThreadRegistry* registry) {
    threadRegistry.store(registry, std::memory_order_release);
}

trThreadRegistry* trGetThreadRegistry(void) {
    return threadRegistry.load(std::memory_order_acquire);
}
