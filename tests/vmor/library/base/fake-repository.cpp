/*
 * Keeps one process-wide table of message texts, guarded by a single mutex, which the
 * fake_repository helpers fill and the nl* repository functions answer from. nlInitRepository
 * counts its calls and opens the table only when the configured return code is 0, and
 * nlTermRepository closes it again. While the table is closed, every lookup answers nullptr. A
 * lookup first runs the optional hook, then copies the text of the chosen language under the lock,
 * and formats it with the caller's va_list into a malloc'd buffer. reset clears the texts,
 * counters, return code and hook, but leaves the open flag as it is.
 */
#include "fake-repository.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "nls/amsgrtrv.h"

namespace {

// One message: setText stores the same text in both languages, and setLocalised replaces only the
// localised one; severity is the catalog's letter, read by nlGetSeverityClass.
struct Entry {
    std::string english;
    std::string localised;
    char severity;
};

// Every function below takes this lock before it touches any of the variables that follow.
std::mutex sMutex;
std::map<unsigned, Entry> sEntries;
// Both the value nlInitRepository returns and the condition for opening: only 0 opens the table.
int sInitRc = 0;
int sInitCalls = 0;
int sTermCalls = 0;
// Changed only by nlInitRepository and nlTermRepository; reset does not close the table.
bool sOpen = false;
std::function<void(unsigned)> sHook;

// Turns catalog escapes into bytes: \n and \t become a line feed and a tab, one to three octal
// digits become one byte, and any other escaped character stands for itself. A backslash at the
// very end is kept. Example: "a\101b" reads the digits 1, 0 and 1, giving 1*64+0*8+1 = 65, which
// is 'A' in ASCII, so the result is "aAb".
std::string unescape(const std::string& body) {
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        char c = body[++i];
        if (c == 'n') {
            out += '\n';
        } else if (c == 't') {
            out += '\t';
        } else if (c >= '0' && c <= '7') {
            int value = 0;
            int digits = 0;
            while (digits < 3 && i < body.size() && body[i] >= '0' && body[i] <= '7') {
                value = value * 8 + (body[i] - '0');
                ++i;
                ++digits;
            }
            // The digit loop stops one past the last digit, and the outer loop's ++i would skip
            // that character without this step back.
            --i;
            out += static_cast<char>(value);
        } else {
            out += c;
        }
    }
    return out;
}

// vsnprintf uses up the va_list it is given, so the length is measured on a copy, and the original
// is left for the real formatting into length+1 bytes. Returns nullptr when measuring fails;
// otherwise the caller owns a malloc'd buffer.
char* format(const std::string& text, va_list inserts) {
    va_list probe;
    va_copy(probe, inserts);
    int length = std::vsnprintf(nullptr, 0, text.c_str(), probe);
    va_end(probe);
    if (length < 0)
        return nullptr;
    char* out = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    std::vsnprintf(out, static_cast<size_t>(length) + 1, text.c_str(), inserts);
    return out;
}

// The hook is copied under the lock but called outside it, so a hook can itself call setText or
// remove without deadlocking on the mutex, which is not recursive.
char* lookup(unsigned number, va_list inserts, bool english) {
    std::function<void(unsigned)> hook;
    {
        std::lock_guard<std::mutex> lock(sMutex);
        hook = sHook;
    }
    if (hook)
        hook(number);
    std::string text;
    {
        std::lock_guard<std::mutex> lock(sMutex);
        auto entry = sEntries.find(number);
        // A closed repository and an unknown number give the same nullptr result.
        if (!sOpen || entry == sEntries.end())
            return nullptr;
        text = english ? entry->second.english : entry->second.localised;
    }
    // The text was copied out, so formatting runs without the lock held.
    return format(text, inserts);
}

} // namespace

void fake_repository::reset() {
    std::lock_guard<std::mutex> lock(sMutex);
    sEntries.clear();
    sInitRc = 0;
    sInitCalls = 0;
    sTermCalls = 0;
    sHook = nullptr;
}

