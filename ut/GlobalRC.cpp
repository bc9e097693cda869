/*
 * Keeps the process return code that message numbers raise, behind a global mutex from the
 * platform layer. Each public call takes the mutex, reads or updates the three levels, and
 * releases it. A failure to take or release the mutex is traced and printed as message 9999.
 * Printing that message may come back into set, so a per-thread flag makes set return at once
 * during such a report.
 */
#include "ut/GlobalRC.h"

#include <cerrno>

#include "ut/nlcalls.h"
#include "ut/trace.h"

GlobalRC* installedGlobalRC = nullptr;

namespace {

const char kSource[] = "../ut/GlobalRC";
// Printed when the mutex fails; codeOf maps this number to 12.
const int kRcMessage = 9999;

// Numbers here give 4 whatever the catalog severity, since codeOf checks them before 2046, 9999
// and the severity lookup.
const int kWarningByNumber[] = {
    326,   1086,  1115,  1136,  1147,  1154,  1159,  1228,  1242,  1243,  1269,  1413,  1469,
    1753,  1754,  1802,  1803,  1804,  1946,  1947,  2838,  3008,  5154,  5279,  5823,  9085,
    9098,  9101,  9134,  9137,  9256,  9288,  9289,  9290,  9294,  9733,  9951,  9958,  14005,
    14007, 14008, 14017, 14018, 14025, 14037, 14042, 14044, 14045, 14077, 14084, 14973, 14987};

GlobalRC* singleton = nullptr;

/* Set while this thread reports a failing mutex: the report prints message
 * 9999, whose printing reports to the installed return code again, which
 * would fail and print again without end. */
thread_local bool reportingFailure = false;

void reportMutexFailure(const char* text, unsigned line) {
    reportingFailure = true;
    nlPrintMessage(kRcMessage, kSource, line, text);
    reportingFailure = false;
}

} // namespace

GlobalRC::GlobalRC() : rc(0), rcMacroMax(0), rcMax(0), mutex(pkMutexCreate()) {}

GlobalRC::GlobalRC(pkMutexHandle mutex) : rc(0), rcMacroMax(0), rcMax(0), mutex(mutex) {}

GlobalRC* GlobalRC::getInstance() {
    if (!singleton)
        singleton = new GlobalRC();
    return singleton;
}

// Only the mutex handle is released and the pointer forgotten; the object is not deleted, and a
// later getInstance makes a new one.
void GlobalRC::destroy() {
    if (!singleton)
        return;
    if (singleton->mutex) {
        pkMutexDestroy(singleton->mutex);
        singleton->mutex = nullptr;
    }
    singleton = nullptr;
}

// Example: 1086 is in the table, so 4; a number of catalog severity W, not in the table, gives 8;
// an unlisted severity gives 0.
int GlobalRC::codeOf(int msgNum) {
    for (int n : kWarningByNumber)
        if (n == msgNum)
            return 4;
    if (msgNum == 2046) {
        // With the flag off 2046 counts as an error; with it on, a positive flag number is used as
        // is (5 gives 5), otherwise 8.
        if (!TF_AUDITLOGRC.on)
            return 12;
        return TF_AUDITLOGRC.number > 0 ? (int)TF_AUDITLOGRC.number : 8;
    }
    if (msgNum == kRcMessage)
        return 12;
    switch (nlGetSeverity((unsigned)msgNum)) {
    case 3: /* K */
    case 6: /* E */
    case 7: /* S */
        return 12;
    case 5: /* W */
        return 8;
    default:
        return 0;
    }
}

/* Takes or releases the mutex; a failure is traced under EXTRC and printed
 * as message 9999. label is the "%s: " lead of the trace text, or null. */
bool GlobalRC::mutexStep(bool take, const char* label, unsigned line) {
    // Returns true only when the platform call returned 0; any other result goes down the failure
    // path.
    if ((take ? pkGlobalMutexAcquire(mutex) : pkGlobalMutexRelease(mutex)) == 0)
        return true;
    // errno is kept because the trace and the message printing run before return and may overwrite
    // it; the caller then sees the mutex call's errno.
    int saved = errno;
    const char* text =
        take ? "Unable to acquire global rc mutex" : "Unable to release global rc mutex";
    if (TR_EXTRC) {
        if (label)
            trPrintf(kSource, line, "%s: %s\n", label, text);
        else
            trPrintf(kSource, line, "%s\n", text);
    }
    reportMutexFailure(text, line);
    errno = saved;
    return false;
}

bool GlobalRC::acquire(const char* label, unsigned line) {
    return mutexStep(true, label, line);
}

bool GlobalRC::release(const char* label, unsigned line) {
    return mutexStep(false, label, line);
}

