/* Trace facility, switching side: the class, aggregate, test-flag and
 * instrumentation tables, the flag parsers, and the start, reset and end of
 * the facility. The outputs and printers are in trfile.cpp. */
#include "ut/trace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "unx/psstr.h"
#include "unx/psthread.h"
#include "ut/trstate.h"
#include "ut/utparse.h"

// Expands the class list into one switch variable per trace class, TR_<name>; the sensitive
// argument only matters for the table rows below.
#define TR_DEFINE_SWITCH(name, sensitive) trSwitch TR_##name;
TR_CLASS_LIST(TR_DEFINE_SWITCH)
#undef TR_DEFINE_SWITCH

#define TR_DEFINE_TEST_FLAG(name) trTestFlag TF_##name = {0, 0, nullptr};
TR_TEST_FLAG_LIST(TR_DEFINE_TEST_FLAG)
#undef TR_DEFINE_TEST_FLAG

#define TR_CLASS_ROW(name, sensitive) {#name, &TR_##name, sensitive},
trClassRow trClassTable[] = {TR_CLASS_LIST(TR_CLASS_ROW){nullptr, nullptr, 0}};
#undef TR_CLASS_ROW

// Each row ties a test flag's upper-case name to its variable; the null row ends the table, and
// every loop over it stops at the first null name.
#define TR_TEST_FLAG_ROW(name) {#name, &TF_##name},
trTestFlagRow trTestFlagTable[] = {TR_TEST_FLAG_LIST(TR_TEST_FLAG_ROW){nullptr, nullptr}};
#undef TR_TEST_FLAG_ROW

