// backint-sim: a simulated BACKINT executable for tests and the demo. It is
// never installed.
//
// Usage (as the program calls it):
//   backint-sim [-u SID] -p PROFILE -f FUNCTION -i INPUT [-o OUTPUT]
//   backint-sim -p PROFILE -f restore -b BID
//
// Functions:
//   inquire_detail  input "#NULL": one line per backup
//                     "#BACKUP <BID> <sequence> <level word>"
//                   input a BID: one line per stored file
//                     "#BACKUP <BID> <name>" + TAB + "<date>"          (TAB form)
//                     "#BACKUP <BID> <name> <date> <time>"             (19-char form)
//   delete          input a BID: removes it, "#DELETED <BID>" (or "#NOTFOUND <BID>")
//   restore         input lines "<BID> <name> <target>": the stored content is
//                   written to the original path (target " ") or to
//                   target + "/" + basename; "#RESTORED <BID> <name>" per file,
//                   "#NOTFOUND"/"#ERROR" otherwise; printed on standard output.
//                   With -b BID every file of that backup goes to its own path.
// Listings go to the -o file; without -o to standard output.
//
// The store: a directory named by the profile line "SIM_STORE <dir>" (a
// relative path counts from the profile's directory) or the environment
// variable SIM_STORE. With "SIM_ROOT <dir>" (the same way) every file a
// restore writes lands under that directory, as if it were the file system's
// root: a name "/oracle/QAS/f" is restored to <dir>/oracle/QAS/f, and missing
// directories are made there; a path with a ".." component is refused. So a
// sample whose names look like a real system's never writes outside its
// directory. Layout of the store:
//   <store>/<BID>/info        "<sequence> <level word>"
//   <store>/<BID>/<n>.name    the file's full name (bytes as they are)
//   <store>/<BID>/<n>.expiry  what follows the name in the listing: TAB + date,
//                             or blank + "YYYY-MM-DD hh:mm:ss"
//   <store>/<BID>/<n>.data    the stored content
// Backups are listed in byte order of their BIDs, files in the order of n.
// tools/backint-sim/make-sample-store writes a small sample store.
//
// Switches, as profile lines "KEY value" or environment variables (which win):
//   SIM_ARGLOG FILE      append a record of this call: "CALL <n>", then one line
//                        "<length>:<bytes>" per argument, then "ENV <length>:NAME=value"
//                        for NEB_RESTORE_TO_FILE and VMOR_DONT_RESTORE_FILE_ATTRIBS
//                        when set, then "END"; "PID <pid>" follows the CALL line
//   SIM_FAIL_FUNCTION F  the failure switches below apply only to function F
//   SIM_EXIT N           write nothing and exit with status N
//   SIM_NO_OUTPUT 1      exit 0 without creating the output file
//   SIM_MALFORMED 1      add malformed lines (short, overlong BID, garbage) to every listing
//   SIM_LONG_LINE N      add a file line with an N-character name to file listings
//                        and an N-character line to restore output
//   SIM_SLOW_MS N        wait N milliseconds before each output line
//   SIM_STDERR TEXT      write TEXT and a line feed to standard error first
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::string, std::string> settings;
std::string profileDir = ".";

std::string setting(const std::string& key) {
    if (const char* value = std::getenv(key.c_str()))
        return value;
    auto found = settings.find(key);
    return found == settings.end() ? std::string() : found->second;
}

std::string pathSetting(const std::string& key) {
    if (const char* value = std::getenv(key.c_str()))
        return value;
    auto found = settings.find(key);
    if (found == settings.end() || found->second.empty())
        return std::string();
    if (found->second[0] == '/')
        return found->second;
    return profileDir + "/" + found->second;
}

void readProfile(const std::string& path) {
    size_t slash = path.rfind('/');
    profileDir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return;
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t n;
    while ((n = getline(&line, &capacity, f)) != -1) {
        std::string text(line, static_cast<size_t>(n));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text[start] == '#')
            continue;
        size_t end = text.find_first_of(" \t=", start);
        std::string key =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string value;
        if (end != std::string::npos) {
            size_t v = text.find_first_not_of(" \t=", end);
            if (v != std::string::npos)
                value = text.substr(v);
        }
        settings[key] = value;
    }
    std::free(line);
    std::fclose(f);
}

void recordCall(int argc, char** argv) {
    std::string path = pathSetting("SIM_ARGLOG");
    if (path.empty())
        return;
    FILE* f = std::fopen(path.c_str(), "a");
    if (!f)
        return;
    std::fprintf(f, "CALL %d\n", argc - 1);
    std::fprintf(f, "PID %ld\n", static_cast<long>(getpid()));
    for (int i = 1; i < argc; ++i) {
        std::fprintf(f, "%zu:", std::strlen(argv[i]));
        std::fputs(argv[i], f);
        std::fputc('\n', f);
    }
    for (const char* name : {"NEB_RESTORE_TO_FILE", "VMOR_DONT_RESTORE_FILE_ATTRIBS"}) {
        if (const char* value = std::getenv(name)) {
            std::string entry = std::string(name) + "=" + value;
            std::fprintf(f, "ENV %zu:%s\n", entry.size(), entry.c_str());
        }
    }
    std::fputs("END\n", f);
    std::fclose(f);
}

