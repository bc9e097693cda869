// What start-up decides and every other part of the program reads: the
// application type, the profile, the log directory and the debug switch; the
// lookup of the program's numbered texts; debug lines; the environment; and
// the one way the program ends from below its entry (ProgramExit).
//
// No terminal and no BACKINT call here: this is the bottom layer of the
// program, and everything else is built on it.
#ifndef BROWSER_SETTINGS_H
#define BROWSER_SETTINGS_H

#include <cstddef>
#include <string>
#include <utility>

// Catalog keys of the program's numbered texts.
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

// applicationType values.
enum { APPTYPE_PROFILE_UNREADABLE = 0, APPTYPE_ORACLE = 1, APPTYPE_OTHER = 2, APPTYPE_HANA = 3 };

// Fixed place of the SAP HANA BACKINT executable; its presence marks a HANA
// installation.
extern const char* const hanaBackintPath;

// Written by start-up (and by tests), read by the layers above.
extern std::string bannerText;
extern int applicationType;
extern bool debugEnabled;
// The backint profile named after -p; empty until set.
extern std::string profilePath;
// Directory of the restore logs. Empty while logDirectoryGiven is false, so a
// directory that is really called "NONE" is kept apart from "none given".
extern std::string logDirectory;
extern bool logDirectoryGiven;

// Replaces the profile path by a copy of the text (none: empty).
void setProfilePath(const char* text);

// Catalog text of a numbered message, narrowed to bytes; empty when the number
// has no text or no catalog is open. Inserts are typed: texts and ints only.
std::string appMessage(unsigned number, const char* key);
std::string appMessage(unsigned number, const char* key, const char* text);
std::string appMessage(unsigned number, const char* key, int value);
std::string appMessage(unsigned number, const char* key, int first, int second);
#define ZELO_MSG(key, ...) appMessage(key, #key, ##__VA_ARGS__)

// A debug line on standard error when DORVAN_DEBUG is set. Values from
// outside go in as %s arguments, never as the format; control characters in
// the result are shown as on the screen (^X), line feeds excepted, so a name
// from the backup server cannot send sequences to the terminal.
void debugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Outside text (a file's content, an executable's error output) as debug
// output, shown the same way.
void debugText(const char* text, std::size_t length);

// Text fit for a terminal: control characters (0-31 and 127) shown as ^X, and
// a byte from 128 up that the locale cannot print as one character shown as
// "?", so every byte takes one cell. The raw bytes stay in the lists and in
// every request.
std::string visibleText(const char* text);
std::string visibleText(const char* text, std::size_t length);
// The same, with the line feeds kept as they are.
std::string visibleLines(const char* text, std::size_t length);

// The environment, through the system services. False, with `value` emptied,
// when the variable is not set (an empty value is set).
bool environmentValue(const char* name, std::string& value);
void setEnvironment(const char* name, const char* value);

// The end of the program from anywhere below its entry. It is thrown and
// caught only by dorvanMain, so every owner on the way out releases what it
// holds (a running BACKINT child, temporary directories, the terminal);
// dorvanMain then writes the message to standard output and the diagnostics
// to standard error, and returns the code.
class ProgramExit {
public:
    explicit ProgramExit(int code, std::string message = std::string(),
                         std::string diagnostics = std::string())
        : mCode(code), mMessage(std::move(message)), mDiagnostics(std::move(diagnostics)) {}
    int code() const { return mCode; }
    const std::string& message() const { return mMessage; }
    const std::string& diagnostics() const { return mDiagnostics; }

private:
    int mCode;
    std::string mMessage;
    std::string mDiagnostics;
};

#endif