// An aggregate is expanded by parsing its text as flags with the aggregate's own setting, so words
// may name classes, other aggregates or ALL, and order counts: in SERVICE, ALL first sets every
// class and the '-' words after it clear some again. When the aggregate itself is negated, every
// word clears, '-' words included. Example: "-DEVELOP" parses "SERVICE -TIMESTAMP" with value 0,
// and SERVICE's ALL then clears every class but TIMESTAMP and PREFIX, and -TIMESTAMP clears
// TIMESTAMP, so only PREFIX is left as it was.
trAggregateRow trAggregateTable[] = {
    {"ALL_API", "API API_DETAIL"},
    {"ALL_BACK", "INCR TXN POLICY PFM PFM_DETAIL"},
    {"ALL_COMPRESS", "COMPRESS COMPRESS_DETAIL"},
    {"ALL_CACHEDB", "BACACHE CACHEDB BTREEDB BACACHEMIGR"},
    {"ALL_DEDUP", "DEDUP DEDUPDETAIL DEDUPENTER DEDUPDB FP"},
    {"ALL_FILE", "DIROPS FILEOPS FIOATTRIBS OFSFILENAME"},
    {"ALL_IMAGE", "IMAGE APPL API API_DETAIL DISKMAP DISKMAP_DETAIL IMAGETHREAD IMAGE_DETAIL "
                  "SNAPSHOT SNAPSHOT_DETAIL SNAPSHOT_DRIVER SNAPSHOT_DRIVER_DETAIL"},
    {"ALL_WUF", "WUFSERVICE WUFDAEMON WUFFILEMON WUFDBACCESS WUFFSNOTIFY WUFNPCOMM WUFVERBINFO "
                "WUFDBINFO WUFCOMM WUFQUERY"},
    {"ALL_FMDB", "FMDBNPDB FMDBFSDB FMDBOBJDB FMDB"},
    {"ALL_NAS", "NAS NAS_DETAIL APPL API API_DETAIL"},
    {"PJ3HW", "APPL C2C PJ3 DISKMAP HCI HWVM IMAGE SBRM SNAPSHOT UTIL HDW"},
    {"PJ3HW_DETAIL", "PJ3HW PJ3_DETAIL ALL_IMAGE HCI HCI_DETAIL LSM SESSION VERBINFO HDW_DETAIL"},
    {"ALL_PROC", "ALL_BACK ALL_FILE ALL_SESS"},
    {"ALL_SESS", "SESSION VERBINFO SESSVERB VERBADMIN VERBDETAIL C2C"},
    {"ALL_SNAPSHOT",
     "SNAPSHOT SNAPSHOT_DETAIL SNAPSHOT_DRIVER SNAPSHOT_DRIVER_DETAIL SNAPSHOT_INFO"},
    {"ALL_VSS", "VSS OBJENUM ALL_SNAPSHOT SBRM C2C RESTFILECOPY RESTORE UTIL HCI HCI_DETAIL "
                "GROUPS DISKMAP DISKMAP_DETAIL WIN2K LPM"},
    {"ALL_SNAPDIFF", "ONTAPAPI SNAPSHOT SNAPDIFF_INFO HDW SNAPDIFF_SESSINFO SNAPSHOT_INFO"},
    {"DEVELOP", "SERVICE -TIMESTAMP"},
    {"HYPERV", "GROUPS SNAPSHOT WMI VSS VSS_HYPERV HYPERV_GEN"},
    {"MOBILE", "DELTA ENCRYPT -TIMESTAMP"},
    {"OPTIONS", "CONFIG"},
    {"PERFORM", "CONFIG STATS"},
    {"SERVICE", "ALL -NLS -COMMDETAIL -COMMFULL -TALIX_COMM -DIRDETAIL -MEMORY -MEMDETAIL "
                "-MAC_DETAIL -INCLEXCL_DETAIL -CLIENTTYPE -PROXY_DETAIL -EXTRC_DETAIL -DEBUG "
                "-PFM_DETAIL -VM_DETAIL -VSS_DETAIL -XATTR_DETAIL -IC49009 -BTREEDB -EDITOR "
                "-CACHEDB -DBPERF -EXCLUDECACHE -SMSIGNALHANDLER -FP -FPDETAIL1 -FPDETAIL2 "
                "-DEDUPENTER -DEDUPDETAIL -THREAD_DETAIL -VMEXTENT -KEY_DETAIL"},
    {"SCHEDULER", "SERVICE -THREAD_STATUS -PFM -PFM_DETAIL        INCLEXCL_DETAIL"},
    {"SUBFILE", "DELTA DELTASTAT TXN"},
    {"SMALL",
     "SM SMLOG SMVERBOSE SMSIGNALHANDLER SMXDSM SMXDSMDETAIL SMSESS SMSCOUT SMSCOUTDETAIL "
     "SMSCOUTSEARCH SMSCOUTSEARCHDETAIL SMSCOUTSCAN SMSCOUTSCANDETAIL SMSCOUTQUERY "
     "SMSCOUTQUERYDETAIL SMSCOUTCOMM SMSCOUTCOMMDISPATCHER SMSCOUTCOMMCALLER SMSCOUTCOMMSOAP "
     "SMSCOUTHASHTABLE SMSCOUTHASHTABLEDETAIL SMRECONCILE SMRECONCILEDETAIL SMMULTISERVER "
     "SMEXTHSM SMEXCEPTION SMAUTOMIG SMAUTOMIGDETAIL SMFSTABLE SMFSTABLEDETAIL "},
    {"VM", "VMBACK VMDATA VMDEV VMGEN VMGRP VMRESTINST VMRESTFILE MINITHREADMGR VMOVF VMREST "
           "VMSCAN VMUTILITYTHRD VMVCB VMVDDK VMVI VMQBXVSS VCLOUD PID TID IOMON"},
    {nullptr, nullptr}};

// The bits are distinct powers of two, so instrumentationBits can OR any keywords into one mask
// and the printer can test each with &; both loops walk these three rows by range.
const trInstrClassRow trInstrClassTable[3] = {{"Client detail", "DETAIL", 1, 1, 39},
                                              {"API", "API", 2, 40, 50},
                                              {"DB Operations", "DBOPS", 4, 51, 55}};

