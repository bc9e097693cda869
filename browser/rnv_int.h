// The BACKINT command interface: which executable runs, how it is called, and
// what its listings, deletes and restores mean to the program.
//
// The program never talks to the backup server itself: every query, delete and
// restore starts the BACKINT executable through the shell with a function name,
// the backint profile and temporary files. Every value inserted into such a
// command is one single-quoted shell word (shellQuote), never part of a format.
//
// This side of the program knows no terminal: a fatal failure is reported
// through the hook that start-up installs, and a restore talks to the user
// through a RestoreConsole.
#ifndef BROWSER_RNV_INT_H
#define BROWSER_RNV_INT_H

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "browser/bidlist.h"
#include "browser/rnv_process.h"
#include "browser/rnv_tempdir.h"

// ---- fatal failures ---------------------------------------------------------

// Shows the text of a fatal failure to the user before the program ends.
using BackintFatalHook = void (*)(const std::string& text);
// Start-up installs the hook that shows the box; none by default.
void setBackintFatalHook(BackintFatalHook hook);
// Reports the text through the hook and ends the program with exit code 2
// (ProgramExit). Without a hook the text itself is written on the way out.
// `diagnostics` (a failed call's standard error) is written after the terminal
// is restored.
[[noreturn]] void backintFatal(const std::string& text,
                               const std::string& diagnostics = std::string());

// ---- quoting and command forms -------------------------------------------

// The value as one single-quoted shell word: 'it'\''s' for it's.
std::string shellQuote(std::string_view value);

// Chooses the executable (DORVAN_BACKINT, or by application type) and keeps the
// command forms: 1 found, 0 not found. A DORVAN_BACKINT value with a slash is
// taken as the path it is, without a lookup.
int initBackintCommands();
// "./" + name, then each PATH entry + "/" + name (empty entries skipped); a
// candidate must exist and not be a directory. One relative to the current
// directory ("./" + name, or below a relative entry such as "." or
// "bin/tools") is taken only when the current directory, every directory from
// there down to the file's, and the file are owned by root or the real user and
// none is writable by group or others; otherwise it is passed over with a debug
// line and the search goes on. True with `result` set, else false.
bool findInPath(const char* name, std::string& result);
// The executable chosen by initBackintCommands (empty before).
const std::string& backintPath();
// Sets the executable directly (tests).
void setBackintPath(const std::string& path);

// Listing and delete: exe [-u 'SID' ]-p 'profile' -f 'function' -i 'in' -o 'out' > /dev/null
std::string listCommand(const char* function, const std::string& inputName,
                        const std::string& outputName);
// Restore: exe -p 'profile' -f 'function' -i 'in'
std::string restoreCommand(const char* function, const std::string& inputName);
// Whole-backup restore: exe -p 'profile' -f 'function' -b 'bid'
std::string restoreQVDCommand(const char* function, const char* bid);

// ---- calls through output files ------------------------------------------

// Runs a command through the shell and waits for it (BackintChild), its
// standard error in `errorPath`: its exit status (128 + the signal when a
// signal ended it), or -1 when it could not be started.
int runBackintCommand(const std::string& command, const std::string& errorPath);

// Writes `inputText` into the call's input file, runs the list/delete command
// and returns its exit status (0 success), or -1 when the input file cannot be
// created (and, in debug mode, when either file is missing after the run). The
// output file's name is temp.outputPath(); the input file is removed. The
// call's standard error is copied to the debug output.
int CallBackint(const char* function, std::string_view inputText, RnvTempDir& temp);
// What a call wrote to its standard error, for the user: control characters
// made visible, at most 64 KiB; empty when it wrote nothing.
std::string errorOutput(const RnvTempDir& temp);

// The BID list (possibly empty) into *out; failures are fatal.
void getBID(BIDNode** out);
// Reads (again) the file list of `bid`, replacing any earlier one; failures are
// fatal.
void getFilesForBID(BIDNode* bid);
// Number of confirmation lines (0 or more), or -1 on failure.
int deleteBID(const char* bid);

// ---- listing parsers (no terminal, no executable) -------------------------

// Result of one listing line.
enum RnvLine {
    RNV_LINE_TAKEN = 0, // a node was made
    RNV_LINE_IGNORED,   // not a line of this listing (or a duplicate BID)
    RNV_LINE_REFUSED,   // a listing line whose fields cannot be taken whole
    RNV_LINE_NO_MEMORY
};

// One BID-listing line (without its newline). *made is the new node for
// RNV_LINE_TAKEN, else none. The duplicate test is the caller's. `first`: the
// listing's first BID, whose debug line leaves out the level word.
RnvLine parseBIDLine(const char* line, std::size_t length, BIDNode** made, bool first = false);
// One file-listing line (without its newline) of the 16-character `bid`.
RnvLine parseFileLine(const char* line, std::size_t length, const char* bid, FileNode** made);

