#include "ut/logutils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "unx/linux/pserrno.h"
#include "unx/psfile.h"
#include "unx/psfiletree.h"
#include "unx/psio.h"
#include "unx/psthread.h"
#include "ut/nlcalls.h"
#include "ut/trace.h"
#include "ut/utbanner.h"

utLogFile utErrorLog;
utLogFile utSecondaryLog;
utLogFile utSpareLog;
utLockedLogFile utAuditLog;

namespace {

const char kSource[] = "../ut/logutils";
const char kHeaderFormat[] = "LOGHEADERREC %-12lu";
const off_t kBannerField = 25; /* behind "LOGHEADERREC" and the offset */
const int kSyslogKind = 7;
/* Room for one short record: a date, a time and a few words. */
const int64_t kSmallestRecord = 64;

enum {
    MSG_LINK_REMOVED = 1190,
    MSG_LINK_NOT_REMOVED = 1191,
    MSG_LOG_LINK = 1192,
    MSG_OPEN_FAILED = 1398,
    MSG_WRITE_FAILED = 1521,
    MSG_TO_WRAPPING = 1528,
    MSG_TO_PLAIN = 1529,
    MSG_PROGRESS = 1530,
    MSG_SAVE_FAILED = 2036,
    MSG_AUDIT_FAILED = 2046,
    MSG_END_MARKER = 11143,
    MSG_WRAP_MARKER = 11144
};

char wrapMarker[UT_LOG_MARKER_SIZE];
char endMarker[UT_LOG_MARKER_SIZE];
pthread_once_t markersFetched = PTHREAD_ONCE_INIT;

/* The catalog's texts; the English ones when no catalog is open, so that a
 * wrap point is always recognisable. */
void fetchMarker(unsigned msgNum, char* marker, const char* fallback) {
    char* text = nullptr;
    nlGetMessage(&text, msgNum);
    snprintf(marker, UT_LOG_MARKER_SIZE, "%s", text && *text ? text : fallback);
    free(text);
}

void fetchMarkers() {
    fetchMarker(MSG_WRAP_MARKER, wrapMarker, "\n-------- Log wrapped here --------\n");
    fetchMarker(MSG_END_MARKER, endMarker, "-------- End of data --------");
}

void ensureMarkers() {
    pthread_once(&markersFetched, fetchMarkers);
}

int64_t wrapLength() {
    return (int64_t)strlen(wrapMarker);
}

int64_t endLength() {
    return (int64_t)strlen(endMarker);
}

/* The wrap point's line: the marker without its first and last character. */
std::string wrapLine() {
    size_t n = strlen(wrapMarker);
    return n >= 2 ? std::string(wrapMarker + 1, n - 2) : std::string();
}

/* The path up to and including its last '/'; empty without one. */
std::string directoryPart(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? std::string(path, (size_t)(slash - path + 1)) : std::string();
}

void printFileError(unsigned msgNum, const char* name, int error) {
    nlPrintMessage(msgNum, name, error, strerror(error));
}

void reportOpenFailure(utLogFile* log, const char* name, int error, bool toSyslog) {
    log->error = (uint32_t)error;
    printFileError(MSG_OPEN_FAILED, name, error);
    if (toSyslog)
        nlMessageToSyslog(MSG_OPEN_FAILED, kSyslogKind, 1, name, error, strerror(error));
}

/* A message on standard output that also goes to the error log. */
void printAndLog(unsigned msgNum, const char* first, const char* second = nullptr) {
    nlPrintMessage(msgNum, first, second);
    char* text = nlMsgLogP(&text, msgNum, first, second);
    free(text);
}

/* The descriptor of the directory a log keeps, -1 when none. */
int directoryOf(const utLogFile* log) {
    return log->directory - 1;
}

/* The log keeps fd (-1: none) in place of what it kept. */
void keepDirectory(utLogFile* log, int fd) {
    if (log->directory > 0)
        close(log->directory - 1);
    log->directory = fd + 1;
}

/* Where the files of one log operation are: the log's directory, opened
 * once by the runtime's link rule of directories (the log keeps it from its
 * opening on), and the names inside it. Every step after that acts inside
 * this directory: another user who can change a directory on the log's path
 * cannot move a probe, a pruning, a rewrite or a rename elsewhere. */
class Place {
public:
    /* The directory of path: the log's own when it holds that of path,
     * else opened here. False with errno. */
    bool open(const utLogFile* log, const char* path) {
        this->path = path;
        prefix = directoryPart(path);
        if (directoryOf(log) >= 0 && !strcmp(log->path, path)) {
            const char* slash = strrchr(path, '/');
            name = slash ? slash + 1 : path;
            fd = directoryOf(log);
            return true;
        }
        owned.reset(psOpenFileDirectory(path, name));
        fd = owned.get();
        return fd >= 0;
    }
    int fd = -1;
    const char* path = ""; /* the log's full name, for messages */
    std::string name;      /* the log's name inside fd */
    std::string prefix;    /* the path's directory part, for the names of its neighbours */

private:
    psDescriptor owned;
};

/* An unbuffered stream of a log, closed in child programs. */
FILE* openLogStream(const Place& place, const char* mode) {
    FILE* stream = psFopenOwnFileAt(place.fd, place.name.c_str(), mode, PS_MODE_LOG);
    if (stream)
        setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

utLogRewriteHook rewriteHook = nullptr;

class Stream {
public:
    explicit Stream(FILE* file = nullptr) : file(file) {}
    ~Stream() { close(); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    FILE* get() const { return file; }
    explicit operator bool() const { return file != nullptr; }
    void reset(FILE* other) {
        close();
        file = other;
    }
    /* False when what was written could not all be flushed. */
    bool close() {
        bool ok = true;
        if (file)
            ok = fclose(file) == 0;
        file = nullptr;
        return ok;
    }

private:
    FILE* file;
};

FILE* openTempIn(const Place& place, char* nameOut, std::string& base);

/* The rewrite file of one operation: removed with everything in it on
 * every way out. */
class TempFile {
public:
    ~TempFile() { remove(); }
    /* Closes and removes the file: 0, or the failing unlink's -1. */
    int remove() {
        if (file)
            fclose(file);
        file = nullptr;
        int rc = name[0] ? unlinkat(directory, base.c_str(), 0) : 0;
        name[0] = 0;
        return rc;
    }
    bool open(utLogFile* log, const Place& place) {
        directory = place.fd;
        file = openTempIn(place, name, base);
        if (!file)
            log->error = (uint32_t)errno;
        return file != nullptr;
    }
    FILE* file = nullptr;
    char name[UT_LOG_TEMP_SIZE] = ""; /* for messages */

private:
    int directory = -1;
    std::string base; /* inside directory */
};

/* Whole lines of a stream, with the offset where each begins. */
class Lines {
public:
    explicit Lines(FILE* file) : file(file) {}
    ~Lines() { free(text); }
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;
    bool next() {
        start = ftello(file);
        length = getline(&text, &capacity, file);
        return length >= 0;
    }
    bool isEmptyLine() const { return length == 1 && text[0] == '\n'; }
    /* The date its first ten characters give, when they are one. */
    bool dated(PackedDateTime* date) const {
        if (length < 10)
            return false;
        char head[11];
        memcpy(head, text, 10);
        head[10] = 0;
        return utParseDateOrOffset(head, date) == 0;
    }
    FILE* file;
    char* text = nullptr;
    size_t capacity = 0;
    ssize_t length = 0;
    off_t start = 0;
};

bool put(FILE* to, const char* data, size_t length) {
    return fwrite(data, 1, length, to) == length;
}

/* A failed write of a copy: reported for the file being written. */
int copyFailed(utLogFile* log, const char* written, const char* traceText) {
    int error = errno ? errno : EIO;
    log->error = (uint32_t)error;
    printFileError(MSG_WRITE_FAILED, written, error);
    if (TR_GENERAL)
        trPrintf(kSource, __LINE__, "%s\nerrno = %d, %s\n", traceText, error, strerror(error));
    return -1;
}

/* Counts copied lines; a message every UT_LOG_PROGRESS_LINES. */
struct Progress {
    unsigned long lines = 0;
    void step() {
        if (++lines % UT_LOG_PROGRESS_LINES == 0)
            nlPrintMessage(MSG_PROGRESS, lines);
    }
};

/* "LOGHEADERREC", the offset, the maximum, banner and build stamp, and the
 * empty line that ends the header. */
std::string bannerLine(uint32_t maxSize) {
    char text[160];
    snprintf(text, sizeof text, "%-10u %s %s\n", maxSize, utProductBanner(), utBuildStamp());
    return text;
}

std::string newHeader(uint32_t maxSize) {
    char offset[32];
    snprintf(offset, sizeof offset, kHeaderFormat, 0ul);
    return offset + bannerLine(maxSize) + "\n";
}

/* The smallest maximum that holds the header, both markers and one record. */
int64_t smallestMaximum() {
    return (int64_t)newHeader(0).size() + endLength() + 1 + wrapLength() + 1 + kSmallestRecord;
}

/* Records of a wrapping log in the order they were written: first the older
 * cycle behind the end marker at offset (from its first dated line to the
 * wrap point), then the newer one from behind the header up to offset. */
int collectRecords(utLogFile* log, FILE* in, off_t offset, off_t headerLine, TempFile& temp,
                   Progress& progress) {
    Lines lines(in);
    std::string wrapPoint = wrapLine();
    fseeko(in, offset, SEEK_SET);
    PackedDateTime date;
    bool copying = false;
    while (lines.next()) {
        if (!copying && !lines.dated(&date))
            continue;
        copying = true;
        if (!wrapPoint.empty() && !strncmp(lines.text, wrapPoint.c_str(), wrapPoint.size()))
            break;
        if (lines.isEmptyLine())
            continue;
        if (!put(temp.file, lines.text, (size_t)lines.length))
            return copyFailed(log, temp.name, "error writing to temp file.");
        progress.step();
    }
    fseeko(in, headerLine, SEEK_SET);
    while (lines.next() && lines.start < offset) {
        if (lines.isEmptyLine())
            continue;
        if (!put(temp.file, lines.text, (size_t)lines.length))
            return copyFailed(log, temp.name, "error writing to temp file.");
        progress.step();
    }
    if (fflush(temp.file) != 0)
        return copyFailed(log, temp.name, "error writing to temp file.");
    return 0;
}

/* A new file of mode in the place's directory under stem and an
 * unpredictable tail, made exclusively (the umask applies); its name inside
 * the directory to base. -1 with errno. */
int createBeside(const Place& place, const char* stem, mode_t mode, std::string& base) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char noise[8];
        if (getrandom(noise, sizeof noise, 0) != (ssize_t)sizeof noise)
            return -1;
        base = stem;
        for (unsigned char c : noise)
            base += letters[c % (sizeof letters - 1)];
        int fd = psOpenOwnFileAt(place.fd, base.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

/* Replaces the log with header and content (from offset from): the new log
 * is written beside it, flushed to the disk and renamed over it, so that on
 * any failure the old log, perhaps the only complete copy of its records,
 * stays as it was. It takes the mode and, where this process may give them,
 * the owner and group of read, the log's own stream as it was checked and
 * read, before anything is written into it: a name swapped meanwhile must
 * not choose who may read the records. The bytes written, or -1. */
int64_t replaceLog(utLogFile* log, const Place& place, FILE* read, const std::string& header,
                   FILE* content, off_t from) {
    if (rewriteHook)
        rewriteHook(place.path);
    struct stat status;
    const struct stat* old = fstat(fileno(read), &status) == 0 ? &status : nullptr;
    std::string base;
    Stream out(nullptr);
    int fd = createBeside(place, "kvolog.", old ? old->st_mode & 0777 : (mode_t)PS_MODE_LOG, base);
    std::string name = place.prefix + base;
    if (fd < 0) {
        reportOpenFailure(log, base.empty() ? place.path : name.c_str(), errno, false);
        return -1;
    }
    out.reset(fdopen(fd, "w"));
    if (!out) {
        int error = errno;
        close(fd);
        unlinkat(place.fd, base.c_str(), 0);
        reportOpenFailure(log, name.c_str(), error, false);
        return -1;
    }
    struct Remover {
        int directory;
        const std::string* base;
        ~Remover() {
            if (base)
                unlinkat(directory, base->c_str(), 0);
        }
    } remover{place.fd, &base};
    if (old) {
        /* An owner this process may not give leaves the log its writer's. */
        if (fchown(fd, old->st_uid, old->st_gid) != 0)
            (void)!fchown(fd, (uid_t)-1, old->st_gid);
        (void)!fchmod(fd, old->st_mode & 0777);
    }
    errno = 0;
    if (!put(out.get(), header.data(), header.size()))
        return copyFailed(log, place.path, "error writing to log file.");
    int64_t written = (int64_t)header.size();
    if (content) {
        char chunk[65536];
        fseeko(content, from, SEEK_SET);
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, content)) > 0) {
            if (!put(out.get(), chunk, n))
                return copyFailed(log, place.path, "error writing to log file.");
            written += (int64_t)n;
        }
        if (ferror(content))
            return copyFailed(log, place.path, "error writing to log file.");
    }
    if (fflush(out.get()) != 0 || fsync(fd) != 0 || !out.close())
        return copyFailed(log, place.path, "error writing to log file.");
    /* Whatever stands at the log's name now is replaced, in the directory
     * the log was opened in. */
    if (renameat(place.fd, base.c_str(), place.fd, place.name.c_str()) != 0)
        return copyFailed(log, place.path, "error writing to log file.");
    remover.base = nullptr;
    /* The rename itself reaches the disk with its directory. */
    psDescriptor directory(openat(place.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        fsync(directory.get());
    return written;
}

/* The size of an open stream, or -1. */
int64_t sizeOf(FILE* stream) {
    struct stat status;
    return fstat(fileno(stream), &status) == 0 ? (int64_t)status.st_size : -1;
}

/* Opens the finished log: a wrapping log positioned at position, whose
 * header gets the offset, or a plain log for appending. */
int openFinished(utLogFile* log, const Place& place, bool wrapping, off_t position) {
    FILE* stream = openLogStream(place, wrapping ? "r+" : "a");
    if (!stream) {
        int error = errno;
        reportOpenFailure(log, place.path, error, false);
        if (TR_GENERAL)
            trPrintf(kSource, __LINE__, "Couldn't reopen <%s> after pruning. errno = %d, %s\n",
                     place.path, error, strerror(error));
        return -1;
    }
    if (log->file)
        fclose(log->file);
    log->file = stream;
    if (wrapping) {
        fseeko(stream, position, SEEK_SET);
        log->nextWrite = (uint64_t)position;
    }
    return 0;
}

int pruneIn(utLogFile* log, const Place& place, const char* saveFile, FILE** stream,
            uint32_t retentionDays);

/* Prunes a plain log, then opens it for appending. */
int pruneAndOpen(utLogFile* log, const Place& place) {
    FILE* stream = nullptr;
    pruneIn(log, place, log->pruneMode == 'S' ? log->saveFileName : nullptr, &stream,
            log->retentionDays);
    if (stream)
        fclose(stream);
    return openFinished(log, place, false, 0);
}

/* A wrapping log written anew in place of read, the log as it was read:
 * the header for the log's maximum and the newest records of content (from
 * offset from) that fit behind it. */
int restartWrapping(utLogFile* log, const Place& place, FILE* read, FILE* content, off_t from) {
    std::string header = newHeader(log->maxSize);
    int64_t written = replaceLog(log, place, read, header, content, from);
    if (written < 0)
        return -1;
    log->headerLength = (int)header.size();
    if (openFinished(log, place, true, (off_t)written) != 0)
        return -1;
    utSetNextWrite(log);
    return 0;
}

/* Where the newest records of temp that fit the log's data area begin: at a
 * line start, after the one line cut in two. */
off_t newestThatFit(utLogFile* log, FILE* temp) {
    int64_t size = sizeOf(temp);
    int64_t room = (int64_t)log->maxSize - (int64_t)newHeader(log->maxSize).size() - endLength() -
                   1 - wrapLength() - 1;
    if (size <= room)
        return 0;
    off_t from = (off_t)(size - room);
    fseeko(temp, from - 1, SEEK_SET);
    int c;
    while ((c = fgetc(temp)) != EOF && c != '\n')
        ++from;
    return c == EOF ? (off_t)size : from;
}

/* A save file for appending: one named with a directory lies there (reached
 * by the same rule), one named without lies beside the log. */
FILE* openSaveFile(const Place& place, const char* saveName, std::string& shown) {
    if (strchr(saveName, '/')) {
        shown = saveName;
        return psFopenOwnFile(saveName, "a", PS_MODE_PRIVATE);
    }
    shown = place.prefix + saveName;
    return psFopenOwnFileAt(place.fd, saveName, "a", PS_MODE_PRIVATE);
}

/* A plain log becomes a wrapping one: its lines go to the save file first
 * (a new log holds nothing but perhaps its byte-order mark). */
int plainToWrapping(utLogFile* log, const Place& place, FILE* in, bool isNew) {
    if (!isNew && sizeOf(in) > 0) {
        const char* saveName = log->saveFileName;
        if (!saveName || !*saveName) {
            /* The old records would have nowhere to go. */
            reportOpenFailure(log, place.path, EINVAL, false);
            return -1;
        }
        std::string save;
        Stream out(openSaveFile(place, saveName, save));
        if (!out) {
            reportOpenFailure(log, save.c_str(), errno, false);
            return -1;
        }
        setvbuf(out.get(), nullptr, _IOFBF, 65536);
        nlPrintMessage(MSG_TO_WRAPPING, place.path);
        Lines lines(in);
        Progress progress;
        fseeko(in, 0, SEEK_SET);
        while (lines.next()) {
            if (!put(out.get(), lines.text, (size_t)lines.length))
                return copyFailed(log, save.c_str(), "error writing to temp temp file.");
            progress.step();
        }
        if (!out.close())
            return copyFailed(log, save.c_str(), "error writing to temp temp file.");
    }
    return restartWrapping(log, place, in, nullptr, 0);
}

/* The records of a wrapping log, in order, in a new rewrite file. */
bool collectInto(TempFile& temp, utLogFile* log, const Place& place, FILE* in, off_t offset,
                 off_t headerLine) {
    if (!temp.open(log, place)) {
        reportOpenFailure(log, temp.name[0] ? temp.name : place.path, (int)log->error, false);
        return false;
    }
    Progress progress;
    return collectRecords(log, in, offset, headerLine, temp, progress) == 0;
}

/* A wrapping log becomes a plain one with its records in order. */
int wrappingToPlain(utLogFile* log, const Place& place, FILE* in, off_t offset, off_t headerLine,
                    bool isNew) {
    if (!isNew)
        nlPrintMessage(MSG_TO_PLAIN, place.path);
    TempFile temp;
    if (!collectInto(temp, log, place, in, offset, headerLine))
        return -1;
    if (replaceLog(log, place, in, std::string(), temp.file, 0) < 0) {
        if (TR_GENERAL)
            trPrintf(kSource, __LINE__,
                     "Couldn't copy from temp file back to <%s>. errno = %d, %s\n", place.path,
                     (int)log->error, strerror((int)log->error));
        return -1;
    }
    return pruneAndOpen(log, place);
}

/* A wrapping log whose maximum was lowered below its size keeps its newest
 * records that fit the new maximum. */
int trimWrapping(utLogFile* log, const Place& place, FILE* in, off_t offset, off_t headerLine) {
    TempFile temp;
    if (!collectInto(temp, log, place, in, offset, headerLine))
        return -1;
    return restartWrapping(log, place, in, temp.file, newestThatFit(log, temp.file));
}

/* A log whose reading stops at a link refused; the link goes when it can. */
void refuseLink(utLogFile* log, const Place& place, int link, const char* target, bool toSyslog) {
    const char* path = place.path;
    if (link != 0) {
        /* Not known to be a link: refused as it stands, nothing removed. */
        printFileError(MSG_OPEN_FAILED, path, errno ? errno : ELOOP);
    } else if (psDeleteSymLinkAt(place.fd, place.name.c_str()) != 0) {
        nlPrintMessage(MSG_LOG_LINK, path);
        nlPrintMessage(MSG_LINK_NOT_REMOVED, path);
    } else {
        printAndLog(MSG_LOG_LINK, path);
        printAndLog(MSG_LINK_REMOVED, path, target);
        if (toSyslog) {
            nlMessageToSyslog(MSG_LOG_LINK, kSyslogKind, 1, path);
            nlMessageToSyslog(MSG_LINK_REMOVED, kSyslogKind, 1, path, target);
        }
    }
    errno = EBADF;
    log->error = EBADF;
}

/* The directory of a log about to be opened, by the link rule: a missing one
 * is made (a new log), one reached through another user's link is refused
 * as a directory that cannot be made is. Kept by the log from here on. */
bool openDirectory(utLogFile* log, const char* path, bool toSyslog) {
    std::string name;
    int fd = psOpenFileDirectory(path, name);
    if (fd < 0 && errno == ENOENT) {
        std::string directory = directoryPart(path);
        while (!directory.empty() && directory.back() == '/')
            directory.pop_back();
        if (!directory.empty() && (utBuildPath(directory.c_str()) == 0 || errno == EEXIST))
            fd = psOpenFileDirectory(path, name);
    }
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        /* A directory on the way that cannot be examined: the log is
         * refused as it stands, as a name that cannot be read as a link. */
        printFileError(MSG_OPEN_FAILED, path, errno);
        errno = EBADF;
        log->error = EBADF;
        return false;
    }
    if (fd < 0) {
        /* Refused as a directory that cannot be made: one reached through
         * another user's link, or one missing that could not be made. */
        int error = errno == EISDIR ? EISDIR : EACCES;
        errno = error;
        reportOpenFailure(log, path, error, toSyslog);
        return false;
    }
    keepDirectory(log, fd);
    return true;
}

FILE* openLog(utLogFile* log, const char* path, bool wide) {
    ensureMarkers();
    if (!path || !*path || strlen(path) > UT_LOG_PATH_MAX)
        return nullptr;
    if (TR_ENTER)
        trPrintf(kSource, __LINE__, "Opening log file '%s'\n", path);
    snprintf(log->path, sizeof log->path, "%s", path);
    bool toSyslog = !wide;

    if (!openDirectory(log, path, toSyslog))
        return nullptr;
    Place place;
    place.open(log, log->path);
    char target[PS_LINK_TARGET_SIZE] = "";
    errno = 0;
    int link = psIsFileSymLinkAt(place.fd, place.name.c_str(), target);
    if (link != PS_RC_NOT_A_LINK) {
        refuseLink(log, place, link, target, toSyslog);
        return nullptr;
    }
    bool isNew = false;
    if (FILE* probe = psFopenOwnFileAt(place.fd, place.name.c_str(), "r", PS_MODE_LOG))
        fclose(probe);
    else
        isNew = true;
    if (isNew && directoryPart(path).find_first_not_of('/') == std::string::npos) {
        /* A new log directly under "/" or without a directory: nothing that
         * could be made for it. */
        errno = EACCES;
        reportOpenFailure(log, path, EACCES, toSyslog);
        return nullptr;
    }
    FILE* test = psFopenOwnFileAt(place.fd, place.name.c_str(), "a", PS_MODE_LOG);
    if (!test) {
        reportOpenFailure(log, path, errno, toSyslog);
        return nullptr;
    }
    if (wide && log->wideText && isNew) {
        static const unsigned char byteOrderMark[] = {0xFF, 0xFE};
        fwrite(byteOrderMark, 1, sizeof byteOrderMark, test);
    }
    fclose(test);
    if (utWrapFile(log, log->path, isNew) != 0)
        return nullptr;
    log->isOpen = 1;
    utNoteFatalReportLog(log);
    return log->file;
}

} // namespace

void utLogClear(utLogFile* log) {
    log->maxSize = 0;
    log->isOpen = 0;
    log->wrapping = 0;
    log->nextWrite = 0;
    log->saveFileName = nullptr;
    log->retentionDays = 0;
    log->pruneMode = 0;
    log->error = 0;
    log->file = nullptr;
    log->pruneFailed = 0;
    log->wideText = 0;
    log->directory = 0;
}

void utLogClose(utLogFile* log) {
    if (log->file)
        fclose(log->file);
    log->file = nullptr;
    log->isOpen = 0;
    keepDirectory(log, -1);
    utNoteFatalReportLog(log);
}

void utLogSetRewriteHook(utLogRewriteHook hook) {
    rewriteHook = hook;
}

void utLogSetup(utLogFile* log, uint32_t maxSize, char* saveFileName, uint32_t retentionDays,
                uint8_t pruneMode, uint32_t, uint32_t wideText) {
    log->maxSize = maxSize;
    log->saveFileName = saveFileName;
    log->retentionDays = retentionDays;
    log->pruneMode = pruneMode;
    log->wideText = wideText;
    log->isOpen = 0;
    log->wrapping = 0;
    log->error = 0;
    log->file = nullptr;
}

void utLogSetLastWrite(utLogFile* log, const PackedDateTime* when) {
    log->lastWrite = *when;
}

PackedDateTime* utLogLastWrite(utLogFile* log) {
    return &log->lastWrite;
}

void utNoteFatalReportLog(const utLogFile* log) {
    if (log != &utErrorLog)
        return;
    int fd = log->isOpen && log->file ? fileno(log->file) : -1;
    int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    psSetFatalReportFile(flags >= 0 && (flags & O_APPEND) ? fd : -1);
}

FILE* utLogOpen(utLogFile* log, const char* path) {
    return openLog(log, path, false);
}

FILE* utLogOpenW(utLogFile* log, const wchar_t* path) {
    char name[PS_WIDE_PATH_LIMIT];
    if (!path || psWidePath(name, sizeof name, path) != 0)
        return nullptr;
    return openLog(log, name, true);
}

int utWrapFile(utLogFile* log, const char* path, bool isNew) {
    ensureMarkers();
    Place place;
    if (!path || !place.open(log, path)) {
        log->error = (uint32_t)errno;
        return -1;
    }
    Stream in(psFopenOwnFileAt(place.fd, place.name.c_str(), "r", PS_MODE_LOG));
    if (!in) {
        log->error = (uint32_t)errno;
        return -1;
    }
    char line[UT_LOG_PATH_MAX + 1] = "";
    if (!fgets(line, sizeof line, in.get()))
        line[0] = 0;
    off_t headerLine = (off_t)strlen(line);
    log->headerLength = (int)headerLine + 1;
    long offset = 0, maximum = 0;
    bool header = sscanf(line, "LOGHEADERREC %ld %ld", &offset, &maximum) == 2;
    int64_t size = sizeOf(in.get());
    if (header) {
        if (TR_GENERAL)
            trPrintf(kSource, __LINE__, "utWrapFile(): got offset %d and max %d of <%s>.\n",
                     (int)offset, (int)maximum, path);
        /* An offset outside the data area, or without room for the end
         * marker and the wrap point before the maximum, is no header of this
         * log: no writer leaves one. */
        if (offset < (long)headerLine || offset > size ||
            (int64_t)offset + endLength() + 1 + wrapLength() + 1 > (int64_t)maximum)
            header = false;
    }
    int64_t wanted = log->maxSize;
    if (wanted > 0 && wanted < smallestMaximum()) {
        reportOpenFailure(log, path, EINVAL, false);
        return -1;
    }

    if (!header) {
        if (wanted == 0) {
            log->wrapping = 0;
            in.close();
            return pruneAndOpen(log, place);
        }
        log->wrapping = 1;
        return plainToWrapping(log, place, in.get(), isNew);
    }
    if (wanted == 0) {
        log->wrapping = 0;
        return wrappingToPlain(log, place, in.get(), (off_t)offset, headerLine, isNew);
    }
    log->wrapping = 1;
    std::string banner = bannerLine(log->maxSize);
    bool sameHeader = (size_t)headerLine == (size_t)kBannerField + banner.size();
    if ((wanted < maximum && wanted < size) || !sameHeader)
        return trimWrapping(log, place, in.get(), (off_t)offset, headerLine);
    if (openFinished(log, place, true, (off_t)offset) != 0)
        return -1;
    if (wanted != maximum &&
        pwrite(fileno(log->file), banner.data(), banner.size(), kBannerField) < 0)
        log->error = (uint32_t)errno;
    return 0;
}

namespace {

/* The wrap check of a wrapping log: nextWrite from the header (the file is
 * shared with other writers), the wrap point marked when the record would
 * pass the end. The bytes of the record that fit the data area. */
size_t checkWrap(utLogFile* log, size_t recordSize) {
    int fd = fileno(log->file);
    int64_t headerLine = log->headerLength - 1;
    int64_t maximum = log->maxSize;
    int64_t wrap = wrapLength(), end = endLength();
    char field[26] = "";
    unsigned long offset = 0;
    struct stat status;
    /* Another writer's offset is taken only where one of ours could stand: in
     * the data area, inside the file, with room for the end marker and the
     * wrap point before the maximum. A damaged one would make the write grow
     * the file past its end or its maximum. */
    if (pread(fd, field, 25, 0) == 25 && sscanf(field, "LOGHEADERREC %lu", &offset) == 1 &&
        fstat(fd, &status) == 0 && (int64_t)offset >= headerLine &&
        (int64_t)offset <= (int64_t)status.st_size &&
        (int64_t)offset + end + 1 + wrap + 1 <= maximum)
        log->nextWrite = offset;
    else if (TR_GENERAL)
        trPrintf(kSource, __LINE__, "utCheckWrap: invalid header or read error (ignored)\n");

    int64_t area = maximum - wrap - 1 - headerLine - end - 1;
    if (area > 0 && (int64_t)recordSize > area)
        recordSize = (size_t)area;
    int64_t next = (int64_t)log->nextWrite;
    if (maximum - wrap - 1 < (int64_t)recordSize + next + end + 1) {
        int64_t rest = maximum - (next + wrap);
        std::string filler;
        if (rest == 1)
            filler = "\n";
        else if (rest >= 2)
            filler = std::string((size_t)(rest - 2), ' ') + "*\n";
        struct iovec pieces[2] = {{wrapMarker, (size_t)wrap}, {&filler[0], filler.size()}};
        if (pwritev(fd, pieces, 2, (off_t)next) < 0)
            log->error = (uint32_t)errno;
        log->nextWrite = (uint64_t)headerLine;
    }
    return recordSize;
}

bool writeOffset(utLogFile* log, uint64_t position) {
    char field[32];
    int n = snprintf(field, sizeof field, kHeaderFormat, (unsigned long)position);
    return pwrite(fileno(log->file), field, (size_t)n, 0) == n;
}

} // namespace

size_t utCheckWrap(utLogFile* log, size_t recordSize) {
    if (!log->wrapping || !log->file)
        return recordSize;
    recordSize = checkWrap(log, recordSize);
    fseeko(log->file, (off_t)log->nextWrite, SEEK_SET);
    return recordSize;
}

bool utWriteRecord(utLogFile* log, const char* record, size_t length) {
    if (!log->file)
        return false;
    if (!log->wrapping)
        return fwrite(record, 1, length, log->file) == length && fflush(log->file) == 0;
    size_t allowed = checkWrap(log, length);
    bool cut = allowed < length;
    size_t body = cut ? (allowed > 0 ? allowed - 1 : 0) : length;
    struct iovec pieces[4] = {{const_cast<char*>(record), body},
                              {const_cast<char*>("\n"), cut ? (size_t)1 : 0},
                              {endMarker, strlen(endMarker)},
                              {const_cast<char*>("\n"), 1}};
    size_t total = body + pieces[1].iov_len + pieces[2].iov_len + 1;
    ssize_t n = pwritev(fileno(log->file), pieces, 4, (off_t)log->nextWrite);
    if (n != (ssize_t)total) {
        if (n >= 0)
            errno = ENOSPC;
        return false;
    }
    log->nextWrite += body + pieces[1].iov_len;
    if (TR_GENERAL)
        trPrintf(kSource, __LINE__, "utSetNextWrite(): nextWrite for END OF DATA is %d .\n",
                 (int)log->nextWrite);
    return writeOffset(log, log->nextWrite);
}

void utSetNextWrite(utLogFile* log) {
    if (!log->wrapping || !log->file)
        return;
    off_t position = ftello(log->file);
    if (position < 0)
        return;
    log->nextWrite = (uint64_t)position;
    int fd = fileno(log->file);
    if (!writeOffset(log, (uint64_t)position))
        log->error = (uint32_t)errno;
    if (TR_GENERAL)
        trPrintf(kSource, __LINE__, "utSetNextWrite(): nextWrite for END OF DATA is %d .\n",
                 (int)position);
    struct iovec pieces[2] = {{endMarker, strlen(endMarker)}, {const_cast<char*>("\n"), 1}};
    if (pwritev(fd, pieces, 2, position) < 0)
        log->error = (uint32_t)errno;
}

namespace {

int pruneIn(utLogFile* log, const Place& place, const char* saveFile, FILE** stream,
            uint32_t retentionDays) {
    const char* path = place.path;
    if (TR_GENERAL)
        trPrintf(kSource, __LINE__, "Log Pruner started.\nLog Retention Days = %u.\n",
                 retentionDays);
    log->pruneFailed = 0;
    if (retentionDays == UT_LOG_RETAIN_FOREVER)
        return 0;
    if (*stream)
        fclose(*stream);
    *stream = psFopenOwnFileAt(place.fd, place.name.c_str(), "r", PS_MODE_LOG);
    if (!*stream) {
        int error = errno;
        log->pruneFailed = 1;
        reportOpenFailure(log, path, error, false);
        if (TR_GENERAL)
            trPrintf(kSource, __LINE__, "Couldn't open <%s> for pruning. errno = %d, %s\n", path,
                     error, strerror(error));
        return -1;
    }
    Stream in(*stream);
    *stream = nullptr;

    TempFile temp;
    Stream save;
    std::string saveName;
    if (saveFile && *saveFile) {
        const char* slash = strrchr(saveFile, '/');
        const char* base = slash ? slash + 1 : saveFile;
        saveName = place.prefix + base;
        save.reset(psFopenOwnFileAt(place.fd, base, "a", PS_MODE_PRIVATE));
        if (!save) {
            int error = errno;
            log->error = (uint32_t)error;
            log->pruneFailed = 1;
            printFileError(MSG_SAVE_FAILED, saveName.c_str(), error);
            if (TR_GENERAL)
                trPrintf(kSource, __LINE__,
                         "Couldn't open save file <%s> to save pruned log entries.\nerrno = %d, "
                         "%s\n",
                         saveName.c_str(), error, strerror(error));
            return -1;
        }
    }
    if (!temp.open(log, place)) {
        int error = (int)log->error;
        log->pruneFailed = 1;
        printFileError(MSG_SAVE_FAILED, temp.name[0] ? temp.name : path, error);
        if (TR_GENERAL)
            trPrintf(kSource, __LINE__,
                     "Couldn't open temp file <%s> for pruning.\nerrno = %d, %s\n", temp.name,
                     error, strerror(error));
        return -1;
    }
    if (TR_GENERAL) {
        trPrintf(kSource, __LINE__, "utPruneFile: tmp file is %s\n", temp.name);
        trPrintf(kSource, __LINE__,
                 "Log file <%s> opened for pruning.\nTemporary file <%s> opened for pruning.\n",
                 path, temp.name);
    }

    PackedDateTime today;
    utDateNow(&today);
    Lines lines(in.get());
    unsigned long processed = 0, pruned = 0;
    while (lines.next()) {
        ++processed;
        PackedDateTime date;
        if (lines.dated(&date) && utDateDiffDays(&today, &date) < retentionDays) {
            if (!put(temp.file, lines.text, (size_t)lines.length))
                return copyFailed(log, temp.name, "error writing to temp pruning file.");
            break;
        }
        ++pruned;
        if (save && !put(save.get(), lines.text, (size_t)lines.length))
            return copyFailed(log, saveName.c_str(), "error writing to saved pruning recs file.");
    }
    if (save && !save.close())
        return copyFailed(log, saveName.c_str(), "error writing to saved pruning recs file.");
    if (pruned > 0) {
        while (lines.next()) {
            ++processed;
            if (!put(temp.file, lines.text, (size_t)lines.length))
                return copyFailed(log, temp.name, "error writing to temp pruning file.");
        }
        if (fflush(temp.file) != 0)
            return copyFailed(log, temp.name, "error writing to temp pruning file.");
        if (replaceLog(log, place, in.get(), std::string(), temp.file, 0) < 0 && TR_GENERAL)
            trPrintf(kSource, __LINE__,
                     "Couldn't copy from temp file back to <%s> after pruning. errno = %d, "
                     "%s\noriginal log not pruned.",
                     path, (int)log->error, strerror((int)log->error));
    }
    in.close();
    std::string tempName = temp.name;
    int removed = temp.remove();
    if (!TR_GENERAL)
        return 0;
    if (removed != 0)
        trPrintf(kSource, __LINE__, "Couldn't remove temporary pruning file %s. rc = %d\n",
                 tempName.c_str(), removed);
    else
        trPrintf(kSource, __LINE__,
                 "Log Pruner: %lu lines processed. %lu lines pruned.\nLog Pruner finished.\n",
                 processed, pruned);
    return 0;
}

} // namespace

int utPruneFile(utLogFile* log, const char* path, const char* saveFile, FILE** stream,
                uint32_t retentionDays) {
    Place place;
    if (!path || !place.open(log, path)) {
        int error = errno;
        if (TR_GENERAL)
            trPrintf(kSource, __LINE__, "Log Pruner started.\nLog Retention Days = %u.\n",
                     retentionDays);
        log->pruneFailed = 1;
        reportOpenFailure(log, path ? path : "", error, false);
        return -1;
    }
    return pruneIn(log, place, saveFile, stream, retentionDays);
}

namespace {

FILE* openTempIn(const Place& place, char* nameOut, std::string& base) {
    nameOut[0] = 0;
    if (place.prefix.size() + 32 >= UT_LOG_TEMP_SIZE) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    int fd = createBeside(place, "kvoprune.", PS_MODE_PRIVATE, base);
    std::string name = place.prefix + (fd >= 0 ? base : std::string("kvoprune"));
    if (fd < 0) {
        int error = errno;
        if (TR_GENERAL)
            trPrintf(kSource, __LINE__, "Couldn't open temp file <%s>.\nerrno = %d, %s\n",
                     name.c_str(), error, strerror(error));
        errno = error;
        return nullptr;
    }
    snprintf(nameOut, UT_LOG_TEMP_SIZE, "%s", name.c_str());
    if (TR_GENERAL)
        trPrintf(kSource, __LINE__, "openTemp: tmp file is %s\n", nameOut);
    FILE* stream = fdopen(fd, "w+");
    if (!stream) {
        int error = errno;
        close(fd);
        unlinkat(place.fd, base.c_str(), 0);
        nameOut[0] = 0;
        errno = error;
        return nullptr;
    }
    if (TR_GENERAL)
        trPrintf(kSource, __LINE__, "Temporary error file <%s> opened.\n", nameOut);
    return stream;
}

} // namespace

FILE* openTemp(utLogFile* log, const char* path, char* nameOut) {
    nameOut[0] = 0;
    Place place;
    if (!path || !place.open(log, path))
        return nullptr;
    std::string base;
    return openTempIn(place, nameOut, base);
}

namespace {

/* Traces each directory utBuildPath makes. */
class BuiltPath : public psDirMaker {
public:
    int made(int, const std::string& path) override {
        ++count;
        if (TR_GENERAL)
            trPrintf(kSource, __LINE__, "utBuildPath(): created path (%s).\n", path.c_str());
        return 0;
    }
    int count = 0;
};

} // namespace

int utBuildPath(const char* directory) {
    if (!directory || !*directory) {
        if (TR_EXIT)
            trPrintf(kSource, __LINE__, "utBuildPath(): input name is empty, exiting.\n");
        return -1;
    }
    /* Component by component, following no link of another user: a log
     * opened as root in a shared directory must not make directories where
     * such a link points. */
    BuiltPath built;
    psMakeFailure failure;
    if (psFileMakeDirs(directory, 0777, &built, &failure) == 0) {
        if (built.count > 0 && TR_EXIT)
            trPrintf(kSource, __LINE__, "utBuildPath(): successfully created path (%s).\n",
                     directory);
        return 0;
    }
    const int error = failure.error;
    /* The failing directory's own code; -1 when it is the path's first, which
     * has no parent that could have been built. */
    int rc = TransErrnoEx(error, "psFileCreateDir:mkdir");
    if (rc == 109 || rc == 131) {
        if (TR_EXIT)
            trPrintf(kSource, __LINE__,
                     "utBuildPath(): failed to create directory, internal program error.\n");
        errno = error;
        return -1;
    }
    if (!strchr(failure.path.c_str() + 1, '/')) {
        if (TR_EXIT)
            trPrintf(kSource, __LINE__,
                     "utBuildPath(): was unable to create path, reached root level.\n");
        errno = error;
        return -1;
    }
    if (TR_EXIT)
        trPrintf(kSource, __LINE__, "utBuildPath(): failed to create path (%s), rc = %d.\n",
                 directory, rc);
    errno = error;
    return rc;
}

void psSetCloseOnExec(utLogFile*, FILE* stream) {
    int fd = stream ? fileno(stream) : -1;
    if (fd < 0) {
        if (TR_GENERAL)
            trPrintf(kSource, __LINE__, "psSetCloseOnExec():fileno() failed\n");
        return;
    }
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 && TR_GENERAL)
        trPrintf(kSource, __LINE__,
                 "psSetCloseOnExec(): fcntl(FD_CLOEXEC) failed, errno(%d), reason(%s)\n", errno,
                 strerror(errno));
}

