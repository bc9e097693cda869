// A scratch directory with a store of the simulated BACKINT executable, a
// profile whose path holds blanks, quotes and "$(...)", a private TMPDIR and
// the simulator's argument record.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/app.h"
#include "browser/rnv_int.h"
#include "tests/browser/backint_stand_ins.h"

namespace backinttest {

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
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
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
        standins::reset();
        profilePath = strdup(profile.c_str());
        setenv("TMPDIR", tmp.c_str(), 1);
        setBackintPath(BACKINT_SIM);
        for (const char* v : {"SIM_EXIT", "SIM_NO_OUTPUT", "SIM_MALFORMED", "SIM_LONG_LINE",
                              "SIM_SLOW_MS", "SIM_FAIL_FUNCTION", "SIM_STORE", "SIM_ARGLOG"})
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

    std::string dir, profileDir, profile, store, tmp, argLog;
};

// True when the process still runs (not gone, not a zombie) after `ms`.
inline bool runsWithin(long pid, int ms) {
    for (int waited = 0; waited <= ms; waited += 50) {
        std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
        size_t paren = stat.rfind(')');
        if (stat.empty() || (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0))
            return false;
        usleep(50000);
    }
    return true;
}

// Ctrl-C for the calling thread as soon as the simulator has recorded call
// number `calls` in its argument record (so the call really runs), and
// `delayMs` more.
inline void interruptAtCall(const std::string& argLog, size_t calls, int delayMs = 100) {
    struct sigaction sa = {};
    sa.sa_handler = [](int) { pendingSigint = 1; };
    sigaction(SIGINT, &sa, nullptr); // no SA_RESTART: the blocking call returns
    pthread_t target = pthread_self();
    std::thread([argLog, calls, target, delayMs] {
        for (int i = 0; i < 2000; ++i) {
            std::string text = readWhole(argLog);
            size_t ends = 0;
            for (size_t pos = 0; (pos = text.find("END\n", pos)) != std::string::npos; ++pos)
                ++ends;
            if (ends >= calls)
                break;
            usleep(10000);
        }
        usleep(static_cast<useconds_t>(delayMs) * 1000);
        pthread_kill(target, SIGINT);
    }).detach();
}

} // namespace backinttest
