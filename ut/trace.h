/* Trace facility of the client runtime: class switches, aggregates, test
 * flags, trace outputs and printers.
 *
 * Callers test the one-byte switch of a class before they call a printer; the
 * printers return at once unless a trace output is open and active. Until the
 * facility is started (trInit) every switch and test flag is off and nothing
 * is written. Printers keep errno as they found it.
 *
 * Locks: the state mutex (recursive) guards opening, resetting and the names;
 * the write mutex guards every write to the trace output. Whoever needs both
 * takes the state mutex first. */
#ifndef UT_TRACE_H
#define UT_TRACE_H

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <pthread.h>

#include "ut/trnames.h"

/* The switch of one trace class: one byte that every thread reads without a
 * lock while another may set it. */
class trSwitch {
public:
    constexpr trSwitch() : value(0) {}
    trSwitch(const trSwitch&) = delete;
    trSwitch& operator=(const trSwitch&) = delete;
    operator unsigned char() const { return value.load(std::memory_order_relaxed); }
    trSwitch& operator=(unsigned char on) {
        value.store(on, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<unsigned char> value;
};
static_assert(sizeof(trSwitch) == 1, "a trace switch is one byte");

#define TR_DECLARE_SWITCH(name, sensitive) extern trSwitch TR_##name;
TR_CLASS_LIST(TR_DECLARE_SWITCH)
#undef TR_DECLARE_SWITCH

/* A named test flag: given or not, with an optional number or text. The
 * facility owns the text. */
struct trTestFlag {
    uint8_t on;
    int32_t number;
    char* text;
};

#define TR_DECLARE_TEST_FLAG(name) extern trTestFlag TF_##name;
TR_TEST_FLAG_LIST(TR_DECLARE_TEST_FLAG)
#undef TR_DECLARE_TEST_FLAG

/* ---- Tables ----------------------------------------------------------- */

struct trClassRow {
    const char* name;
    trSwitch* flag;
    long sensitive;
};
struct trAggregateRow {
    const char* name;
    const char* expansion; /* a flag text, parsed like user input */
};
struct trTestFlagRow {
    const char* name;
    trTestFlag* flag;
};
struct trInstrClassRow {
    const char* label;
    const char* keyword;
    int32_t bit;
    int32_t firstCategory;
    int32_t lastCategory;
};
struct trInstrCategoryRow {
    const char* name;
    long id;
};

/* Each ends with a row whose name is null ({-1, -1} for the categories). */
extern trClassRow trClassTable[];
extern trAggregateRow trAggregateTable[];
extern trTestFlagRow trTestFlagTable[];
extern const trInstrClassRow trInstrClassTable[3];
extern const trInstrCategoryRow trInstrCategoryTable[];

/* ---- Starting, switching and ending ------------------------------------ */

/* Phases of an output callback: 0 open (0 accepts), 1 write text (the count
 * written), 2 close. */
typedef int (*trOutputCallback)(int phase, const char* text, void* userData);
/* Fills a thread-change header (TR_HEADER_SIZE bytes, empty for none) and a
 * thread tag (TR_TAG_SIZE bytes). */
typedef void (*trThreadHeaderFn)(char* headerOut, char* tagOut);

enum {
    TR_TEXT_SIZE = 17470,     /* one formatted trace text with its prefix */
    TR_FILE_NAME_MAX = 4096,  /* characters of a trace file name */
    TR_NAME_SIZE = 4096 + 16, /* a name with a segment suffix */
    TR_LABEL_SIZE = 128,
    TR_HEADER_SIZE = 128,
    TR_TAG_SIZE = 32,
    TR_RC_OPEN_FAILED = 426,
    TR_RC_LINK_REFUSED = 959,
    TR_SETTINGS_ON = 101,  /* 'e': the classes that are on */
    TR_SETTINGS_OFF = 102, /* 'f': the classes that are off */
    TR_SETTINGS_ALL = 103  /* 'g': every class with its state */
};

/* Creates the state; 0. A second call while the state exists does nothing.
 * Every other operation below that returns a code gives -1 before it, and
 * the others do nothing. */
int trInit(int clientType, pthread_t initialThread, trThreadHeaderFn threadHeaderFn);
/* Ends the state; switches but ERROR off, test-flag texts freed. The output
 * is not closed: trReset(1) first. */
void trTerminate(void);

/* Parses a flag text of class names, aggregates, ALL and -negations into the
 * switches; 0, or -1 for an unknown name (earlier tokens keep their effect).
 * The first parse after trInit or trReset also turns TIMESTAMP and PREFIX
 * on, and every parse makes tracing active. */
int trSetFlags(const char* text, int quiet);
int trApplyFlags(const char* text, int quiet, trClassRow* classes, trAggregateRow* aggregates);
int trParseFlags(const char* text, int value, int quiet, trClassRow* classes,
                 trAggregateRow* aggregates);

/* Parses NAME, NAME:number, NAME:"text", INSTRUMENT:kw/kw and ALL; 0 or -1. */
int trSetTestFlags(const char* text);
int trParseTestFlags(const char* text, trTestFlagRow* table);
/* Index of the row named name (case counts), or -1. */
int trFindTestFlag(const char* name, const trTestFlagRow* table);

/* Switches but ERROR off and the size settings cleared; with closeFile the
 * output is closed too. Test flags stay. */
int trReset(int closeFile);
int trDisableConsole(void);
int trIsSensitive(void);
int trSetOutputCallback(trOutputCallback callback, void* userData);
int trActivate(void);
int trDeactivate(void);
int trIsActivated(void);
int trIsEnabled(void);
int trIsOpen(void);
/* The name of the output open now ("" when none; null before trInit). */
const char* trGetFileName(void);
/* Keeps at most TR_LABEL_SIZE - 1 bytes of text. */
int trSetLabel(const char* text);
const char* trGetLabel(void);
int trSetEchoStream(FILE* stream);

int trPrintTables(void);
int trPrintTestTable(void);
/* The flags that are on, to the trace; the text of a flag whose name speaks
 * of a password, key, token, secret or credential is shown as "***". */
int trPrintTestFlags(void);

/* ---- Outputs ------------------------------------------------------------ */

/* "STDOUT", "STDERR", "CONSOLE" (a set output callback) or a file name. */
int trSetFileName(const char* name);
/* 0, -1 for a bad name, 959 when the name was a symbolic link (refused). */
int trCheckFileName(const char* name);
/* 0, -1 for a bad name, 426 when the output cannot be opened. */
int trOpenFile(const char* name, int announce);
void trCloseFile(int resetClasses);
/* TRACEMAX and TRACESEGSIZE in MB: a trace file never grows past its
 * maximum; with segments the maximum is split over numbered files. */
int trSetMaxSize(unsigned mb);
int trSetSegmentSize(unsigned mb);
int trIsActive(void);
/* Opens directory/fileName as the trace output of the status log (unless one
 * is open) and copies the output's name to pathOut (TR_NAME_SIZE bytes) when
 * given; 0 or the open's code, 109 for a missing name, 102. */
int trStatusLog(const char* directory, const char* fileName, char* pathOut);
int trPrintStatus(void);
/* Settings on standard output (when tracing is active), or appended to
 * buffer, which holds size bytes. */
int trPrintSettings(int mode, char* buffer, size_t size);

/* ---- Printers ----------------------------------------------------------- */

int trPrintf(const char* file, unsigned line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int trVPrintf(const char* file, unsigned line, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
int trPrintfW(const char* file, unsigned line, const wchar_t* format, ...);
int trVPrintfW(const char* file, unsigned line, const wchar_t* format, va_list args);
/* One line with the line prefix; the count written. */
int trWriteLine(const char* text);
/* Text without a prefix. */
int trWriteRaw(const char* text);
int trPrintfRaw(const char* format, ...) __attribute__((format(printf, 1, 2)));
int trPrintfRawW(const wchar_t* format, ...);
/* A dump in a mode of utDumpToFile. */
void trDumpBuffer(const unsigned char* data, int length, int mode);
/* Hex and characters, bytesPerLine (1 to 255) to a line. */
void trDumpMemory(const void* address, int count, int bytesPerLine);

/* Diagnostic error text: to the error log (after message 361) unless the
 * test flag DISABLEDIAGLOGMSGS is on, and to the trace when ERROR is on or
 * classSwitch & 0xFD; 102 when memory runs out. */
int trErrorPrintf(const char* file, unsigned line, unsigned char classSwitch, const char* format,
                  ...) __attribute__((format(printf, 4, 5)));
int trErrorPrintfW(const char* file, unsigned line, unsigned char classSwitch, const char* format,
                   ...) __attribute__((format(printf, 4, 5)));

/* Catalog message msgNum with its inserts to the error log, and to the trace
 * when ERROR is on or flags & 0xFD; the number also goes to the installed
 * global return code. */
int trMsgPrintf(const char* file, unsigned line, unsigned flags, unsigned msgNum, ...);

/* Catalog message msgNum with its inserts to the trace. */
int trCatalogMsg(const char* file, unsigned line, unsigned msgNum, ...);

/* The standard thread-change header: "New" (or the registry's name) and the
 * thread's number when another thread wrote the last line; the tag is
 * "[<thread id>] ". */
void trThreadHeader(char* headerOut, char* tagOut);

/* ---- Thread registry ------------------------------------------------------ */

/* What a program that names its threads tells the trace and the fatal-signal
 * handler about the calling thread. The handler calls currentThread() and
 * name() inside the signal, perhaps with the allocator's lock held: both
 * must only read what the program prepared, without allocating or locking. */
class trThreadRecord {
public:
    virtual ~trThreadRecord() = default;
    virtual const char* name() const = 0;
    virtual int number() const = 0;
};
class trThreadRegistry {
public:
    virtual ~trThreadRegistry() = default;
    /* The calling thread's record, or null when it is not known. */
    virtual const trThreadRecord* currentThread() = 0;
};
/* Null in this program: nothing names its threads. */
void trSetThreadRegistry(trThreadRegistry* registry);
trThreadRegistry* trGetThreadRegistry(void);

#endif
