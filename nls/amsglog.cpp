/*
 * Writes message lines into the client's error, secondary and audit logs. The nlMsgLog family
 * fetches a message through the repository, reports its number to the installed return code and
 * copies a warning or error (severity above 4) to the error log. nlLogPrintf also places the
 * message in a caller's buffer and sends it to the outputs its header's flags name. Each writer
 * builds its line in a heap buffer for utWriteRecord, and writes straight to the stream only when
 * no buffer can be had. A thread-local bit mask turns away a nested write to the same log, and the
 * error log is also written under the repository's lock.
 */
#include "nls/amsglog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nls/amsgrtrv.h"
#include "nls/nlsformat.h"
#include "nls/nlsglob.h"
#include "unx/psio.h"
#include "ut/GlobalRC.h"
#include "ut/logutils.h"
#include "ut/nlcalls.h"
#include "ut/trace.h"
#include "ut/utdate.h"

// Compared with exactly 1, here and in nlPrintMessageV and nlFprintMessage: any other value, 2
// included, leaves the secondary log unwritten by those paths.
int nlSecondaryLogActive = 0;

namespace {

const char kSource[] = "amsglog";
const unsigned kAuditFailed = 2046;
// The message nlWriteSecondaryLog checks at the head of the localized cache ring. nlFindMessage
// moves every hit and every newly loaded entry to the head, so the head is the localized message
// fetched last.
const unsigned kSecondaryFailed = 11025;
// For a text that cannot be converted, toMultibyte returns a heap copy of this, so callers free
// every non-null result the same way.
const char kNoTextFallback[] = "";

/* The logs this thread is writing to, one bit each: a write entered again
 * for the same log (from a signal handler) returns without writing, while
 * one log's writer may still report to another. */
thread_local unsigned writing = 0;
enum : unsigned { ERROR_LOG = 1, SECONDARY_LOG = 2, AUDIT_LOG = 4 };

// Guards one log's bit in writing for the life of a scope. Only the entry that found the bit clear
// sets it and clears it again, so a nested entry for the same log is false and leaves the outer
// bit alone. With writing at 0, entering ERROR_LOG gives 1; a nested ERROR_LOG entry is false; a
// nested SECONDARY_LOG entry gives 3 and on leaving restores 1.
class WriteEntry {
public:
    explicit WriteEntry(unsigned log) : log(log), entered((writing & log) == 0) {
        if (entered)
            writing |= log;
    }
    ~WriteEntry() {
        if (entered)
            writing &= ~log;
    }
    // Not copyable, so the bit is cleared by one destructor only.
    WriteEntry(const WriteEntry&) = delete;
    WriteEntry& operator=(const WriteEntry&) = delete;
    explicit operator bool() const { return entered; }

private:
    unsigned log;
    bool entered;
};

// Both are needed: nlSetLogEnabled sets isOpen without regard to whether a file is attached.
bool hasStream(const utLogFile& log) {
    return log.isOpen && log.file;
}

/* Date and time of a log line in the current formats; a short date is
 * padded with two blanks so that the columns line up. */
struct Stamp {
    // The two extra bytes hold the blanks added to a date of 8 or fewer characters.
    char date[UT_DATE_TEXT_SIZE + 3] = "";
    char time[UT_DATE_TEXT_SIZE + 1] = "";
    explicit Stamp(const PackedDateTime& when) {
        utFormatDateTime(&when, date, time);
        if (strlen(date) <= 8)
            strcat(date, "  ");
    }
};

PackedDateTime now() {
    PackedDateTime when;
    utDateNow(&when);
    return when;
}

/* "date time text" (or the text alone) and a newline when asked, in a heap
 * buffer; null when memory runs out. */
char* buildLine(const Stamp* stamp, const char* text, bool newline, size_t* length) {
    // Room for the text, an optional newline and the terminator, plus, with a stamp, the date, the
    // time and the two blanks after them. For a 10-character date, an 8-character time and a
    // 5-character text: 5 + 2 + 10 + 8 + 2 = 27, exactly the 26 characters of the line with its
    // newline, plus the terminator.
    size_t size = strlen(text) + 2 + (stamp ? strlen(stamp->date) + strlen(stamp->time) + 2 : 0);
    char* line = static_cast<char*>(malloc(size));
    if (!line)
        return nullptr;
    // snprintf's count leaves out the terminator; a negative count is taken as an empty line.
    int n = stamp ? snprintf(line, size, "%s %s %s%s", stamp->date, stamp->time, text,
                             newline ? "\n" : "")
                  : snprintf(line, size, "%s%s", text, newline ? "\n" : "");
    *length = n < 0 ? 0 : (size_t)n;
    return line;
}

/* A line to a log; when no line buffer can be had it is written in pieces,
 * uncut. */
bool writeLine(utLogFile* log, const Stamp* stamp, const char* text, bool newline) {
    size_t length = 0;
    char* line = buildLine(stamp, text, newline, &length);
    if (!line) {
        // The fallback passes only the text's length plus 2, not counting the stamp, and then
        // writes and flushes the stream itself before utSetNextWrite. Its success is read from the
        // sign of fprintf's result.
        utCheckWrap(log, strlen(text) + 2);
        int n = stamp ? fprintf(log->file, "%s %s %s%s", stamp->date, stamp->time, text,
                                newline ? "\n" : "")
                      : fprintf(log->file, "%s%s", text, newline ? "\n" : "");
        fflush(log->file);
        utSetNextWrite(log);
        return n >= 0;
    }
    bool ok = utWriteRecord(log, line, length);
    // errno is kept across free, so that a caller reading it after a failed write, as
    // nlWriteErrorLog does for utErrorLog.error, sees the write's error.
    int error = errno;
    free(line);
    errno = error;
    return ok;
}

/* The wide text as multibyte text, in a buffer sized by its converted
 * length; "" for a text that cannot be converted, null when memory runs
 * out. */
char* toMultibyte(const wchar_t* text) {
    // With a null destination wcstombs only counts the bytes; (size_t)-1 means some character has
    // no multibyte form in the current locale.
    size_t length = wcstombs(nullptr, text, 0);
    if (length == (size_t)-1)
        return strdup(kNoTextFallback);
    char* out = static_cast<char*>(malloc(length + 1));
    if (out)
        wcstombs(out, text, length + 1);
    return out;
}

void reportToGlobalRC(unsigned msgNum) {
    if (installedGlobalRC)
        installedGlobalRC->set((int)msgNum);
}

/* The message for a log: reported, fetched with its severity, and copied to
 * the error log when it is a warning or an error. */
char* fetchForLog(char** out, unsigned msgNum, va_list inserts, char* severity) {
    reportToGlobalRC(msgNum);
    va_list args;
    // The caller's list is copied, so it is still usable after nlFetchMessage has read its
    // inserts.
    va_copy(args, inserts);
    nlFetchMessage(nlGetRepository(), msgNum, out, args, severity);
    va_end(args);
    // nlWriteErrorLog stamps the text itself; the copy is skipped when the error log has no
    // stream.
    if (*out && *severity > 4 && hasStream(utErrorLog))
        nlWriteErrorLog(*out);
    return *out;
}

wchar_t* fetchForLogW(wchar_t** out, unsigned msgNum, va_list inserts, char* severity) {
    reportToGlobalRC(msgNum);
    va_list args;
    va_copy(args, inserts);
    nlFetchMessageW(nlGetRepository(), msgNum, out, args, severity);
    va_end(args);
    if (*out && *severity > 4 && hasStream(utErrorLog))
        nlWriteErrorLogW(*out);
    return *out;
}

/* When a warning or error is shown with its time: the time of the error
 * log's latest record, else now. */
PackedDateTime consoleTime() {
    // fetchForLog has just written a warning or error to the error log, which set lastWrite, so
    // the console line carries the same time as that record.
    return hasStream(utErrorLog) ? utErrorLog.lastWrite : now();
}

bool datesOnConsole(char severity) {
    // Only a consoleDate of exactly 1 turns the dates on.
    return severity > 4 && nlGetRepository()->consoleDate == 1;
}

/* The audit log stops taking records after a failure with value error. */
void auditFailed(int error) {
    // isOpen is cleared before message 2046 is issued, so from then on the audit writers return at
    // their hasStream check. An error of 0 closes the log without a message.
    utAuditLog.isOpen = 0;
    if (error == 0)
        return;
    utAuditLog.error = (uint32_t)error;
    char* text = nlMsgLogP(&text, kAuditFailed, strerror(error), error, utAuditLog.path);
    free(text);
}

} // namespace