bool readFile(const std::string& path, std::string& content) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    content.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        content.append(buffer, n);
    std::fclose(f);
    return true;
}

struct StoredFile {
    std::string name;
    std::string expiry;
    std::string dataPath;
};

std::vector<std::string> listBackups(const std::string& store) {
    std::vector<std::string> bids;
    if (DIR* d = opendir(store.c_str())) {
        while (struct dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat st;
            if (stat((store + "/" + name + "/info").c_str(), &st) == 0)
                bids.push_back(name);
        }
        closedir(d);
    }
    std::sort(bids.begin(), bids.end());
    return bids;
}

std::vector<StoredFile> listFiles(const std::string& store, const std::string& bid) {
    std::vector<std::pair<long, StoredFile>> numbered;
    std::string dir = store + "/" + bid;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d)) {
            std::string entry = e->d_name;
            if (entry.size() < 6 || entry.compare(entry.size() - 5, 5, ".name") != 0)
                continue;
            std::string stem = entry.substr(0, entry.size() - 5);
            StoredFile file;
            if (!readFile(dir + "/" + entry, file.name))
                continue;
            readFile(dir + "/" + stem + ".expiry", file.expiry);
            while (!file.expiry.empty() && file.expiry.back() == '\n')
                file.expiry.pop_back();
            file.dataPath = dir + "/" + stem + ".data";
            numbered.emplace_back(std::strtol(stem.c_str(), nullptr, 10), file);
        }
        closedir(d);
    }
    std::sort(numbered.begin(), numbered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<StoredFile> files;
    for (auto& entry : numbered)
        files.push_back(entry.second);
    return files;
}

bool hasBackup(const std::string& store, const std::string& bid) {
    struct stat st;
    return !bid.empty() && bid.find('/') == std::string::npos && bid != "." && bid != ".." &&
           stat((store + "/" + bid + "/info").c_str(), &st) == 0;
}

void removeTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = opendir(path.c_str())) {
            while (struct dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name != "." && name != "..")
                    removeTree(path + "/" + name);
            }
            closedir(d);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

class Output {
public:
    explicit Output(FILE* f) : mFile(f), mSlowMs(std::atoi(setting("SIM_SLOW_MS").c_str())) {}
    void line(const std::string& text) {
        if (mSlowMs > 0) {
            std::fflush(mFile);
            struct timespec ts = {mSlowMs / 1000, (mSlowMs % 1000) * 1000000L};
            nanosleep(&ts, nullptr);
        }
        std::fwrite(text.data(), 1, text.size(), mFile);
        std::fputc('\n', mFile);
        if (mSlowMs > 0)
            std::fflush(mFile);
    }

private:
    FILE* mFile;
    int mSlowMs;
};

void malformedLines(Output& out, const std::string& bid) {
    if (setting("SIM_MALFORMED").empty())
        return;
    out.line("#B");
    out.line("#BACKUP");
    out.line("#BACKUP " + std::string(40, 'Z') + " 7 level0");
    out.line("#BACKUP " + bid + " ");
    out.line("#BACKUP " + bid + " short");
    out.line("garbage without a tag");
}