bool GlobalRC::set(int msgNum) {
    if (reportingFailure)
        return false;
    if (TR_EXTRC_DETAIL) {
        trPrintf(kSource, __LINE__, "GlobalrC::set() entry.\n");
        trPrintf(kSource, __LINE__, "msgNum = %d.\n", msgNum);
    }
    // A mutex failure leaves all three codes untouched and reports no change.
    if (!acquire(nullptr, __LINE__))
        return false;
    if (TR_EXTRC_DETAIL)
        trPrintf(kSource, __LINE__, "Before processing, rc = %d, rcMacroMax = %d, rcMax = %d.\n",
                 rc, rcMacroMax, rcMax);
    int code = codeOf(msgNum);
    if (TR_EXTRC_DETAIL)
        trPrintf(kSource, __LINE__, "msgRC = %d.\n", code);
    bool changed = false;
    // Codes only rise here: with rc 8, a message giving 4 changes nothing and set returns false.
    // With rc 0, rcMacroMax 8, a message giving 4 sets rc to 4 and leaves rcMacroMax at 8.
    if (rc < code) {
        if (TR_EXTRC) {
            trPrintf(kSource, __LINE__, "msgNum = %d changed the Global RC.\n", msgNum);
            trPrintf(kSource, __LINE__, "Old values: rc = %d, rcMacroMax = %d, rcMax = %d.\n", rc,
                     rcMacroMax, rcMax);
        }
        rc = code;
        if (rcMacroMax < code)
            rcMacroMax = code;
        if (rcMax < code)
            rcMax = code;
        changed = true;
        if (TR_EXTRC)
            trPrintf(kSource, __LINE__, "New values: rc = %d, rcMacroMax = %d, rcMax = %d.\n", rc,
                     rcMacroMax, rcMax);
    }
    if (TR_EXTRC_DETAIL)
        trPrintf(kSource, __LINE__, "After processing, rc = %d, rcMacroMax = %d, rcMax = %d.\n", rc,
                 rcMacroMax, rcMax);
    // A failed release returns false even when the codes were already raised.
    if (!release(nullptr, __LINE__))
        return false;
    if (TR_EXTRC_DETAIL)
        trPrintf(kSource, __LINE__, "GlobalrC::set() exit.\n");
    return changed;
}

bool GlobalRC::overrideMaxRCs(int code) {
    static const char label[] = "GlobalRC::overrideMaxRCs()";
    if (TR_ENTER)
        trPrintf(kSource, __LINE__, "ENTER =====> %s\n", label);
    bool ok = acquire(label, __LINE__);
    if (ok) {
        if (TR_EXTRC_DETAIL)
            trPrintf(kSource, __LINE__,
                     "%s: Before processing, overrideRC = %d, rc = %d, rcMacroMax = %d, rcMax = "
                     "%d.\n",
                     label, code, rc, rcMacroMax, rcMax);
        // Unlike set, this can lower all three levels, for example to 0.
        rc = rcMacroMax = rcMax = code;
        if (TR_EXTRC)
            trPrintf(kSource, __LINE__, "%s: rc = rcMacroMax = rcMax = %d.\n", label, code);
        ok = release(label, __LINE__);
    }
    if (TR_EXIT)
        trPrintf(kSource, __LINE__, "EXIT  <===== %s\n", label);
    return ok;
}

/* The getters read the field also when the mutex cannot be taken. */
int GlobalRC::read(const int& field, const char* name, const char* operation) {
    if (TR_EXTRC_DETAIL)
        trPrintf(kSource, __LINE__, "GlobalrC::%s() entry.\n", operation);
    // The field is read whether or not the lock was taken; the lock is released only when it was.
    bool locked = acquire(nullptr, __LINE__);
    int value = field;
    if (TR_EXTRC_DETAIL)
        trPrintf(kSource, __LINE__, "%s = %d.\n", name, value);
    if (locked)
        release(nullptr, __LINE__);
    if (TR_EXTRC_DETAIL)
        trPrintf(kSource, __LINE__, "GlobalrC::%s() exit.\n", operation);
    return value;
}

int GlobalRC::get() {
    return read(rc, "rc", "get");
}

int GlobalRC::getMacroMax() {
    return read(rcMacroMax, "rcMacroMax", "getMacroMax");
}

int GlobalRC::getMax() {
    return read(rcMax, "rcMax", "getMax");
}

void GlobalRC::traceFields(const char* when, int fields) {
    if (!TR_EXTRC_DETAIL)
        return;
    // fields selects how many of rc, rcMacroMax, rcMax are shown, matching the count clear resets;
    // 3 or more shows all three.
    if (fields == 1)
        trPrintf(kSource, __LINE__, "%s processing, rc = %d.\n", when, rc);
    else if (fields == 2)
        trPrintf(kSource, __LINE__, "%s processing, rc = %d, rcMacroMax = %d.\n", when, rc,
                 rcMacroMax);
    else
        trPrintf(kSource, __LINE__, "%s processing, rc = %d, rcMacroMax = %d, rcMax = %d.\n", when,
                 rc, rcMacroMax, rcMax);
}

/* Clears the first fields of rc, rcMacroMax, rcMax, also when the mutex
 * cannot be taken (then it is not released). */
bool GlobalRC::clear(int fields, const char* operation) {
    if (TR_EXTRC_DETAIL)
        trPrintf(kSource, __LINE__, "GlobalrC::%s() entry.\n", operation);
    // Clearing goes ahead without the lock when acquire fails.
    bool locked = acquire(nullptr, __LINE__);
    traceFields("Before", fields);
    rc = 0;
    // fields is a count from rc upward: 2 also clears rcMacroMax, 3 clears all three.
    if (fields >= 2)
        rcMacroMax = 0;
    if (fields >= 3)
        rcMax = 0;
    traceFields("After", fields);
    if (locked)
        release(nullptr, __LINE__);
    if (TR_EXTRC_DETAIL)
        trPrintf(kSource, __LINE__, "GlobalrC::%s() exit.\n", operation);
    // Mutex failures never reach the caller; they are only traced and printed.
    return true;
}

bool GlobalRC::clearRC() {
    return clear(1, "clearRC");
}

bool GlobalRC::clearMacroRC() {
    return clear(2, "clearMacroRC");
}

bool GlobalRC::clearAllRC() {
    return clear(3, "clearAllRC");
}