// A row's index is not its category number (55 comes before 54), so a category has to be found by
// searching. The list ends at a row whose pointer and number are both -1, not at a null name.
const trInstrCategoryRow trInstrCategoryTable[] = {{"Other                 ", 0},
                                                   {"Query Server Files    ", 2},
                                                   {"Query Server Dirs     ", 1},
                                                   {"Process Dirs          ", 3},
                                                   {"Cache Examine         ", 4},
                                                   {"Solve Tree            ", 5},
                                                   {"Compute               ", 6},
                                                   {"BeginTxn Verb         ", 7},
                                                   {"Transaction           ", 8},
                                                   {"File I/O              ", 9},
                                                   {"Compression           ", 10},
                                                   {"Encryption            ", 11},
                                                   {"CRC                   ", 12},
                                                   {"Delta                 ", 13},
                                                   {"Data Verb             ", 14},
                                                   {"Confirm Verb          ", 15},
                                                   {"EndTxn Verb           ", 16},
                                                   {"Sleep                 ", 17},
                                                   {"TCP Read              ", 18},
                                                   {"Dedup fingerprint     ", 19},
                                                   {"YUW Digest (dedup)    ", 20},
                                                   {"Query Dedup Cache     ", 21},
                                                   {"Query Server Dedup    ", 22},
                                                   {"Update Dedup Cache    ", 23},
                                                   {"VM Snapshot           ", 24},
                                                   {"VM Snapshot Complete  ", 25},
                                                   {"VM Snapshot Prepare   ", 26},
                                                   {"VM Snapshot Volumes   ", 27},
                                                   {"VM Snapshot Writer Metadata", 28},
                                                   {"VM Snapshot Writer Status", 29},
                                                   {"VM Send Data          ", 30},
                                                   {"VM Get Data           ", 31},
                                                   {"VM Query              ", 32},
                                                   {"VM Query KZ           ", 33},
                                                   {"VM Assign             ", 34},
                                                   {"VM VCM lock           ", 35},
                                                   {"VM Transaction        ", 36},
                                                   {"VM I/O                ", 37},
                                                   {"VM Control File I/O   ", 38},
                                                   {"Thread Wait           ", 39},
                                                   {"Waiting on App        ", 40},
                                                   {"API Send Data         ", 41},
                                                   {"API Query             ", 42},
                                                   {"API Get Data          ", 43},
                                                   {"API End Txn           ", 44},
                                                   {"API Dedup fingerprint ", 45},
                                                   {"API YUW Digest (dedup)", 46},
                                                   {"API Query Dedup Cache ", 47},
                                                   {"API Query Server Dedup", 48},
                                                   {"API Compression       ", 49},
                                                   {"API Misc              ", 50},
                                                   {"DB Query              ", 51},
                                                   {"DB Ins/Update         ", 52},
                                                   {"DB Delete             ", 53},
                                                   {"DB Treewalk           ", 55},
                                                   {"DB Treewalk Callback  ", 54},
                                                   {(const char*)-1, -1}};

