// A scratch directory with a store of the simulated BACKINT executable, a
// profile whose path holds blanks, quotes and "$(...)", a private TMPDIR and
// the simulator's argument record; the program's real message catalog; and
// the helpers that watch the program end or deliver a Ctrl-C at the wait a
// test names.
#ifndef TESTS_BROWSER_BACKINT_FIXTURE_H
#define TESTS_BROWSER_BACKINT_FIXTURE_H

#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/rnv_int.h"
#include "browser/settings.h"
#include "browser/signals.h"
#include "neb-nlswrapper.h"

namespace backinttest {

// The catalog the program opens, built beside the test programs: the texts
// the tests expect are the program's own.
inline void openCatalog() {
    static bool opened = false;
    if (!opened) {
        NEB_NlsWrapper_init("qbxzev.cat", DORVAN_BINARY_DIR "/bin", false, nullptr);
        opened = true;
    }
}

// The settings as a fresh start leaves them.
inline void resetSettings() {
    applicationType = APPTYPE_OTHER;
    debugEnabled = false;
    profilePath.clear();
    logDirectory.clear();
    logDirectoryGiven = false;
    pendingSigint = 0;
    pendingSigwinch = 0;
    setBackintFatalHook(nullptr);
}

// Runs the code and returns how the program ended in it, or nothing when it
// did not end.
inline std::optional<ProgramExit> endOf(const std::function<void()>& code) {
    try {
        code();
    } catch (const ProgramExit& end) {
        return end;
    }
    return std::nullopt;
}

inline std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeWhole(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

inline void removeTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        for (const std::string& e : entries(path))
            removeTree(path + "/" + e);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// One call recorded by the simulator: its arguments, each exactly as received.
struct Call {
    long pid = 0;
    std::vector<std::string> args;
    std::vector<std::string> env;
};

class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/backint-test.XXXXXX";
        dir = mkdtemp(pattern);
        // The profile sits in a directory whose name would run commands if
        // the shell ever read it unquoted.
        profileDir = dir + "/pro file 'q' $(touch PWNED) `touch PWNED2` ;touch PWNED3";
        mkdir(profileDir.c_str(), 0700);
        profile = profileDir + "/it's back\"int.prof";
        store = dir + "/store";
        mkdir(store.c_str(), 0700);
        tmp = dir + "/tmp";
        mkdir(tmp.c_str(), 0700);
        argLog = dir + "/args";
        writeProfile("");
        openCatalog();
        resetSettings();
        profilePath = profile;
        setenv("TMPDIR", tmp.c_str(), 1);
        setBackintPath(BACKINT_SIM);
        for (const char* v :
             {"SIM_EXIT", "SIM_NO_OUTPUT", "SIM_MALFORMED", "SIM_LONG_LINE", "SIM_SLOW_MS",
              "SIM_FAIL_FUNCTION", "SIM_STORE", "SIM_ARGLOG", "SIM_STDERR", "SIM_ROOT"})
            unsetenv(v);
    }
    ~Scratch() {
        unsetenv("TMPDIR");
        removeTree(dir);
    }

    // The profile: the store and the argument record, then further lines.
    void writeProfile(const std::string& more) {
        writeWhole(profile, "SIM_STORE " + store + "\nSIM_ARGLOG " + argLog + "\n" + more);
    }

    void addBackup(const std::string& bid, const std::string& info) {
        mkdir((store + "/" + bid).c_str(), 0700);
        writeWhole(store + "/" + bid + "/info", info + "\n");
    }
    // expiry: what follows the name in the listing (TAB + date, or " date time")
    void addFile(const std::string& bid, int n, const std::string& name, const std::string& expiry,
                 const std::string& content) {
        std::string base = store + "/" + bid + "/" + std::to_string(n);
        writeWhole(base + ".name", name);
        writeWhole(base + ".expiry", expiry);
        writeWhole(base + ".data", content);
    }

    std::vector<Call> calls() const {
        std::vector<Call> out;
        std::string text = readWhole(argLog);
        size_t pos = 0;
        while (pos < text.size()) {
            if (text.compare(pos, 5, "CALL ") == 0 || text.compare(pos, 4, "END\n") == 0 ||
                text.compare(pos, 4, "PID ") == 0) {
                if (text[pos] == 'C')
                    out.emplace_back();
                if (text[pos] == 'P')
                    out.back().pid = std::stol(text.substr(pos + 4));
                pos = text.find('\n', pos) + 1;
                continue;
            }
            bool env = text.compare(pos, 4, "ENV ") == 0;
            if (env)
                pos += 4;
            size_t colon = text.find(':', pos);
            size_t length = std::stoul(text.substr(pos, colon - pos));
            std::string value = text.substr(colon + 1, length);
            pos = colon + 1 + length + 1;
            (env ? out.back().env : out.back().args).push_back(value);
        }
        return out;
    }

    bool nothingRan() const {
        struct stat st;
        for (const char* f : {"PWNED", "PWNED2", "PWNED3"})
            if (stat((dir + "/" + f).c_str(), &st) == 0 || stat(f, &st) == 0 ||
                stat((profileDir + "/" + f).c_str(), &st) == 0)
                return false;
        return true;
    }

    // Number of calls the simulator has recorded whole.
    std::size_t recordedCalls() const {
        std::string text = readWhole(argLog);
        std::size_t ends = 0;
        for (std::size_t pos = 0; (pos = text.find("END\n", pos)) != std::string::npos; ++pos)
            ++ends;
        return ends;
    }

    std::string dir, profileDir, profile, store, tmp, argLog;
};

// True when the process has ended (gone, or a zombie) within `ms`.
inline bool endsWithin(long pid, int ms) {
    for (int waited = 0; waited <= ms; waited += 20) {
        std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
        std::size_t paren = stat.rfind(')');
        if (stat.empty() || (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0))
            return true;
        usleep(20000);
    }
    return false;
}

// The system call a thread of this process is blocked in, with its first
// argument: false when it runs.
inline bool blockedIn(pid_t thread, long* number, long* firstArgument) {
    std::string text = readWhole("/proc/self/task/" + std::to_string(thread) + "/syscall");
    char* end = nullptr;
    long nr = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || nr < 0)
        return false;
    *number = nr;
    *firstArgument = std::strtol(end, nullptr, 0);
    return true;
}

// Descriptors of interruptWhenWaiting besides a real one.
enum { ANY_DESCRIPTOR = -1, NOT_STANDARD_INPUT = -2 };

// Ctrl-C for the calling thread once `ready` holds and the thread waits in
// the system call `number` (on the descriptor `fd`): the signal reaches the
// wait the test names. For death-test children only: when that wait never
// comes, the child ends with 3 and the test fails.
inline void interruptWhenWaiting(std::function<bool()> ready, long number,
                                 long fd = ANY_DESCRIPTOR) {
    setSigintHandler(true);
    pid_t target = static_cast<pid_t>(syscall(SYS_gettid));
    pthread_t targetThread = pthread_self();
    std::thread([ready, number, fd, target, targetThread] {
        for (int i = 0; i < 60 * 200; ++i) {
            long nr = -1, first = -1;
            if (ready() && blockedIn(target, &nr, &first) && nr == number &&
                (fd == ANY_DESCRIPTOR || (fd == NOT_STANDARD_INPUT ? first != 0 : first == fd))) {
                pthread_kill(targetThread, SIGINT);
                return;
            }
            usleep(5000);
        }
        std::fputs("the program never waited where the test expected it\n", stderr);
        _exit(3);
    }).detach();
}

} // namespace backinttest

#endif
