/* Trace facility of the client runtime: class switches, test flags, printers.
 *
 * Callers test the one-byte switch of a class before they call a printer; the
 * printers return at once unless a trace output is open and active. Until the
 * facility is started every switch and test flag is off. */
#ifndef UT_TRACE_H
#define UT_TRACE_H

#include <cstdarg>

/* Switches of the trace classes this runtime tests (0 off, 1 on). */
extern unsigned char TR_ERROR;
extern unsigned char TR_ENTER;
extern unsigned char TR_EXIT;
extern unsigned char TR_GENERAL;
extern unsigned char TR_NLS;
extern unsigned char TR_THREAD;
extern unsigned char TR_THREAD_STATUS;
extern unsigned char TR_EXTRC;
extern unsigned char TR_EXTRC_DETAIL;
extern unsigned char TR_FILEOPS;
extern unsigned char TR_DIRDETAIL;
extern unsigned char TR_VMGEN;
extern unsigned char TR_MEMORY;
extern unsigned char TR_COMM;

/* A named test flag: on, with an optional number or text. */
struct trTestFlag {
    int on;
    long number;
    char* text;
};

extern trTestFlag TF_ANSIDISPLAY;
extern trTestFlag TF_ANSIINPUT;
extern trTestFlag TF_ANSINLSREPOS;
extern trTestFlag TF_OEMDISPLAY;
extern trTestFlag TF_OEMLOGMSGS;
extern trTestFlag TF_AUDITLOGRC;
extern trTestFlag TF_UNIX_OLD_PSFILEENUMENTRIES;
extern trTestFlag TF_SORTWHILELOOP;
extern trTestFlag TF_MEMPOOLSIZE;
extern trTestFlag TF_MEMPOOLSIMPLESEARCH;
extern trTestFlag TF_CONTINUEWITHUNKNOWNRC;

/* 1 when a trace output is open and active. */
int trIsActive(void);

int trPrintf(const char* file, unsigned line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int trVPrintf(const char* file, unsigned line, const char* format, va_list args);

/* Diagnostic error text to the error log and the trace. */
int trErrorPrintf(const char* file, unsigned line, unsigned char classSwitch, const char* format,
                  ...) __attribute__((format(printf, 4, 5)));

/* Catalog message msgNum with its inserts to the error log, and to the trace
 * when ERROR is on or flags & 0xFD; the number also goes to the installed
 * global return code. */
int trMsgPrintf(const char* file, unsigned line, unsigned flags, unsigned msgNum, ...);

/* Catalog message msgNum with its inserts to the trace only. */
int trCatalogMsg(const char* file, unsigned line, unsigned msgNum, ...);

#endif