void utLockedLogInit(utLockedLogFile* log) {
    utLogClear(log);
    log->lock.closeLockFile();
    if (!log->mutex) {
        log->mutex = pkMutexCreate();
        if (!log->mutex) {
            int error = errno;
            char* text = nlMsgLogP(&text, MSG_AUDIT_FAILED, strerror(error), error, log->path);
            free(text);
        }
    }
}

void utLockedLogTerm(utLockedLogFile* log) {
    if (log->mutex) {
        pkMutexDestroy(log->mutex);
        log->mutex = nullptr;
    }
    log->lock.closeLockFile();
}

int utLockLog(utLockedLogFile* log) {
    if (!log->mutex)
        return -1;
    pkMutexAcquire(log->mutex);
    char name[UT_LOG_PATH_SIZE + 4];
    snprintf(name, sizeof name, "%s.lck", log->path);
    /* Beside the log, in the directory it was opened in. */
    const char* slash = strrchr(name, '/');
    bool made = directoryOf(log) >= 0
                    ? log->lock.createLockFile(directoryOf(log), slash ? slash + 1 : name, 0)
                    : log->lock.createLockFile(name, 0);
    if (!made)
        return 0;
    while (!log->lock.lockExclusive(0)) {
        int error = log->lock.lastErrno;
        if (error != EACCES && error != EAGAIN) {
            log->lock.closeLockFile();
            pkMutexRelease(log->mutex);
            errno = error;
            return -1;
        }
        psDelay(1000);
    }
    return 0;
}

int utUnlockLog(utLockedLogFile* log) {
    /* Without a lock file (it could not be made) there is nothing to undo. */
    bool ok = log->lock.fd < 0 || log->lock.unlock();
    int error = log->lock.lastErrno;
    log->lock.closeLockFile();
    pkMutexRelease(log->mutex);
    if (!ok)
        errno = error;
    return ok ? 0 : -1;
}

const char* utLogWrapMarker(void) {
    ensureMarkers();
    return wrapMarker;
}

const char* utLogEndMarker(void) {
    ensureMarkers();
    return endMarker;
}

namespace {

/* Built before main like the runtime's other process-wide records; the
 * audit log's lock is torn down at process exit. */
struct LogBuilder {
    LogBuilder() {
        utLogClear(&utErrorLog);
        utLogClear(&utSecondaryLog);
        utLogClear(&utSpareLog);
        utLockedLogInit(&utAuditLog);
    }
    ~LogBuilder() { utLockedLogTerm(&utAuditLog); }
} logBuilder;

} // namespace