int nlErrorLogIsOpen(void) {
    utNoteFatalReportLog(&utErrorLog);
    return hasStream(utErrorLog) ? 1 : 0;
}

int nlSecondaryLogIsOpen(void) {
    return hasStream(utSecondaryLog) ? 1 : 0;
}

void nlSetLogEnabled(int flag) {
    // Sets only the flags: a log with no FILE stays unwritten whatever flag is given, because
    // hasStream needs both.
    utErrorLog.isOpen = (uint32_t)flag;
    utSecondaryLog.isOpen = (uint32_t)flag;
}

int nlWriteErrorLog(const char* text) {
    if (!text)
        return 109;
    utNoteFatalReportLog(&utErrorLog);
    if (!hasStream(utErrorLog))
        return 0;
    // The lock is the repository's, made by nlOpenRepository and destroyed by nlCloseRepository,
    // so outside that span this returns 109.
    pkMutexHandle lock = nlGetLockHandle();
    if (!lock)
        return 109;
    // The re-entry check comes before the mutex, so a nested write on the same thread returns 0
    // without trying to take it.
    WriteEntry entry(ERROR_LOG);
    if (!entry)
        return 0;
    pkMutexAcquire(lock);
    PackedDateTime when = now();
    // lastWrite is set before the write, whether or not the write succeeds, so consoleTime matches
    // this record.
    utErrorLog.lastWrite = when;
    Stamp stamp(when);
    size_t length = strlen(text);
    // A newline is added only when the text lacks one; an empty text gets one too.
    bool newline = length == 0 || text[length - 1] != '\n';
    // The count leaves out any added newline. For a 10-character date, an 8-character time and the
    // 4-character text abc plus its newline: 10 + 8 + 4 + 2 = 24.
    int result = (int)(strlen(stamp.date) + strlen(stamp.time) + length + 2);
    if (!writeLine(&utErrorLog, &stamp, text, newline)) {
        utErrorLog.error = (uint32_t)errno;
        result = NL_RC_LOG_WRITE;
    }
    pkMutexRelease(lock);
    return result;
}

