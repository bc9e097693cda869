// Restore runs on the plain terminal: the restore of the marked files, the
// redirected restore from one SAP system ID to another, their logs, and the
// child process whose output the user watches.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "browser/app.h"
#include "browser/rnv_int.h"
#include "browser/terminal.h"
#include "neb-system.h"

namespace {

// The one BACKINT child whose output is being read, so that a cancel or a
// fatal end can stop it (it runs in a process group of its own).
pid_t runningChild = -1;
int runningPipe = -1;

void stopChild(bool kill) {
    if (runningPipe >= 0) {
        close(runningPipe);
        runningPipe = -1;
    }
    if (runningChild > 0) {
        if (kill) {
            ::kill(-runningChild, SIGKILL);
            ::kill(runningChild, SIGKILL);
        }
        while (waitpid(runningChild, nullptr, 0) < 0 && errno == EINTR) {
        }
        runningChild = -1;
    }
}

// Starts the command through the shell, in a process group of its own and
// with its standard input on /dev/null: a Ctrl-C on the terminal reaches only
// the program, whose safe point then stops the child. With `toPipe` its
// standard output goes to runningPipe. False when it cannot be started.
bool startChild(const std::string& command, bool toPipe) {
    int fds[2] = {-1, -1};
    if (toPipe && pipe2(fds, O_CLOEXEC) != 0)
        return false;
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        if (toPipe) {
            close(fds[0]);
            close(fds[1]);
        }
        return false;
    }
    if (pid == 0) {
        setpgid(0, 0);
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            close(devNull);
        }
        if (toPipe)
            dup2(fds[1], STDOUT_FILENO);
        signal(SIGPIPE, SIG_DFL);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(pid, pid);
    runningChild = pid;
    if (toPipe) {
        close(fds[1]);
        runningPipe = fds[0];
    }
    return true;
}

bool startPipe(const std::string& command) {
    return startChild(command, true);
}

// Reads the pipe to its end, handing over each line whole (without its
// newline), whatever its length. An interrupted read reaches the safe point.
void readPipeLines(const std::function<void(const std::string&)>& onLine) {
    std::string pending;
    char buffer[65536];
    while (runningPipe >= 0) {
        ssize_t n = read(runningPipe, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                checkSignals();
                continue;
            }
            break;
        }
        if (n == 0)
            break;
        pending.append(buffer, static_cast<size_t>(n));
        size_t start = 0;
        size_t newline;
        while ((newline = pending.find('\n', start)) != std::string::npos) {
            onLine(pending.substr(start, newline - start));
            start = newline + 1;
        }
        pending.erase(0, start);
    }
    if (!pending.empty())
        onLine(pending);
}

// Closes the pipe and waits for the child, reaching the safe point when the
// wait is interrupted: the child's wait status, or -1.
int finishChild() {
    if (runningPipe >= 0) {
        close(runningPipe);
        runningPipe = -1;
    }
    int status = -1;
    if (runningChild > 0) {
        while (waitpid(runningChild, &status, 0) < 0) {
            if (errno != EINTR) {
                status = -1;
                break;
            }
            checkSignals();
        }
        runningChild = -1;
    }
    return status;
}

// Opens (replacing) a restore log without following a symbolic link: the log
// directory may be shared with other users. None when it cannot be created.
FILE* openLog(const std::string& path) {
    if (path.empty())
        return nullptr;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, "w");
    if (!f)
        close(fd);
    return f;
}

