/* Client logs of the runtime: plain logs that grow at their end and are
 * pruned by age when opened, and wrapping logs of a fixed maximum size.
 *
 * A wrapping log starts with a header line ("LOGHEADERREC", the offset of the
 * next record, the maximum, the program's banner and build time stamp) and
 * an empty line; every write is followed by the end-of-data marker, and a
 * record that would pass the maximum makes the writer mark the wrap point
 * and start again behind the header. Opening a log reconciles the file with
 * its settings. Logs (new ones 0640), save files (0600) and rewrite files are
 * opened as psOpenOwnFile opens: never through a link, never waiting on a
 * FIFO, and only the effective user's or root's regular file with one name.
 * A log's directory is opened once, when the log is opened, by the runtime's
 * link rule of directories, and the log keeps it: its probe, pruning,
 * rewrite files, rename, reopening and lock file all act inside that
 * directory, never by the full path again. A log that opening rewrites is
 * written anew beside it and renamed over it, so a failure leaves the old
 * log as it was; rewrite files are new private files in the log's
 * directory, gone on every way out. The writers of message lines are in
 * nls/amsglog. */
#ifndef UT_LOGUTILS_H
#define UT_LOGUTILS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "unx/pkshrmem.h"
#include "unx/psfilelock.h"
#include "ut/utdate.h"

enum {
    UT_LOG_PATH_SIZE = 4100,
    UT_LOG_PATH_MAX = 4096,       /* bytes of a log path */
    UT_LOG_TEMP_SIZE = 4100 + 32, /* a rewrite file's name */
    UT_LOG_MARKER_SIZE = 128,
    UT_LOG_RETAIN_FOREVER = 10000, /* retention days that never prune */
    UT_LOG_PROGRESS_LINES = 25000  /* copied lines between progress messages */
};

/* One client log. */
struct utLogFile {
    char path[UT_LOG_PATH_SIZE];
    int headerLength; /* a wrapping log's first line and its line end, plus 1 */
    PackedDateTime lastWrite;
    uint32_t maxSize; /* 0: a plain log */
    uint32_t isOpen;  /* the writers skip a log that is not open */
    uint32_t wrapping;
    uint64_t nextWrite;
    char* saveFileName; /* the caller's text: pruned records, old plain content */
    uint32_t retentionDays;
    uint8_t pruneMode; /* 'S': pruned records go to the save file */
    uint32_t error;    /* errno of the latest failure */
    FILE* file;        /* unbuffered, closed in child programs */
    uint32_t pruneFailed;
    uint32_t wideText; /* new files opened by utLogOpenW start with a UTF-16LE byte-order mark */
    /* The descriptor of the log's directory, kept from its opening on, plus
     * 1: a record cleared to zero keeps none. */
    int directory;
};

/* The audit log: writers in several processes serialise on the lock file
 * "<path>.lck" when the test flag SYNCAUDITLOG is on. */
struct utLockedLogFile : utLogFile {
    pkMutexHandle mutex;
    psFileLock lock;
};

/* The process-wide logs: the error log, the secondary log, a spare one, and
 * the audit log. None is opened by this program. */
extern utLogFile utErrorLog;
extern utLogFile utSecondaryLog;
extern utLogFile utSpareLog;
extern utLockedLogFile utAuditLog;

/* Every field but path, headerLength and lastWrite to 0 or null. */
void utLogClear(utLogFile* log);
/* Closes the log's stream and the directory it keeps; the log is no longer
 * open. */
void utLogClose(utLogFile* log);
void utLogSetup(utLogFile* log, uint32_t maxSize, char* saveFileName, uint32_t retentionDays,
                uint8_t pruneMode, uint32_t ignored, uint32_t wideText);
void utLogSetLastWrite(utLogFile* log, const PackedDateTime* when);
PackedDateTime* utLogLastWrite(utLogFile* log);

/* Opens the log at path (at most 4096 bytes) as set up: prunes a plain log,
 * turns a plain log into a wrapping one or back, trims a wrapping log whose
 * maximum was lowered. The open stream, or null (error tells why); a
 * symbolic link at the path is removed and refused, and a maximum too small
 * for the header, the markers and one record is refused. */
FILE* utLogOpen(utLogFile* log, const char* path);
FILE* utLogOpenW(utLogFile* log, const wchar_t* path);
/* The fatal-signal handler cannot reach a log through its stream, so it is
 * told the descriptor of the error log in use; nothing for any other log.
 * Only a log open for appending takes the report: a line written at a
 * wrapping log's current position would break its layout. */
void utNoteFatalReportLog(const utLogFile* log);
/* The reconciling step of utLogOpen; 0 with file open, or -1. */
int utWrapFile(utLogFile* log, const char* path, bool isNew);

/* Before a record of recordSize bytes: positions file where it goes and
 * marks the wrap point first when it would pass the end. The bytes of the
 * record that may be written: a record longer than the log's data area is
 * cut to it. A plain log is left as it is. */
size_t utCheckWrap(utLogFile* log, size_t recordSize);
/* After a record: the header names the position behind it, where the
 * end-of-data marker now stands. */
void utSetNextWrite(utLogFile* log);
/* One record (a line with its newline): appended to a plain log; in a
 * wrapping log put where the header says (after the wrap check, cut to the
 * data area and still ending its line), with the end marker behind it and
 * the header naming that. False when the write failed (errno tells why). */
bool utWriteRecord(utLogFile* log, const char* record, size_t length);

/* Removes the records older than retentionDays from the start of the log at
 * path (to the save file when saveFile is given); *stream is closed first
 * and on the way out. 0, or -1. */
int utPruneFile(utLogFile* log, const char* path, const char* saveFile, FILE** stream,
                uint32_t retentionDays);
/* A new empty rewrite file in path's directory; its name to nameOut
 * (UT_LOG_TEMP_SIZE bytes). The stream or null. */
FILE* openTemp(utLogFile* log, const char* path, char* nameOut);
/* Makes directory and every missing parent: 0, or -1 or a code (errno set).
 * A link on the way is followed only when root or the effective user owns it. */
int utBuildPath(const char* directory);
void psSetCloseOnExec(utLogFile* log, FILE* stream);

void utLockedLogInit(utLockedLogFile* log);
void utLockedLogTerm(utLockedLogFile* log);
/* Takes the log's mutex and, when the lock file can be made, its lock,
 * waiting in steps of a second while another process holds it. 0 or -1. */
int utLockLog(utLockedLogFile* log);
int utUnlockLog(utLockedLogFile* log);

/* Test seam: when set, called with the log's path just before a rewrite
 * (pruning, trimming, a change of form) replaces the log. */
typedef void (*utLogRewriteHook)(const char* path);
void utLogSetRewriteHook(utLogRewriteHook hook);

/* The marker texts, fetched from the catalog by the first open. */
const char* utLogWrapMarker(void);
const char* utLogEndMarker(void);

#endif