int nlWriteErrorLogW(const wchar_t* text) {
    if (!text)
        return 109;
    char* narrow = toMultibyte(text);
    // Null here means only that memory ran out; an unconvertible text becomes empty and is still
    // written as a stamped empty line.
    if (!narrow)
        return 102;
    int rc = nlWriteErrorLog(narrow);
    free(narrow);
    return rc;
}

int nlMsgLogV(char** out, unsigned msgNum, va_list inserts) {
    char severity = 0;
    if (!fetchForLog(out, msgNum, inserts, &severity))
        return 0;
    if (datesOnConsole(severity)) {
        Stamp stamp(consoleTime());
        // The extra 3 are two blanks and the terminator. If the larger buffer cannot be had, the
        // undated text is kept and its length returned.
        size_t size = strlen(*out) + strlen(stamp.date) + strlen(stamp.time) + 3;
        if (char* dated = static_cast<char*>(malloc(size))) {
            snprintf(dated, size, "%s %s %s", stamp.date, stamp.time, *out);
            free(*out);
            *out = dated;
        }
    }
    return (int)strlen(*out);
}

int nlMsgLog(char** out, unsigned msgNum, ...) {
    char severity = 0;
    va_list args;
    va_start(args, msgNum);
    // Unlike nlMsgLogV, this form never puts a date in front.
    fetchForLog(out, msgNum, args, &severity);
    va_end(args);
    return *out ? (int)strlen(*out) : 0;
}

char* nlMsgLogP(char** out, unsigned msgNum, ...) {
    char severity = 0;
    va_list args;
    va_start(args, msgNum);
    fetchForLog(out, msgNum, args, &severity);
    va_end(args);
    return *out;
}