void showLine(const std::string& line) {
    fputs(visibleText(line.c_str(), line.size()).c_str(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

void logLine(FILE* log, const std::string& line) {
    if (!log)
        return;
    fwrite(line.data(), 1, line.size(), log);
    fputc('\n', log);
    fflush(log);
}

void printText(const std::string& text) {
    fputs(text.c_str(), stdout);
    fflush(stdout);
}

// The restore log of this run; without a log directory and without
// SAPDATA_HOME the user is told that no log will be written.
std::string currentLogPath() {
    std::string sapdataValue;
    const char* sapdata =
        environmentValue("SAPDATA_HOME", sapdataValue) ? sapdataValue.c_str() : nullptr;
    std::string path =
        restoreLogPath(logDirectoryGiven ? logDirectory.c_str() : nullptr, sapdata, logTimestamp());
    if (!logDirectoryGiven && !sapdata) {
        startCurses();
        showMessage("SAPDATA_HOME has not been set, please set this variable. No log file shall be "
                    "created");
        clearScreen();
        endCurses();
    }
    return path;
}

bool isAlnum(char c) {
    return isalnum(static_cast<unsigned char>(c)) != 0;
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Runs a restore command and shows and logs its output: the number of
// confirmation lines. `onConfirmed` gets each "#RESTORED" line.
int runRestore(const std::string& command, FILE* log,
               const std::function<void(const std::string&)>& onConfirmed) {
    int count = 0;
    debugLine("rnv_int  restore  Commandline: %s\n", command.c_str());
    if (!startPipe(command))
        return 0; // nothing could be restored; the run goes on to its end
    readPipeLines([&](const std::string& line) {
        showLine(line);
        if (line.compare(0, 9, "#RESTORED") == 0) {
            ++count;
            if (onConfirmed)
                onConfirmed(line);
        }
        logLine(log, line);
    });
    finishChild();
    return count;
}

} // namespace

int runBackintCommand(const std::string& command) {
    if (!startChild(command, false))
        return -1;
    int status = finishChild();
    if (status == -1)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

std::string logTimestamp() {
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char text[32];
    snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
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

bool isRestoreTargetDirectory(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void waitForEnter() {
    fflush(stdout);
    char c;
    while (true) {
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) {
            checkSignals();
            continue;
        }
        if (n <= 0 || c == '\n')
            return;
    }
}

long writeRestoreRequest(FILE* request, BIDNode* list, const char* target, NameNode** queued,
                         long* skipped) {
    std::unordered_map<std::string_view, NameNode*> byName;
    byName.reserve(static_cast<size_t>(countMarkedInList(list)));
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
                std::string notice = "\nSkipping file (there is a NEWER ONE marked):\n" +
                                     visibleText(bid->bid) + " " + visibleText(file->name) + "\n";
                fputs(notice.c_str(), stdout);
                continue;
            }
            fputs(bid->bid, request);
            fputc(' ', request);
            fwrite(name.data(), 1, name.size(), request);
            fputc(' ', request);
            fputs(target, request);
            fputc('\n', request);
            if (addNameNode(queued, bid, file) != 0)
                return -1;
            byName.emplace(name, *queued);
            ++written;
        }
    }
    return written;
}

int restoreFilesForBID(BIDNode* list, const char* target) {
    if (!list)
        return -1;
    if (!target || !*target)
        target = " ";
    if (strcmp(target, " ") != 0 && !isRestoreTargetDirectory(target))
        return -1;
    std::string logPath = currentLogPath();

    RnvTempDir temp;
    FILE* request = temp.openInput();
    if (!request)
        return -1;
    printText("\n");

    NameNode* queued = nullptr;
    long skipped = 0;
    long written = writeRestoreRequest(request, list, target, &queued, &skipped);
    bool closed = fclose(request) == 0;
    if (written < 0) {
        freeNameList(queued);
        fatalError(ZELO_MSG(ZELO_MALLOC_FAILED));
    }
    if (!closed) {
        freeNameList(queued);
        return -1;
    }
    if (skipped > 0) {
        printText(ZELO_MSG(ZELO_SKIPPING_FILES, static_cast<int>(skipped)));
        printText(ZELO_MSG(ZELO_PRESS_ENTER));
        waitForEnter();
    }

    std::unordered_map<std::string_view, NameNode*> byName;
    byName.reserve(static_cast<size_t>(written));
    for (NameNode* node = queued; node; node = node->next)
        byName.emplace(node->file->name, node); // queued names are unique

    std::string command = restoreCommand("restore", temp.inputPath());
    debugLine("Logfilename: '%s'\n", logPath.c_str());
    FILE* log = openLog(logPath);
    int count = runRestore(command, log, [&](const std::string& line) {
        if (line.size() < 28)
            return;
        auto found = byName.find(std::string_view(line).substr(27));
        if (found != byName.end())
            setFileMark(found->second->bid, found->second->file, false);
    });
    if (log)
        fclose(log);

    printText(ZELO_MSG(ZELO_PRESS_ENTER));
    waitForEnter();
    debugLine("rnv_int  restoreFilesForBID()  Unlinking %s\n", temp.inputPath().c_str());
    temp.remove();
    freeNameList(queued);
    return count;
}

CloneTarget cloneTarget(std::string_view name, const char* oldSID, const char* newSID,
                        bool& createDirs) {
    CloneTarget none{false, std::string()};
    if (!oldSID || !newSID || strlen(oldSID) != 3 || strlen(newSID) != 3)
        return none;
    size_t at = std::string_view::npos;
    for (size_t i = 0; i + 3 <= name.size(); ++i) {
        if (isAlnum(name[i]) && isAlnum(name[i + 1]) && isAlnum(name[i + 2]) &&
            name.compare(i, 3, oldSID) == 0) {
            at = i;
            break;
        }
    }
    // Without the OLD SID the file would go back to its own directory and
    // overwrite the source system's file.
    if (at == std::string_view::npos)
        return none;
    size_t lastSlash = name.rfind('/');
    if (lastSlash == std::string_view::npos)
        return none;
    std::string ownDirectory = withoutTrailingSlashes(std::string(name.substr(0, lastSlash)));

    std::string target;
    bool slashBefore = at > 0 && name[at - 1] == '/';
    bool slashAfter = at + 3 < name.size() && name[at + 3] == '/';
    if (slashBefore || slashAfter) {
        std::string rewritten(name);
        rewritten.replace(at, 3, newSID);
        target = rewritten.substr(0, lastSlash);
        if (!createDirs && at + 3 <= lastSlash)
            target = rewritten.substr(0, at + 3);
    } else {
        if (lastSlash == 0)
            return none;
        size_t previous = name.rfind('/', lastSlash - 1);
        if (previous == std::string_view::npos)
            return none;
        target = std::string(name.substr(0, previous + 1));
        createDirs = true;
    }
    if (target.empty() || withoutTrailingSlashes(target) == ownDirectory)
        return none;
    return CloneTarget{true, target};
}

int makeTargetDirectories(const std::string& path) {
    if (path.empty())
        return -1;
    std::string target = withoutTrailingSlashes(path);
    struct stat st;
    for (size_t slash = target.find('/', 1);; slash = target.find('/', slash + 1)) {
        std::string prefix = slash == std::string::npos ? target : target.substr(0, slash);
        if (stat(prefix.c_str(), &st) != 0) {
            if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
                return -1;
        }
        if (slash == std::string::npos)
            break;
    }
    return isRestoreTargetDirectory(target.c_str()) ? 0 : -1;
}

int runclone(const char* oldSID, const char* newSID, bool createDirs, const char* const* names,
             const BIDNode* const* bids, size_t count) {
    std::string logPath = currentLogPath();
    RnvTempDir temp;
    FILE* request = temp.openInput();
    if (!request)
        return 0;

    std::vector<std::string> skippedLines;
    long written = 0;
    for (size_t i = 0; i < count; ++i) {
        const char* name = names[i];
        const char* bid = bids[i] ? bids[i]->bid : "";
        CloneTarget t = cloneTarget(name, oldSID, newSID, createDirs);
        if (!t.restore) {
            std::string line = std::string("#SKIPPED ") + bid + " " + name +
                               " (not redirected: no target with SID " + oldSID + ")";
            showLine(line);
            skippedLines.push_back(line);
            continue;
        }
        if (createDirs && makeTargetDirectories(t.target) != 0)
            showLine("Cannot create directory " + t.target);
        fputs(bid, request);
        fputc(' ', request);
        fputs(name, request);
        fputc(' ', request);
        fputs(t.target.c_str(), request);
        fputc('\n', request);
        ++written;
    }
    fclose(request);
    // Stays set for the rest of the run; set once, as every later run would
    // only set it to the same value again.
    std::string attribs;
    if (!environmentValue("VMOR_DONT_RESTORE_FILE_ATTRIBS", attribs) || attribs != "1")
        NEB_System::setenv("VMOR_DONT_RESTORE_FILE_ATTRIBS", "1");

    debugLine("Logfilename: '%s'\n", logPath.c_str());
    FILE* log = openLog(logPath);
    for (const std::string& line : skippedLines)
        logLine(log, line);
    int restored = 0;
    if (written > 0)
        restored = runRestore(restoreCommand("restore", temp.inputPath()), log, nullptr);
    if (log)
        fclose(log);
    printText(ZELO_MSG(ZELO_PRESS_ENTER));
    waitForEnter();
    debugLine("rnv_int  runclone()  Unlinking %s\n", temp.inputPath().c_str());
    temp.remove();
    return restored;
}

void backintCleanup() {
    stopChild(true);
    RnvTempDir::removeAll();
}

int runRestoreToLog(const std::string& command, const std::string& logPath) {
    FILE* log = openLog(logPath);
    int count = runRestore(command, log, nullptr);
    if (log)
        fclose(log);
    return count;
}