std::string trimInput(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

void inquire(Output& out, const std::string& store, const std::string& input) {
    std::string request = trimInput(input);
    if (request == "#NULL") {
        for (const std::string& bid : listBackups(store)) {
            std::string info;
            readFile(store + "/" + bid + "/info", info);
            info = trimInput(info);
            out.line("#BACKUP " + bid + " " + info);
        }
        malformedLines(out, "0000000000000000");
        return;
    }
    if (!hasBackup(store, request)) {
        out.line("#NOTFOUND " + request);
        return;
    }
    for (const StoredFile& file : listFiles(store, request))
        out.line("#BACKUP " + request + " " + file.name + file.expiry);
    malformedLines(out, request);
    long longLine = std::atol(setting("SIM_LONG_LINE").c_str());
    if (longLine > 0)
        out.line("#BACKUP " + request + " /long/" +
                 std::string(static_cast<size_t>(longLine), 'x') + "\t2031-01-01");
}

void deleteBackup(Output& out, const std::string& store, const std::string& input) {
    std::string bid = trimInput(input);
    if (!hasBackup(store, bid)) {
        out.line("#NOTFOUND " + bid);
        return;
    }
    removeTree(store + "/" + bid);
    out.line("#DELETED " + bid);
}

std::string basenameOf(const std::string& name) {
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Where a restore writes `path`: under SIM_ROOT when it is set, with the
// directories made there; empty when the path would leave the root.
std::string destination(const std::string& path) {
    std::string root = pathSetting("SIM_ROOT");
    if (root.empty())
        return path;
    std::string mapped = root;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string::npos ? path.size() : slash;
        std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return std::string();
        mapped += "/" + part;
        if (slash != std::string::npos)
            mkdir(mapped.c_str(), 0755);
    }
    return mapped;
}

bool writeContent(const std::string& dataPath, const std::string& path) {
    std::string to = destination(path);
    if (to.empty()) {
        errno = EACCES;
        return false;
    }
    std::string content;
    if (!readFile(dataPath, content))
        return false;
    int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    return close(fd) == 0 && ok;
}

void restoreOne(Output& out, const std::string& bid, const StoredFile& file,
                const std::string& target) {
    std::string to =
        (target.empty() || target == " ") ? file.name : target + "/" + basenameOf(file.name);
    if (writeContent(file.dataPath, to))
        out.line("#RESTORED " + bid + " " + file.name);
    else
        out.line("#ERROR " + bid + " " + file.name + " (" + std::strerror(errno) + ")");
}

void restore(Output& out, const std::string& store, const std::string& input) {
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        std::string line =
            input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? input.size() : end + 1;
        if (line.empty())
            continue;
        size_t blank = line.find(' ');
        std::string bid = line.substr(0, blank);
        std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (!hasBackup(store, bid)) {
            out.line("#NOTFOUND " + bid + " " + rest);
            continue;
        }
        // The name may hold blanks: the longest stored name followed by a
        // blank decides where the target begins.
        const StoredFile* match = nullptr;
        std::vector<StoredFile> files = listFiles(store, bid);
        for (const StoredFile& file : files) {
            if (rest.size() > file.name.size() &&
                rest.compare(0, file.name.size(), file.name) == 0 &&
                rest[file.name.size()] == ' ' && (!match || file.name.size() > match->name.size()))
                match = &file;
        }
        if (!match) {
            out.line("#NOTFOUND " + bid + " " + rest);
            continue;
        }
        restoreOne(out, bid, *match, rest.substr(match->name.size() + 1));
    }
    long longLine = std::atol(setting("SIM_LONG_LINE").c_str());
    if (longLine > 0)
        out.line("#INFO " + std::string(static_cast<size_t>(longLine), 'y'));
}

} // namespace

int main(int argc, char** argv) {
    std::string profile, function, input, output, bid;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string* into = nullptr;
        if (arg == "-p")
            into = &profile;
        else if (arg == "-f")
            into = &function;
        else if (arg == "-i")
            into = &input;
        else if (arg == "-o")
            into = &output;
        else if (arg == "-b")
            into = &bid;
        else if (arg == "-u") {
            ++i;
            continue;
        }
        if (into && i + 1 < argc)
            *into = argv[++i];
    }
    if (!profile.empty())
        readProfile(profile);
    recordCall(argc, argv);
    std::string errorText = setting("SIM_STDERR");
    if (!errorText.empty())
        std::fprintf(stderr, "%s\n", errorText.c_str());

    std::string failFunction = setting("SIM_FAIL_FUNCTION");
    bool failing = failFunction.empty() || failFunction == function;
    if (failing && !setting("SIM_EXIT").empty())
        return std::atoi(setting("SIM_EXIT").c_str());
    if (failing && !setting("SIM_NO_OUTPUT").empty())
        return 0;

    std::string store = pathSetting("SIM_STORE");
    if (store.empty()) {
        std::fprintf(stderr, "backint-sim: no SIM_STORE in the profile '%s'\n", profile.c_str());
        return 2;
    }
    std::string request;
    if (!input.empty() && !readFile(input, request)) {
        std::fprintf(stderr, "backint-sim: cannot read the input file '%s'\n", input.c_str());
        return 2;
    }
    FILE* f = stdout;
    if (!output.empty()) {
        f = std::fopen(output.c_str(), "w");
        if (!f) {
            std::fprintf(stderr, "backint-sim: cannot create the output file '%s'\n",
                         output.c_str());
            return 2;
        }
    }
    Output out(f);
    int status = 0;
    if (function == "inquire_detail") {
        inquire(out, store, request);
    } else if (function == "delete") {
        deleteBackup(out, store, request);
    } else if (function == "restore") {
        if (!bid.empty()) {
            if (hasBackup(store, bid)) {
                for (const StoredFile& file : listFiles(store, bid))
                    restoreOne(out, bid, file, " ");
            } else {
                out.line("#NOTFOUND " + bid);
            }
        } else {
            restore(out, store, request);
        }
    } else {
        std::fprintf(stderr, "backint-sim: unknown function '%s'\n", function.c_str());
        status = 2;
    }
    if (f != stdout)
        std::fclose(f);
    else
        std::fflush(stdout);
    return status;
}
