/* Message logs of the client runtime: the writers that put message lines
 * into the client logs of ut/logutils (the error log, the secondary log and
 * the audit log), the message-to-log family, and the log printer.
 *
 * A line is the date, a blank, the time, a blank and the message text. A
 * writer writes only to a log that is open, and one entered again on the
 * same thread (a signal handler in the middle of a write) returns without
 * writing. Nothing in this program opens a log. */
#ifndef NLS_AMSGLOG_H
#define NLS_AMSGLOG_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cwchar>

/* The header of a message given to the log printer. */
struct nlLogHeader {
    uint16_t msgNum;
    uint16_t length; /* of the message text, set by nlLogPrintf */
    uint8_t itemCount;
    uint8_t severityClass;
    uint8_t flags; /* NL_LOG_* */
};

enum {
    NL_LOG_NEWLINE = 0x01,      /* a newline to the text the outputs get */
    NL_LOG_STDOUT = 0x02,       /* print on standard output */
    NL_LOG_ERROR_LOG = 0x04,    /* write to the error log */
    NL_LOG_RECORD = 0x08,       /* the binary message record into the buffer first */
    NL_LOG_OUTPUT_SLOT = 0x20,  /* to the output slot of the message's severity */
    NL_LOG_NO_SECONDARY = 0x40, /* not to the secondary log */
    NL_RC_LOG_WRITE = 621
};

/* 1 enables the secondary log (when it is also open); nothing sets it here. */
extern int nlSecondaryLogActive;

/* 1 while the error log, the secondary log has an open stream. */
int nlErrorLogIsOpen(void);
int nlSecondaryLogIsOpen(void);
/* isOpen of the error log and of the secondary log. */
void nlSetLogEnabled(int flag);

/* Characters of the line without an added newline; 0 when the error log is
 * not open; 109 for a null text or no repository lock; 621 when the write
 * failed. The wide form gives 102 when its text cannot be converted. */
int nlWriteErrorLog(const char* text);
int nlWriteErrorLogW(const wchar_t* text);

/* The message with its inserts into *out (the caller frees it), after its
 * number was reported to the installed return code; a warning or error is
 * copied to the error log. The V forms put the date and time in front of a
 * warning or error when the repository's consoleDate is 1. */
int nlMsgLog(char** out, unsigned msgNum, ...);
int nlMsgLogV(char** out, unsigned msgNum, va_list inserts);
char* nlMsgLogP(char** out, unsigned msgNum, ...);
int nlMsgLogW(wchar_t** out, unsigned msgNum, ...);
int nlMsgLogWV(wchar_t** out, unsigned msgNum, va_list inserts);
wchar_t* nlMsgLogWP(wchar_t** out, unsigned msgNum, ...);

/* Texts as they come; the date and time start each line. */
void nlWriteSecondaryLog(const char* text);
void nlWriteSecondaryLogW(const wchar_t* text);

/* One audit line; a trailing newline of text is removed (in text). A failed
 * write closes the audit log to writing and issues message 2046. 0; the
 * wide form gives 1 when its line cannot be allocated. */
int nlWriteLockedLog(char* text);
int nlWriteLockedLogW(wchar_t* text);

/* Builds message header->msgNum into the caller's buffer at position (never
 * past available bytes) and sends its text to the outputs header->flags
 * name; the bytes placed, modulo 65536, or 0 when the message does not fit
 * (then it goes nowhere). */
unsigned nlLogPrintf(nlLogHeader* header, char* position, size_t available, va_list inserts);

#endif
