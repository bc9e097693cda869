// Restore runs on the plain terminal: the restore of the marked files, the
// redirected restore from one SAP system ID to another, the whole-backup
// restore, and their logs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "browser/rnv_int.h"
#include "browser/rnv_process.h"
#include "browser/settings.h"
#include "browser/signals.h"
#include "unx/psfiletree.h"

namespace {

// Shown behind the first LineReader::MAX_LINE bytes of a longer output line.
const char* const CUT_MARK = "[...]";

// How many numbered names a restore log tries before it takes one that
// cannot be foreseen.
constexpr int LOG_NAME_TRIES = 1000;

std::time_t (*logClock)() = nullptr;

// Creates the run's log before the executable starts and names the file
// actually written in the debug line. A run without a log leaves no trace of
// what was restored, so the user hears of it before anything runs.
WrittenFile openLog(const std::string& path, RestoreConsole& console) {
    std::string written;
    int error = 0;
    WrittenFile log = createRestoreLog(path, written, &error);
    debugLine("Logfilename: '%s'\n", written.c_str());
    if (!log.isOpen() && !path.empty())
        console.notice("Restore log " + visibleText(written.c_str()) + " could not be created: " +
                       std::strerror(error) + ". No log file shall be created");
    return log;
}

// The stream of a log just created, or none (then the file is removed).
WrittenFile adoptLog(int fd, const std::string& name, std::string& written, int& error) {
    written = name;
    FILE* f = fdopen(fd, "w");
    if (!f) {
        error = errno != 0 ? errno : EIO;
        close(fd);
        unlink(name.c_str());
        return WrittenFile();
    }
    return WrittenFile(f);
}

void showLine(RestoreConsole& console, const std::string& line) {
    console.print(visibleText(line.data(), line.size()) + "\n");
}

void logLine(WrittenFile& log, const std::string& line) {
    if (!log.isOpen())
        return;
    log.write(line);
    log.write("\n");
    log.flush();
}

// The restore log of a run started now (empty: none).
std::string currentLogPath() {
    std::string sapdataValue;
    const char* sapdata =
        environmentValue("SAPDATA_HOME", sapdataValue) ? sapdataValue.c_str() : nullptr;
    return restoreLogPath(logDirectoryGiven ? logDirectory.c_str() : nullptr, sapdata,
                          logTimestamp());
}

// The same; without a log directory and without SAPDATA_HOME the user is told
// that no log will be written.
std::string announcedLogPath(RestoreConsole& console) {
    std::string path = currentLogPath();
    if (path.empty())
        console.notice("SAPDATA_HOME has not been set, please set this variable. No log file "
                       "shall be created");
    return path;
}

bool isAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Runs a restore command, shows and logs its output line by line, then shows
// what it wrote to its standard error: the number of confirmation lines.
// `onConfirmed` gets each "#RESTORED" line.
int runRestore(const std::string& command, const RnvTempDir& temp, WrittenFile& log,
               RestoreConsole& console,
               const std::function<void(const std::string&)>& onConfirmed) {
    debugLine("rnv_int  restore  Commandline: %s\n", command.c_str());
    BackintChild child;
    if (!child.start(command, temp.errorPath(), true))
        return 0; // nothing could be restored; the run goes on to its end
    int count = 0;
    LineReader reader(child.output());
    char* text;
    std::size_t length;
    for (LineReader::Result got;
         (got = reader.next(text, length)) == LineReader::LINE || got == LineReader::LONG_LINE;) {
        std::string line(text, length);
        if (got == LineReader::LONG_LINE)
            line += CUT_MARK;
        showLine(console, line);
        if (line.compare(0, 9, "#RESTORED") == 0) {
            ++count;
            if (onConfirmed)
                onConfirmed(line);
        }
        logLine(log, line);
    }
    child.wait();
    // On the plain terminal the user may read why a file did not come; the
    // log keeps the output lines only.
    std::string errors = errorOutput(temp);
    if (!errors.empty()) {
        debugText(errors.data(), errors.size());
        console.print(errors);
    }
    return count;
}

// One request line "BID name target".
std::string requestLine(std::string_view bid, std::string_view name, std::string_view target) {
    std::string line;
    line.reserve(bid.size() + name.size() + target.size() + 3);
    line.append(bid).append(1, ' ').append(name).append(1, ' ').append(target).append(1, '\n');
    return line;
}

} // namespace

void RestoreConsole::print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void RestoreConsole::waitForEnter() {
    std::fflush(stdout);
    char c;
    for (;;) {
        // A cancel that came before the wait must not wait for a key.
        cancelPoint();
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            return;
    }
}

void RestoreConsole::notice(const std::string& text) {
    print(text + "\n");
}

