/* Message logs of the client runtime: the error log and the secondary log.
 * Both stay closed unless a host program opens them. */
#ifndef NLS_AMSGLOG_H
#define NLS_AMSGLOG_H

#include <cstdarg>

#include <cstdint>

/* The header of a message given to the log printer. */
struct nlLogHeader {
  uint16_t msgNum;
  uint16_t length;
  uint8_t severityClass;
  uint8_t itemCount;
  uint8_t flags;
};

/* 1 enables the secondary log (when it is also open). */
extern int nlSecondaryLogActive;

/* 1 while the error log, the secondary log is open. */
int nlErrorLogIsOpen(void);
int nlSecondaryLogIsOpen(void);

/* Characters written, 0 when the error log is not open, 109 for a null text or
 * no repository lock. */
int nlWriteErrorLog(const char* text);
void nlWriteSecondaryLog(const char* text);

/* The message text with its inserts for a log, into *out (caller frees). */
int nlMsgLogV(char** out, unsigned msgNum, va_list inserts);

#endif