int nlMsgLogWV(wchar_t** out, unsigned msgNum, va_list inserts) {
    char severity = 0;
    if (!fetchForLogW(out, msgNum, inserts, &severity))
        return 0;
    if (datesOnConsole(severity)) {
        PackedDateTime when = consoleTime();
        wchar_t date[UT_DATE_TEXT_SIZE + 1] = L"", time[UT_DATE_TEXT_SIZE + 1] = L"";
        utFormatDateTimeW(&when, date, time);
        // Counted in wide characters, as swprintf's size is.
        size_t size = wcslen(*out) + wcslen(date) + wcslen(time) + 3;
        if (wchar_t* dated = static_cast<wchar_t*>(malloc(size * sizeof(wchar_t)))) {
            swprintf(dated, size, L"%ls %ls %ls", date, time, *out);
            free(*out);
            *out = dated;
        }
    }
    return (int)wcslen(*out);
}

int nlMsgLogW(wchar_t** out, unsigned msgNum, ...) {
    char severity = 0;
    va_list args;
    va_start(args, msgNum);
    fetchForLogW(out, msgNum, args, &severity);
    va_end(args);
    return *out ? (int)wcslen(*out) : 0;
}

wchar_t* nlMsgLogWP(wchar_t** out, unsigned msgNum, ...) {
    char severity = 0;
    va_list args;
    va_start(args, msgNum);
    fetchForLogW(out, msgNum, args, &severity);
    va_end(args);
    return *out;
}

void nlWriteSecondaryLog(const char* text) {
    nlsRepository* r = nlGetRepository();
    /* The secondary log's own failure message is not written into it. */
    if (!text || !hasStream(utSecondaryLog) ||
        (r->localRing && r->localRing->msgNum == kSecondaryFailed))
        return;
    WriteEntry entry(SECONDARY_LOG);
    if (!entry)
        return;
    Stamp stamp(now());
    // The stamp goes only where the previous text ended a line, and no newline is added, so pieces
    // join into one line. After abc, lineStart is 0 and a following def with a newline is written
    // unstamped; the text after that is stamped.
    if (!writeLine(&utSecondaryLog, r->lineStart == 1 ? &stamp : nullptr, text, false))
        utSecondaryLog.error = (uint32_t)errno;
    size_t length = strlen(text);
    // lineStart follows the text even when its write failed.
    r->lineStart = length > 0 && text[length - 1] == '\n' ? 1 : 0;
}

void nlWriteSecondaryLogW(const wchar_t* text) {
    if (!text)
        return;
    char* narrow = toMultibyte(text);
    if (!narrow)
        return;
    nlWriteSecondaryLog(narrow);
    free(narrow);
}

int nlWriteLockedLog(char* text) {
    if (!text || !hasStream(utAuditLog))
        return 0;
    WriteEntry entry(AUDIT_LOG);
    if (!entry)
        return 0;
    bool locked = false;
    // With TF_SYNCAUDITLOG the log is locked around the write; a lock failure closes the audit log
    // just as a failed write does.
    if (TF_SYNCAUDITLOG.on) {
        if (utLockLog(&utAuditLog) != 0) {
            auditFailed(errno);
            return 0;
        }
        locked = true;
    }
    Stamp stamp(now());
    size_t length = strlen(text);
    // The newline is cut in the caller's buffer and writeLine adds one back, so every record is
    // exactly one line whether or not the text ended with one.
    if (length > 0 && text[length - 1] == '\n')
        text[length - 1] = 0;
    if (!writeLine(&utAuditLog, &stamp, text, true)) {
        // errno is taken before the unlock, which may change it.
        int error = errno;
        if (locked)
            utUnlockLog(&utAuditLog);
        auditFailed(error);
        return 0;
    }
    // A failed unlock after a good write also closes the audit log.
    if (locked && utUnlockLog(&utAuditLog) != 0)
        auditFailed(errno);
    return 0;
}