namespace {

// Source name passed with __LINE__ to trPrintf for the message this file writes.
const char kSource[] = "../ut/trace";

/* Room of one token of a flag text: 4350 characters and a terminator. */
const size_t kTokenSize = 4351;

/* Words that mark a test flag whose text may be a secret ("pw" also covers
 * the names that abbreviate a password, such as CAPTURETSAPW). */
const char* const kSecretWords[] = {"pass", "pw", "secret", "token", "key", "credential"};

// The one state record; it is reachable through statePointer only between trInit and trTerminate.
trStateRecord stateRecord;
// Null until trInit has filled stateRecord; the release store there and the acquire load in
// trState make a thread that sees the pointer also see the filled fields.
std::atomic<trStateRecord*> statePointer{nullptr};
// Recursive, so a thread already holding the write lock can take it again without deadlock.
pthread_mutex_t writeMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
// How many times this thread holds the state mutex, read by trHoldsState.
thread_local int stateDepth = 0;

/* The aggregates being expanded by this thread's parse, innermost last: an
 * aggregate that names itself, directly or through others, is refused. */
thread_local const trAggregateRow* expanding[64];
// Used entries of expanding; a nesting 64 deep fails the token without a message.
thread_local int expandingDepth = 0;

// The parsers upper-case tokens before comparing, so a match needs the table's upper-case
// spelling.
bool isName(const char* a, const char* b) {
    return psStrCmp(a, b) == 0;
}

// Case-insensitive substring test: "CAPTURETSAPW" matches through "pw", and any name containing
// "key" matches too.
bool looksSecret(const char* name) {
    for (const char* word : kSecretWords)
        if (strcasestr(name, word))
            return true;
    return false;
}

// The pointer is cleared so trInit and trTerminate may free the same flag again harmlessly.
void freeText(trTestFlag* flag) {
    free(flag->text);
    flag->text = nullptr;
}

/* A heap copy of text, or null for none; false when memory ran out. */
bool copyText(const char* text, char** out) {
    *out = nullptr;
    // No text is not a failure: out stays null and the result is true.
    if (!text)
        return true;
    *out = strdup(text);
    return *out != nullptr;
}

// The copy is made before the old text goes; the flag ends on, with the new number and the copy,
// which is null when no text was given or memory ran out. The caller keeps and frees its own text.
void setFlag(trTestFlag* flag, int32_t number, const char* text) {
    char* copy = nullptr;
    copyText(text, &copy);
    freeText(flag);
    flag->on = 1;
    flag->number = number;
    flag->text = copy;
}

// Acts only on the process's own table. Because it runs after each named flag, a later
// SHOWALLCONSISTENTRC in the same text is cleared again while DISABLECONSISTENTRC is on:
// "DISABLECONSISTENTRC SHOWALLCONSISTENTRC" leaves SHOWALLCONSISTENTRC off and both IGNORE flags
// on.
void applyConsistentRc(trTestFlagRow* table) {
    if (table != trTestFlagTable || !TF_DISABLECONSISTENTRC.on)
        return;
    TF_IGNOREPRESCHEDULECMD.on = 1;
    TF_IGNOREPOSTSCHEDULECMD.on = 1;
    TF_SHOWALLCONSISTENTRC.on = 0;
}

/* The bits of a '/'-separated list of instrumentation keywords; -1 for a
 * word that names no instrumentation class. */
long instrumentationBits(char* list) {
    // The list is split in place at each '/'. Example: "DETAIL/API/DBOPS" gives 1|2|4 = 7; an
    // empty word, as in "DETAIL//API" or after a trailing '/', matches nothing and gives -1.
    long bits = 0;
    for (char* word = list; word;) {
        char* next = strchr(word, '/');
        if (next)
            *next++ = 0;
        bool found = false;
        for (const trInstrClassRow& row : trInstrClassTable) {
            if (psStrICmp(word, row.keyword) == 0) {
                bits |= row.bit;
                found = true;
            }
        }
        if (!found)
            return -1;
        word = next;
    }
    return bits;
}

/* Calls each with every blank-separated token of text (4350 characters at
 * most), until one gives a negative result, which is the result; else 0. */
template <typename Each> int forEachToken(const char* text, Each each) {
    // No text counts as an empty list: 0, and each is never called.
    if (!text)
        return 0;
    // One buffer is reused for every token. Each call may change it in place (upper-casing,
    // splitting at ':'), since the next token is read afresh from cursor.
    std::string token(kTokenSize, '\0');
    char* cursor = const_cast<char*>(text);
    for (;;) {
        utNextToken(&cursor, &token[0], kTokenSize);
        // An empty token means the text is used up.
        if (!token[0])
            return 0;
        // Tokens before the failing one have already taken effect and nothing is undone; the
        // tokens after it are not read.
        if (int rc = each(&token[0]); rc < 0)
            return rc;
    }
}

} // namespace

/* ---- State and locks ------------------------------------------------------- */

trStateRecord* trState(void) {
    // Null before trInit and after trTerminate; the calls below that need the state return -1 or 0
    // when it is null.
    return statePointer.load(std::memory_order_acquire);
}

// stateDepth counts only this thread's holds, so trHoldsState tells a caller whether it is already
// inside the lock.
void trLockState(void) {
    pthread_mutex_lock(&stateRecord.mutex);
    ++stateDepth;
}

