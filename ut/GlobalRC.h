/* Process return code condensed from the catalog messages the runtime
 * issues: 0 nothing to report, 4 a message that counts as a warning by its
 * number, 8 a warning, 12 an error. Three levels are kept: the current code,
 * the highest since the last macro-level reset and the highest of the run;
 * rc <= rcMacroMax <= rcMax always holds. */
#ifndef UT_GLOBALRC_H
#define UT_GLOBALRC_H

#include "unx/pkshrmem.h"

class GlobalRC {
public:
    /* With a mutex handle from pkMutexCreate. */
    GlobalRC();
    /* With the host's own mutex handle, which stays the host's. */
    explicit GlobalRC(pkMutexHandle mutex);
    GlobalRC(const GlobalRC&) = delete;
    GlobalRC& operator=(const GlobalRC&) = delete;

    /* The singleton, made on first use; it is not installed. */
    static GlobalRC* getInstance();
    /* Releases the singleton's mutex handle and forgets the singleton; the
     * object itself stays. */
    static void destroy();

    /* Raises the codes from a message number; true when rc changed. */
    bool set(int msgNum);
    /* rc = rcMacroMax = rcMax = code; false when the mutex failed. */
    bool overrideMaxRCs(int code);
    int get();
    int getMacroMax();
    int getMax();
    bool clearRC();
    bool clearMacroRC();
    bool clearAllRC();

private:
    /* The code a message number stands for. */
    static int codeOf(int msgNum);
    bool mutexStep(bool take, const char* label, unsigned line);
    bool acquire(const char* label, unsigned line);
    bool release(const char* label, unsigned line);
    int read(const int& field, const char* name, const char* operation);
    void traceFields(const char* when, int fields);
    bool clear(int fields, const char* operation);

    int rc;
    int rcMacroMax;
    int rcMax;
    pkMutexHandle mutex;
};

/* The instance the message functions report to; null when none is installed
 * (nothing in this program installs one). */
extern GlobalRC* installedGlobalRC;

#endif