int nlWriteLockedLogW(wchar_t* text) {
    if (!text)
        return 0;
    // A log that is not wide takes the narrow path. There nlWriteLockedLog cuts the newline in the
    // converted copy, and the caller's text is left unchanged.
    if (!utAuditLog.wideText) {
        char* narrow = toMultibyte(text);
        if (narrow)
            nlWriteLockedLog(narrow);
        free(narrow);
        return 0;
    }
    if (!hasStream(utAuditLog))
        return 0;
    WriteEntry entry(AUDIT_LOG);
    if (!entry)
        return 0;
    size_t length = wcslen(text);
    if (length > 0 && text[length - 1] == L'\n')
        text[length - 1] = 0;
    /* A log of wide text holds multibyte text of the current locale. */
    char* narrow = toMultibyte(text);
    if (!narrow)
        return 1;
    Stamp stamp(now());
    size_t lineLength = 0;
    char* line = buildLine(&stamp, narrow, true, &lineLength);
    free(narrow);
    if (!line)
        return 1;
    if (!utWriteRecord(&utAuditLog, line, lineLength))
        auditFailed(errno ? errno : EIO);
    free(line);
    return 0;
}

unsigned nlLogPrintf(nlLogHeader* header, char* position, size_t available, va_list inserts) {
    if (!header || !position)
        return 0;
    if (TR_ENTER && TR_DEBUG)
        trPrintf(kSource, __LINE__, "Enter: nlLogPrintf\n");
    if (TR_EVENT)
        trPrintf(kSource, __LINE__, "nlLogPrintf: msg number = %d\n", (int)header->msgNum);
    nlsRepository* r = nlGetRepository();
    char* start = position;
    // nlBuildLogRecord advances position past the record, bounded by start + available. If it
    // fails, 0 is returned and nothing is output.
    if (header->flags & NL_LOG_RECORD) {
        va_list args;
        va_copy(args, inserts);
        int built = nlBuildLogRecord(r, header, &position, start + available, args);
        va_end(args);
        if (!built)
            return 0;
    }
    size_t placed = (size_t)(position - start);
    char* text = nullptr;
    char severity = 0;
    va_list args;
    va_copy(args, inserts);
    // Here the number is reported after the fetch, whether or not a text came back.
    nlFetchMessage(r, header->msgNum, &text, args, &severity);
    va_end(args);
    reportToGlobalRC(header->msgNum);
    if (!text) {
        if (TR_ERROR)
            trPrintf(kSource, __LINE__,
                     "nlLogPrintf(): No memory to generate %d message; returning.\n",
                     (int)header->msgNum);
        return 0;
    }
    size_t length = strlen(text);
    // The length is kept modulo 65536.
    header->length = (uint16_t)length;
    // The record and the text must fit together, with no terminator. With 100 bytes available, a
    // 30-byte record and an 80-byte text need 110, so 0 is returned and nothing goes to any
    // output.
    if (placed + length > available) {
        if (TR_ERROR)
            trPrintf(kSource, __LINE__,
                     "nlLogPrintf(): msgSize(%d) greater than avail(%d); returning.\n",
                     (int)(placed + length), (int)available);
        free(text);
        return 0;
    }
    memcpy(position, text, length);
    placed += length;
    if (header->flags & NL_LOG_NEWLINE) {
        if (TR_TEST)
            trPrintf(kSource, __LINE__, "adding newline character to buffer\n");
        // The newline goes only into the copy the outputs get; the buffer and the returned count
        // leave it out. If realloc fails, the outputs get the text without it.
        if (char* longer = static_cast<char*>(realloc(text, length + 2))) {
            text = longer;
            text[length] = '\n';
            text[length + 1] = 0;
        }
    }
    if (header->flags & NL_LOG_STDOUT) {
        // Standard output gets the current time, not the error log's, when TF_CLCTIMESTAMP is on
        // or the message is a dated warning or error.
        if (TF_CLCTIMESTAMP.on || datesOnConsole(severity)) {
            Stamp stamp(now());
            printf("%s %s ", stamp.date, stamp.time);
        }
        psFputs(text, stdout);
        fflush(stdout);
    }
    if (header->flags & NL_LOG_ERROR_LOG)
        nlWriteErrorLog(text);
    if (!(header->flags & NL_LOG_NO_SECONDARY) && nlSecondaryLogActive == 1 &&
        nlSecondaryLogIsOpen())
        nlWriteSecondaryLog(text);
    if (header->flags & NL_LOG_OUTPUT_SLOT)
        nlOutput(severity, text);
    free(text);
    return (uint16_t)placed;
}