void trUnlockState(void) {
    --stateDepth;
    pthread_mutex_unlock(&stateRecord.mutex);
}

bool trHoldsState(void) {
    return stateDepth > 0;
}

void trLockWrite(void) {
    pthread_mutex_lock(&writeMutex);
}

void trUnlockWrite(void) {
    pthread_mutex_unlock(&writeMutex);
}

// The first row of the class table is skipped, so it keeps its setting across init, reset and
// terminate.
void trClearSwitchesButError(void) {
    for (trClassRow* row = trClassTable + 1; row->name; ++row)
        *row->flag = 0;
}

// Segment numbering starts again at 1, with no sizes and no count.
void trClearSegments(trStateRecord* s) {
    s->segmentMB = 0;
    s->lastSegmentMB = 0;
    s->segmentCount = 0;
    s->segment = 1;
    s->previousSegment = 0;
    s->segmentSwitch = 0;
}

// A second call while the state is published changes nothing and returns 0. The pointer is stored
// last, so no thread reaches the record before every field is set. firstParse makes the first
// trApplyFlags switch on TIMESTAMP and PREFIX.
int trInit(int clientType, pthread_t initialThread, trThreadHeaderFn threadHeaderFn) {
    if (trState())
        return 0;
    trStateRecord& s = stateRecord;
    trClearSwitchesButError();
    for (trTestFlagRow* row = trTestFlagTable; row->name; ++row) {
        row->flag->on = 0;
        row->flag->number = 0;
        freeText(row->flag);
    }
    psMutexInit(&s.mutex, nullptr, nullptr);
    s.lastThread.store(initialThread, std::memory_order_relaxed);
    s.clientType = clientType;
    s.threadHeaderFn = threadHeaderFn;
    s.stream.store(nullptr, std::memory_order_relaxed);
    s.sensitiveOn = 0;
    s.currentFileName[0] = 0;
    s.firstParse = 1;
    s.consoleAllowed.store(1, std::memory_order_relaxed);
    s.callbackMode.store(0, std::memory_order_relaxed);
    s.active.store(0, std::memory_order_relaxed);
    s.outputCallback = nullptr;
    s.callbackData = nullptr;
    s.wrap = 0;
    s.maxMB = 0;
    trClearSegments(&s);
    s.opened = 0;
    s.sizeSet = 0;
    s.writeFailed = 0;
    statePointer.store(&s, std::memory_order_release);
    return 0;
}

// The pointer is withdrawn before the mutex is destroyed, so a new call sees no state. Switches
// and flag texts are cleared even when no state was published; test flags keep on and number until
// the next trInit.
void trTerminate(void) {
    trStateRecord* s = trState();
    if (s) {
        statePointer.store(nullptr, std::memory_order_release);
        pthread_mutex_destroy(&s->mutex);
    }
    trClearSwitchesButError();
    for (trTestFlagRow* row = trTestFlagTable; row->name; ++row)
        freeText(row->flag);
}

/* ---- Flag parsers ------------------------------------------------------------ */

