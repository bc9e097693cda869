/* Start-up state of the program, its message lookup, debug lines, the
 * temporary directories that must go on every way out, and the signal flags
 * with their safe point. */
#ifndef BROWSER_APP_H
#define BROWSER_APP_H

#include <csignal>
#include <string>

/* Catalog keys of the program's numbered texts. */
enum {
    ZELO_BACKINT_NOT_FOUND = 12900,
    ZELO_BACKINT_FAILED = 12901,
    ZELO_MALLOC_FAILED = 12902,
    ZELO_SIGW_HANDLER_NOT_INSTALLED = 12903,
    ZELO_SIGINT_HANDLER_NOT_INSTALLED = 12904,
    ZELO_PROFILE_MISSING = 12905,
    ZELO_CANCELED = 12906,
    ZELO_TMP_FILE_ERROR = 12907,
    ZELO_ASK_DELETE_BID = 12908,
    ZELO_SKIPPING_FILES = 12909,
    ZELO_PRESS_ENTER = 12910,
    ZELO_ASK_RESTORE_QVD = 12911,
    ZELO_ASK_RESTORE = 12912,
    ZELO_NUM_RESTORED = 12913,
    ZELO_QUERY = 12914,
    ZELO_FILES_STORED_UNDER = 12915,
    ZELO_BID_DELETED = 12916,
    ZELO_DELETING = 12917,
    ZELO_DIR_MISSING = 12918,
    ZELO_TAB_LABEL = 12919,
    ZELO_F2_LABEL = 12920,
    ZELO_F5_LABEL = 12921,
    ZELO_F8_LABEL = 12922,
    ZELO_F10_LABEL = 12923,
    ZELO_ENTER_LABEL = 12924,
    ZELO_F6_LABEL = 12925,
    ZELO_F7_LABEL = 12926,
    ZELO_F3_LABEL = 12927,
    ZELO_F4_LABEL = 12928,
    ZELO_DELETE_FAILED = 12930
};

/* applicationType values. */
enum { APPTYPE_PROFILE_UNREADABLE = 0, APPTYPE_ORACLE = 1, APPTYPE_OTHER = 2, APPTYPE_HANA = 3 };

/* Fixed place of the SAP HANA BACKINT executable; its presence marks a HANA
 * installation. */
extern const char* const hanaBackintPath;

extern std::string bannerText;
extern int applicationType;
extern bool debugEnabled;
/* Backint profile named after -p (malloc'd copy); null until set. */
extern char* profilePath;
/* Directory of the restore logs. Empty while logDirectoryGiven is false, so a
 * directory that is really called "NONE" is kept apart from "none given". */
extern std::string logDirectory;
extern bool logDirectoryGiven;

/* Program entry steps, callable from tests in a child process. */
int dorvanMain(int argc, char** argv);
void printUsage(const char* programName);
void initApplication(int argc, char** argv);
int readApplicationType();
void setProfilePath(const char* text);
/* The -p search of the command line: the argument after the first "-p", or
 * null when there is none or "-p" is the last argument. */
const char* findProfileArgument(int argc, char** argv);

/* Debug line on standard error when DORVAN_DEBUG is set. Values from outside
 * go in as %s arguments, never as the format. */
void debugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

/* Catalog text of a numbered message, narrowed to bytes; empty when the number
 * has no text or no catalog is open. Inserts are typed: texts and ints only. */
std::string appMessage(unsigned number, const char* key);
std::string appMessage(unsigned number, const char* key, const char* text);
std::string appMessage(unsigned number, const char* key, int value);
std::string appMessage(unsigned number, const char* key, int first, int second);
#define ZELO_MSG(key, ...) appMessage(key, #key, ##__VA_ARGS__)

/* Every end of the program after the terminal may have been started: the
 * BACKINT side cleans up (backintCleanup: a running child stopped, temporary
 * directories removed), the terminal is restored, then exit(code). */
[[noreturn]] void leaveProgram(int code);

/* Signals only set these flags; the work runs at the next safe point. */
extern volatile sig_atomic_t pendingSigint;
extern volatile sig_atomic_t pendingSigwinch;

void handleSigint(int signal);
/* Installs (install true) or resets to the default action (false) the
 * window-size handler; 0 on success. The handlers are installed without
 * SA_RESTART, so a blocking read returns EINTR and the caller reaches its safe
 * point. */
int setSigwinchHandler(bool install);
/* The cancel handlers: SIGINT, and SIGTERM and SIGHUP, which cancel the same
 * way (terminal restored, temporary files removed, exit 2). */
int setSigintHandler(bool install);

/* The safe point: a pending SIGINT cancels the program (temporary files
 * removed, terminal restored, ZELO_CANCELED printed, exit 2); a pending
 * SIGWINCH redraws the screen at its new size when full-screen mode is on.
 * Returns 1 when a redraw was done, else 0. Call it after every interrupted or
 * returning blocking read (key read, pipe read, the ENTER waits). */
int checkSignals();

#endif