void fake_repository::loadCatalogSources() {
    // A source file that cannot be opened simply yields no lines and adds no entries.
    for (const char* name : {"base.msg", "system.msg", "browser.msg", "runtime.msg"}) {
        std::ifstream in(std::string(DORVAN_SOURCE_DIR) + "/catalog/" + name);
        std::string line;
        while (std::getline(in, line)) {
            // Only lines that begin with a digit carry messages; all other lines are skipped.
            if (line.empty() || line[0] < '0' || line[0] > '9')
                continue;
            // A message line reads: number, blank, id, blank, body. Example: "12 ABC0012W Disk %s
            // full" gives number 12, id "ABC0012W", severity 'W', and the text "ABC0012W Disk %s
            // full".
            size_t idStart = line.find(' ');
            size_t bodyStart = line.find(' ', idStart + 1);
            if (idStart == std::string::npos || bodyStart == std::string::npos)
                continue;
            unsigned number = static_cast<unsigned>(std::strtoul(line.c_str(), nullptr, 10));
            std::string id = line.substr(idStart + 1, bodyStart - idStart - 1);
            std::string body = unescape(line.substr(bodyStart + 1));
            // A leading byte of value 1 in the unescaped body is dropped before the text is
            // stored.
            if (!body.empty() && body[0] == '\001')
                body.erase(0, 1);
            // The last character of the id is the severity letter, and an empty id counts as 'E'.
            // Only the letters K, I, W, E and S keep the id in front of the body.
            char severity = id.empty() ? 'E' : id.back();
            bool tagged = std::strchr("KIWES", severity) != nullptr;
            setText(number, tagged ? id + " " + body : body, severity);
        }
    }
}

void fake_repository::setText(unsigned number, const std::string& text, char severity) {
    std::lock_guard<std::mutex> lock(sMutex);
    sEntries[number] = Entry{text, text, severity};
}

void fake_repository::setLocalised(unsigned number, const std::string& text) {
    std::lock_guard<std::mutex> lock(sMutex);
    // For a number that has no entry yet, this creates one with an empty English text and a zero
    // severity byte.
    sEntries[number].localised = text;
}

void fake_repository::remove(unsigned number) {
    std::lock_guard<std::mutex> lock(sMutex);
    sEntries.erase(number);
}

void fake_repository::setInitRc(int rc) {
    std::lock_guard<std::mutex> lock(sMutex);
    sInitRc = rc;
}

int fake_repository::initCalls() {
    std::lock_guard<std::mutex> lock(sMutex);
    return sInitCalls;
}

int fake_repository::termCalls() {
    std::lock_guard<std::mutex> lock(sMutex);
    return sTermCalls;
}

void fake_repository::setLookupHook(std::function<void(unsigned)> hook) {
    std::lock_guard<std::mutex> lock(sMutex);
    sHook = std::move(hook);
}

// The catalog name and directory are ignored. A failing open also closes a table that was open
// before.
int nlInitRepository(const char* /*catalogName*/, const char* /*directory*/) {
    std::lock_guard<std::mutex> lock(sMutex);
    ++sInitCalls;
    sOpen = sInitRc == 0;
    return sInitRc;
}

void nlTermRepository(void) {
    std::lock_guard<std::mutex> lock(sMutex);
    ++sTermCalls;
    sOpen = false;
}

char* nlGetMessageCopy(unsigned msgNumber, va_list inserts) {
    return lookup(msgNumber, inserts, false);
}

char* nlGetEnglishMessageCopy(unsigned msgNumber, va_list inserts) {
    return lookup(msgNumber, inserts, true);
}

// Numbers of 0 or below answer 0, unknown numbers answer 255, and for known entries 'I' maps to 1,
// 'W' to 2 and every other letter to 255.
int nlGetSeverityClass(int msgNumber) {
    if (msgNumber <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(sMutex);
    auto entry = sEntries.find(static_cast<unsigned>(msgNumber));
    if (entry == sEntries.end())
        return 255;
    return entry->second.severity == 'I' ? 1 : entry->second.severity == 'W' ? 2 : 255;
}