int trParseFlags(const char* text, int value, int quiet, trClassRow* classes,
                 trAggregateRow* aggregates) {
    // Each token is upper-cased in place and may start with '-'. A class is set to 1 only when
    // value is nonzero and the token is not negated: with value 1, "-NLS" clears NLS, and inside a
    // negated aggregate (value 0) every word clears.
    if (!trState() || !classes)
        return -1;
    return forEachToken(text, [&](char* token) {
        psStrUprAscii(token);
        bool negated = token[0] == '-';
        const char* name = token + (negated ? 1 : 0);
        unsigned char on = value && !negated ? 1 : 0;

        // ALL reaches every row of the table, the first included, but leaves TIMESTAMP and PREFIX
        // alone; only a word naming them changes those two.
        if (isName(name, "ALL")) {
            for (trClassRow* row = classes; row->name; ++row)
                if (row->flag != &TR_TIMESTAMP && row->flag != &TR_PREFIX)
                    *row->flag = on;
            return 0;
        }
        // Aggregates are looked up before classes, so an aggregate name hides a class of the same
        // name. A null aggregate table is allowed.
        const trAggregateRow* aggregate = nullptr;
        for (const trAggregateRow* row = aggregates; row && row->name; ++row) {
            if (isName(name, row->name)) {
                aggregate = row;
                break;
            }
        }
        if (aggregate) {
            // An aggregate already on this thread's stack is reported under its own name and fails
            // the token.
            for (int i = 0; i < expandingDepth; ++i) {
                if (expanding[i] == aggregate) {
                    if (!quiet)
                        printf("Invalid trace flag: %s\n", name);
                    return -1;
                }
            }
            if (expandingDepth == (int)(sizeof expanding / sizeof expanding[0]))
                return -1;
            expanding[expandingDepth++] = aggregate;
            // The expansion is parsed with this token's setting; a failing word inside it fails
            // the aggregate's token, but the words before it stay applied.
            int rc = trParseFlags(aggregate->expansion, on, quiet, classes, aggregates);
            // Popped after every return of the inner parse, so the stack is empty again once the
            // outermost parse ends.
            --expandingDepth;
            return rc < 0 ? -1 : 0;
        }
        for (trClassRow* row = classes; row->name; ++row) {
            if (isName(name, row->name)) {
                *row->flag = on;
                return 0;
            }
        }
        // An unknown name is printed unless quiet, and it stops the parse.
        if (!quiet)
            printf("Invalid trace flag: %s\n", name);
        return -1;
    });
}

int trApplyFlags(const char* text, int quiet, trClassRow* classes, trAggregateRow* aggregates) {
    trStateRecord* s = trState();
    if (!s)
        return -1;
    // errno is restored on the way out, so setting trace flags leaves the caller's errno as it
    // was.
    int saved = errno;
    // Only the first apply after trInit or trReset turns on TIMESTAMP and PREFIX. They are set
    // before the parse, so the same text can still turn them off.
    if (s->firstParse) {
        TR_TIMESTAMP = 1;
        TR_PREFIX = 1;
        s->firstParse = 0;
    }
    int result = trParseFlags(text, 1, quiet, classes, aggregates);
    // Whichever of the two was set, both are cleared again after the message.
    if (TR_COMMDETAIL || TR_COMMFULL) {
        trPrintf(kSource, __LINE__, "COMMDETAIL and COMMFULL traceflags not currently supported\n");
        /* Either parse failing fails the whole text. */
        if (trParseFlags("-COMMDETAIL -COMMFULL", 1, quiet, classes, aggregates) < 0)
            result = -1;
    }
    // Only rows past the first count. sensitiveOn is 1 when any class marked sensitive is on after
    // this text and 0 otherwise, so clearing the last such class clears it.
    int sensitive = 0;
    for (trClassRow* row = classes ? classes + 1 : nullptr; row && row->name; ++row)
        if (*row->flag == 1 && row->sensitive)
            sensitive = 1;
    s->sensitiveOn = sensitive;
    // Marked active whether or not the text parsed; tokens before a failing one have already taken
    // effect.
    s->active.store(1, std::memory_order_relaxed);
    errno = saved;
    return result;
}

int trSetFlags(const char* text, int quiet) {
    return trApplyFlags(text, quiet, trClassTable, trAggregateTable);
}

// Compares name exactly as given (trParseTestFlags upper-cases it first) and returns its index in
// table, or -1.
int trFindTestFlag(const char* name, const trTestFlagRow* table) {
    if (!trState() || !name || !table)
        return -1;
    for (int i = 0; table[i].name; ++i)
        if (isName(name, table[i].name))
            return i;
    return -1;
}