// Results of reading a whole listing.
enum { LISTING_READ = 0, LISTING_NO_MEMORY = -1, LISTING_MALFORMED = -2 };
// Whole listings, read line by line from the file's descriptor, each line
// whole up to maxLine bytes: LISTING_READ; LISTING_NO_MEMORY when memory is
// short, LISTING_MALFORMED for a longer line or a read error (what was read so
// far is kept). Duplicate BIDs (same 16 characters at offset 8) are passed
// over, the first one kept, in output order.
int readBIDListing(FILE* in, BIDNode** out, std::size_t maxLine = LineReader::MAX_LINE);
int readFileListing(FILE* in, BIDNode* bid, std::size_t maxLine = LineReader::MAX_LINE);
// Lines whose first 25 characters equal those of "#DELETED " + bid, or -1 for
// an output that cannot be read whole.
int countDeleteConfirmations(FILE* in, const char* bid, std::size_t maxLine = LineReader::MAX_LINE);

// ---- restore runs ---------------------------------------------------------

// The plain terminal of a restore run: what it prints, the ENTER waits, and a
// notice the user must see. This one writes to standard output and reads
// standard input; the program's shows the notice in a box.
class RestoreConsole {
public:
    virtual ~RestoreConsole() = default;
    // The text as it stands (outside text is made visible by the caller).
    virtual void print(const std::string& text);
    // Waits for a newline (or the end of input) on standard input; a cancel
    // ends the program here.
    virtual void waitForEnter();
    virtual void notice(const std::string& text);
};

// Local time now as 14 digits YYYYMMDDhhmmss.
std::string logTimestamp();
// The clock of logTimestamp (none: the system's). Tests fix it to know the
// names a run will try.
void setLogClock(std::time_t (*clock)());
// The restore log's path for a log directory (none when "-o" was not given),
// the SAPDATA_HOME value (none when unset) and a time stamp; empty when there is
// no log.
std::string restoreLogPath(const char* logDirectory, const char* sapdataHome,
                           const std::string& stamp);
// Creates the restore log at `path` for writing, as a new file of mode 0600;
// when the name exists (whatever it is), "_1", "_2", ... is put before ".log"
// instead, for a bounded number of tries, and after them a name that cannot be
// foreseen, "_" and six random characters before ".log". `written` gets the
// name created. Not open when no log could be created (also for an empty
// path): `written` then names the file that could not be made and *error, when
// given, says why (an errno; 0 for an empty path).
WrittenFile createRestoreLog(const std::string& path, std::string& written, int* error = nullptr);

// Each restore run below creates its log (restoreLogPath, createRestoreLog)
// before the executable starts; when there is no log directory or the log
// cannot be created, the console's notice says so first and the run goes on
// without a log.

// A restore target must be an existing directory: true when it is.
bool isRestoreTargetDirectory(const char* path);

// Writes one request line "BID name target" per marked file of every BID in
// list order and queues its name (*queued, new nodes in front); a name already
// queued under an earlier BID is skipped with a notice on the console and
// counted in *skipped. The number of lines written, or -1 when memory is short.
// Write failures show in the file's error indicator.
long writeRestoreRequest(FILE* request, BIDNode* list, const char* target, NameNode** queued,
                         long* skipped, RestoreConsole& console);

// Restores the marked files of every BID to `target` (a directory, or " " for
// the place the executable chooses), on the plain terminal: the number of
// confirmation lines, or -1 (no list, target not a directory, no request file
// or one that could not be written whole).
int restoreFilesForBID(BIDNode* list, const char* target, RestoreConsole& console);

// Target of one file of a redirected restore.
struct CloneTarget {
    bool restore;       // false: the file is skipped
    std::string target; // directory to restore into
};
// Applies the target rules to one full name. A name is skipped when it does
// not hold the OLD SID with a "/" right before or after it (inside a longer
// word the rules would send it one level up into the source tree), has no
// defined target, or would go back to its own directory.
CloneTarget cloneTarget(std::string_view name, const char* oldSID, const char* newSID,
                        bool createDirs);
// Creates every missing directory along `path` from the top down with mkdir(2):
// 0, or -1 when one could not be made.
int makeTargetDirectories(const std::string& path);

// The redirected restore of `count` marked files (parallel arrays of names and
// their BIDs) on the plain terminal: the number of confirmation lines (0 when
// the request could not be written whole: nothing is run then). The caller
// returns to full-screen mode and shows the result.
int runclone(const char* oldSID, const char* newSID, bool createDirs, const char* const* names,
             const BIDNode* const* bids, std::size_t count, RestoreConsole& console);

// The run of the whole-backup restore of one BID (the BID passed with -b), on
// the plain terminal, up to its ENTER wait: the number of confirmation lines.
int restoreWholeBackup(const char* bid, RestoreConsole& console);

#endif