std::string logTimestamp() {
    std::time_t now = logClock ? logClock() : std::time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string restoreLogPath(const char* logDirectoryText, const char* sapdataHome,
                           const std::string& stamp) {
    std::string dir;
    if (logDirectoryText) {
        dir = logDirectoryText;
        if (dir.empty() || dir.back() != '/')
            dir += '/';
    } else if (sapdataHome) {
        dir = sapdataHome;
        if (dir.empty() || dir.back() != '/')
            dir += '/';
        dir += "sapbackup/";
    } else {
        return std::string();
    }
    return dir + "dorvan_" + stamp + ".log";
}

WrittenFile createRestoreLog(const std::string& path, std::string& written, int* error) {
    int unused = 0;
    int& failure = error ? *error : unused;
    failure = 0;
    written = path;
    if (path.empty())
        return WrittenFile();
    // The name is predictable and the directory may be shared (/tmp on SAP
    // HANA): an existing file, link or FIFO there is never opened, and a run
    // in the same second keeps the earlier run's log.
    std::string stem = path;
    if (stem.size() >= 4 && stem.compare(stem.size() - 4, 4, ".log") == 0)
        stem.resize(stem.size() - 4);
    for (int n = 0; n < LOG_NAME_TRIES; ++n) {
        std::string name = n == 0 ? path : stem + "_" + std::to_string(n) + ".log";
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return adoptLog(fd, name, written, failure);
        if (errno != EEXIST) {
            // The directory itself fails the run's log; no other name would do.
            failure = errno;
            written = name;
            return WrittenFile();
        }
    }
    // Another user who can write to a shared log directory can plant every
    // numbered name of the coming seconds; a name that cannot be foreseen
    // still gets the run its log. mkostemps creates it with mode 0600 and
    // O_EXCL, so the umask can only narrow it and nothing planted is opened.
    std::string pattern = stem + "_XXXXXX.log";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = mkostemps(buffer.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        failure = errno;
        written = pattern;
        return WrittenFile();
    }
    return adoptLog(fd, buffer.data(), written, failure);
}

void setLogClock(std::time_t (*clock)()) {
    logClock = clock;
}

bool isRestoreTargetDirectory(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

long writeRestoreRequest(FILE* request, BIDNode* list, const char* target, NameNode** queued,
                         long* skipped, RestoreConsole& console) {
    std::unordered_map<std::string_view, NameNode*> byName;
    byName.reserve(static_cast<std::size_t>(countMarkedInList(list)));
    long written = 0;
    *skipped = 0;
    for (BIDNode* bid = list; bid; bid = bid->next) {
        if (bid->markedCount == 0)
            continue;
        for (FileNode* file = bid->files; file; file = file->next) {
            if (!file->marked)
                continue;
            std::string_view name(file->name);
            if (byName.count(name)) {
                ++*skipped;
                console.print("\nSkipping file (there is a NEWER ONE marked):\n" +
                              visibleText(bid->bid) + " " + visibleText(file->name) + "\n");
                continue;
            }
            std::string line = requestLine(bid->bid, name, target);
            std::fwrite(line.data(), 1, line.size(), request);
            if (addNameNode(queued, bid, file) != 0)
                return -1;
            byName.emplace(name, *queued);
            ++written;
        }
    }
    return written;
}

int restoreFilesForBID(BIDNode* list, const char* target, RestoreConsole& console) {
    if (!list)
        return -1;
    if (!target || !*target)
        target = " ";
    if (std::strcmp(target, " ") != 0 && !isRestoreTargetDirectory(target))
        return -1;
    std::string logPath = announcedLogPath(console);

    RnvTempDir temp;
    WrittenFile request = temp.openInput();
    if (!request.isOpen())
        return -1;
    console.print("\n");

    struct Queued {
        NameNode* head = nullptr;
        ~Queued() { freeNameList(head); }
    } queued;
    long skipped = 0;
    long written =
        writeRestoreRequest(request.get(), list, target, &queued.head, &skipped, console);
    if (written < 0)
        backintFatal(ZELO_MSG(ZELO_MALLOC_FAILED));
    if (!request.close())
        return -1;
    if (skipped > 0) {
        console.print(ZELO_MSG(ZELO_SKIPPING_FILES, static_cast<int>(skipped)));
        console.print(ZELO_MSG(ZELO_PRESS_ENTER));
        console.waitForEnter();
    }

    std::unordered_map<std::string_view, NameNode*> byName;
    byName.reserve(static_cast<std::size_t>(written));
    for (NameNode* node = queued.head; node; node = node->next)
        byName.emplace(node->file->name, node); // queued names are unique

    std::string command = restoreCommand("restore", temp.inputPath());
    WrittenFile log = openLog(logPath, console);
    int count = runRestore(command, temp, log, console, [&](const std::string& line) {
        if (line.size() < 28)
            return;
        auto found = byName.find(std::string_view(line).substr(27));
        if (found != byName.end())
            setFileMark(found->second->bid, found->second->file, false);
    });
    log.close();

    console.print(ZELO_MSG(ZELO_PRESS_ENTER));
    console.waitForEnter();
    debugLine("rnv_int  restoreFilesForBID()  Unlinking %s\n", temp.inputPath().c_str());
    return count;
}

CloneTarget cloneTarget(std::string_view name, const char* oldSID, const char* newSID,
                        bool createDirs) {
    CloneTarget none{false, std::string()};
    if (!oldSID || !newSID || std::strlen(oldSID) != 3 || std::strlen(newSID) != 3)
        return none;
    std::size_t at = std::string_view::npos;
    for (std::size_t i = 0; i + 3 <= name.size(); ++i) {
        if (isAlnum(name[i]) && isAlnum(name[i + 1]) && isAlnum(name[i + 2]) &&
            name.compare(i, 3, oldSID) == 0) {
            at = i;
            break;
        }
    }
    bool slashBefore = at != std::string_view::npos && at > 0 && name[at - 1] == '/';
    bool slashAfter = at != std::string_view::npos && at + 3 < name.size() && name[at + 3] == '/';
    // Without the OLD SID the file would go back to its own directory, and
    // with the OLD SID inside a longer word one level up into the source
    // tree: either would overwrite the source system's files.
    if (!slashBefore && !slashAfter)
        return none;
    std::size_t lastSlash = name.rfind('/');
    std::string ownDirectory = withoutTrailingSlashes(std::string(name.substr(0, lastSlash)));

    std::string rewritten(name);
    rewritten.replace(at, 3, newSID);
    std::string target = rewritten.substr(0, lastSlash);
    if (!createDirs && at + 3 <= lastSlash)
        target = rewritten.substr(0, at + 3);
    if (target.empty() || withoutTrailingSlashes(target) == ownDirectory)
        return none;
    return CloneTarget{true, target};
}

int makeTargetDirectories(const std::string& path) {
    if (path.empty())
        return -1;
    const std::string target = withoutTrailingSlashes(path);
    // Made component by component through directory descriptors, following
    // a link on the way only when root or this user owns it: a link that
    // another user put into a shared part of the target never makes the
    // restore create directories elsewhere.
    if (psFileMakeDirs(target, 0777, nullptr, nullptr) != 0)
        return -1;
    return isRestoreTargetDirectory(target.c_str()) ? 0 : -1;
}

int runclone(const char* oldSID, const char* newSID, bool createDirs, const char* const* names,
             const BIDNode* const* bids, std::size_t count, RestoreConsole& console) {
    std::string logPath = announcedLogPath(console);
    RnvTempDir temp;
    WrittenFile request = temp.openInput();
    if (!request.isOpen())
        return 0;

    std::vector<std::string> skippedLines;
    long written = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char* name = names[i];
        const char* bid = bids[i] ? bids[i]->bid : "";
        CloneTarget t = cloneTarget(name, oldSID, newSID, createDirs);
        if (!t.restore) {
            std::string line = std::string("#SKIPPED ") + bid + " " + name +
                               " (not redirected: no target with SID " + oldSID + ")";
            showLine(console, line);
            skippedLines.push_back(line);
            continue;
        }
        if (createDirs && makeTargetDirectories(t.target) != 0)
            showLine(console, "Cannot create directory " + t.target);
        request.write(requestLine(bid, name, t.target));
        ++written;
    }
    // A request cut by a full disk would restore only part of the files and
    // report it as the whole: nothing is run.
    if (!request.close()) {
        console.print("The restore request could not be written (" +
                      std::string(std::strerror(request.error())) + "); nothing was restored.\n");
        console.print(ZELO_MSG(ZELO_PRESS_ENTER));
        console.waitForEnter();
        return 0;
    }
    // Stays set for the rest of the run; set once, as every later run would
    // only set it to the same value again.
    std::string attribs;
    if (!environmentValue("VMOR_DONT_RESTORE_FILE_ATTRIBS", attribs) || attribs != "1")
        setEnvironment("VMOR_DONT_RESTORE_FILE_ATTRIBS", "1");

    WrittenFile log = openLog(logPath, console);
    for (const std::string& line : skippedLines)
        logLine(log, line);
    int restored = 0;
    if (written > 0)
        restored =
            runRestore(restoreCommand("restore", temp.inputPath()), temp, log, console, nullptr);
    log.close();
    console.print(ZELO_MSG(ZELO_PRESS_ENTER));
    console.waitForEnter();
    debugLine("rnv_int  runclone()  Unlinking %s\n", temp.inputPath().c_str());
    return restored;
}

int restoreWholeBackup(const char* bid, RestoreConsole& console) {
    // The run gets a log named like that of the plain restore, and the user
    // hears of a missing one the same way.
    std::string logPath = announcedLogPath(console);
    RnvTempDir temp;
    std::string command = restoreQVDCommand("restore", bid ? bid : "");
    WrittenFile log = openLog(logPath, console);
    int restored = runRestore(command, temp, log, console, nullptr);
    log.close();
    console.print(ZELO_MSG(ZELO_PRESS_ENTER));
    console.waitForEnter();
    return restored;
}