int trParseTestFlags(const char* text, trTestFlagRow* table) {
    if (!trState() || !table)
        return -1;
    return forEachToken(text, [&](char* name) {
        // Only the first ':' splits the token, so the value may itself hold colons. The value
        // keeps its case, since only the name is upper-cased.
        char* value = strchr(name, ':');
        if (value)
            *value++ = 0;
        psStrUprAscii(name);

        long number = 0;
        char* quoted = nullptr; /* the working copy of a quoted value */
        // INSTRUMENT's value is a keyword list turned into a bit mask: "INSTRUMENT:DETAIL/API"
        // sets number 3. A token with no ':' sets its flag on, with number 0 and no text.
        if (value && isName(name, "INSTRUMENT")) {
            number = instrumentationBits(value);
            if (number < 0)
                return -1;
        } else if (value && *value == '"') {
            quoted = static_cast<char*>(malloc(UT_TOKEN_SIZE));
            char* at = value;
            if (!quoted || utNextQuotedToken(&at, quoted) != 0) {
                free(quoted);
                return -1;
            }
        } else if (value) {
            // The whole value must be a decimal number within int32_t: "12x", an empty value after
            // ':' and "2147483648" all fail the token.
            char* end = nullptr;
            errno = 0;
            number = psStrToL(value, &end, 10);
            if (end == value || *end || errno == ERANGE || number < INT32_MIN || number > INT32_MAX)
                return -1;
        }

        // Each row gets its own copy of the text.
        if (isName(name, "ALL")) {
            /* ALL sets every flag, SHOWALLCONSISTENTRC included: the companion
             * rule of DISABLECONSISTENTRC follows named flags only. */
            for (trTestFlagRow* row = table; row->name; ++row)
                setFlag(row->flag, (int32_t)number, quoted);
        } else {
            // An unknown name frees the working copy and stops the parse.
            int index = trFindTestFlag(name, table);
            if (index < 0) {
                free(quoted);
                return -1;
            }
            setFlag(table[index].flag, (int32_t)number, quoted);
            applyConsistentRc(table);
        }
        // setFlag has kept its own copy, so the working buffer is freed here on success too.
        free(quoted);
        return 0;
    });
}

int trSetTestFlags(const char* text) {
    return trParseTestFlags(text, trTestFlagTable);
}

/* ---- Reset and small settings -------------------------------------------------- */

int trReset(int closeFile) {
    trStateRecord* s = trState();
    if (!s)
        return -1;
    // The state lock is taken before the write lock, the same order as in trSetOutputCallback.
    // Only class switches are cleared; test flags stay as set. firstParse returns to 1, so the
    // next apply turns TIMESTAMP and PREFIX on again.
    trStateLock state;
    trWriteLock write;
    trClearSwitchesButError();
    if (closeFile)
        trCloseFile(0);
    s->maxMB = 0;
    s->wrap = 0;
    s->sizeSet = 0;
    /* The segment settings go with the sizes: a plain trace opened after a
     * segmented one has its own name, without a segment number. */
    trClearSegments(s);
    s->opened = 0;
    s->firstParse = 1;
    s->traceFileName[0] = 0;
    return 0;
}

int trDisableConsole(void) {
    trStateRecord* s = trState();
    if (!s)
        return -1;
    s->consoleAllowed.store(0, std::memory_order_relaxed);
    return 0;
}

int trIsSensitive(void) {
    trStateRecord* s = trState();
    return s ? s->sensitiveOn : 0;
}

int trSetOutputCallback(trOutputCallback callback, void* userData) {
    trStateRecord* s = trState();
    if (!s)
        return -1;
    // Both locks are held while the callback and its data change, so code that reads them under
    // either lock sees a matching pair.
    trStateLock state;
    trWriteLock write;
    s->outputCallback = callback;
    s->callbackData = userData;
    return 0;
}

int trActivate(void) {
    trStateRecord* s = trState();
    if (!s)
        return -1;
    trStateLock state;
    // Without a current file name the call changes nothing and still returns 0.
    if (s->currentFileName[0])
        s->active.store(1, std::memory_order_relaxed);
    return 0;
}

int trDeactivate(void) {
    trStateRecord* s = trState();
    if (!s)
        return -1;
    // An atomic store with no lock, like trDisableConsole.
    s->active.store(0, std::memory_order_relaxed);
    return 0;
}

int trIsActivated(void) {
    trStateRecord* s = trState();
    return s ? s->active.load(std::memory_order_relaxed) : 0;
}

int trIsEnabled(void) {
    trStateRecord* s = trState();
    if (!s)
        return 0;
    // opened is read under the state lock; trIsOpen gives the same answer.
    trStateLock state;
    return s->opened;
}

int trIsOpen(void) {
    return trIsEnabled();
}

const char* trGetFileName(void) {
    trStateRecord* s = trState();
    // A pointer into the state record, not a copy.
    return s ? s->currentFileName : nullptr;
}

int trSetLabel(const char* text) {
    trStateRecord* s = trState();
    if (!s)
        return -1;
    // snprintf cuts the label to its buffer; a null text leaves it empty.
    snprintf(s->label, sizeof s->label, "%s", text ? text : "");
    return 0;
}

const char* trGetLabel(void) {
    trStateRecord* s = trState();
    return s ? s->label : nullptr;
}

int trSetEchoStream(FILE* stream) {
    trStateRecord* s = trState();
    if (!s)
        return -1;
    // Stored without a lock.
    s->echoStream = stream;
    return 0;
}

/* ---- Table printers ---------------------------------------------------------- */

int trPrintTables(void) {
    // The whole text is built first and written with one fputs: class names are separated by ", ",
    // and each aggregate line reads "NAME = expansion". No state is needed.
    std::string out = "Trace Class Table:\n";
    for (const trClassRow* row = trClassTable; row->name; ++row) {
        if (row != trClassTable)
            out += ", ";
        out += row->name;
    }
    out += "\n\nTrace Aggregate Table:\n";
    for (const trAggregateRow* row = trAggregateTable; row->name; ++row)
        out += std::string(row->name) + " = " + row->expansion + "\n";
    fputs(out.c_str(), stdout);
    return 0;
}

int trPrintTestTable(void) {
    // Same layout as the class list, with test flag names only; their values are printed by
    // trPrintTestFlags.
    std::string out = "Test Class Table:\n";
    for (const trTestFlagRow* row = trTestFlagTable; row->name; ++row) {
        if (row != trTestFlagTable)
            out += ", ";
        out += row->name;
    }
    out += "\n";
    fputs(out.c_str(), stdout);
    return 0;
}

int trPrintTestFlags(void) {
    if (!trIsActive())
        return 0;
    int saved = errno;
    trWriteLine("Current testflags enabled: \n");
    // A flag shows one form: INSTRUMENT its keywords, otherwise a nonzero number, otherwise its
    // text, otherwise its bare name. A flag that holds both a number and a text shows the number.
    // errno is restored at the end.
    for (const trTestFlagRow* row = trTestFlagTable; row->name; ++row) {
        const trTestFlag& flag = *row->flag;
        if (!flag.on)
            continue;
        if (row->flag == &TF_INSTRUMENT) {
            /* The keyword list stays under 100 characters: the keyword that
             * would reach 100 is cut to fit and ends the list. */
            char keywords[100] = "";
            size_t used = 0;
            for (const trInstrClassRow& instr : trInstrClassTable) {
                if (!(flag.number & instr.bit))
                    continue;
                int n = snprintf(keywords + used, sizeof keywords - used, "%s ", instr.keyword);
                if (n < 0 || used + (size_t)n >= sizeof keywords - 1)
                    break;
                used += (size_t)n;
            }
            // Example: number 3 prints "INSTRUMENT:DETAIL API " with a trailing blank, and number
            // 0 prints "INSTRUMENT:".
            trPrintfRaw("%s:%s\n", row->name, keywords);
        } else if (flag.number != 0) {
            trPrintfRaw("%s:%d\n", row->name, (int)flag.number);
        } else if (flag.text) {
            // The text of a flag whose name looks secret is printed as "***".
            trPrintfRaw("%s:%s\n", row->name, looksSecret(row->name) ? "***" : flag.text);
        } else {
            trPrintfRaw("%s\n", row->name);
        }
    }
    errno = saved;
    return 0;
}
