// Test stand-in for the client runtime's message repository: it reads the
// project's catalog sources (catalog/*.msg) and formats their texts the way the
// repository does, so the system-services tests see the real wording without
// a compiled catalog. Linked before the library, it wins over the real one.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "nls/amsgrtrv.h"

namespace {

// One catalog message. id is the second field of its line, and its last character decides whether
// the tag is shown; format is the printf text.
struct Entry {
    std::string id;
    std::string format;
};

// Turns the escapes in a catalog text into bytes. \n and \t become line feed and tab, up to three
// octal digits become one byte, and any other escaped character stands for itself. A trailing
// backslash is kept; for example, "a\101b" becomes "aAb".
std::string unescape(const std::string& body) {
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        char c = body[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c >= '0' && c <= '7') {
            int value = 0;
            int digits = 0;
            while (digits < 3 && i < body.size() && body[i] >= '0' && body[i] <= '7') {
                value = value * 8 + (body[i] - '0');
                ++i;
                ++digits;
            }
            // Steps back onto the last digit, because the for loop's ++i moves past it.
            --i;
            out += static_cast<char>(value);
        } else
            out += c;
    }
    return out;
}

// The message sources are parsed once, on first use; a file that cannot be opened adds nothing.
// Only lines that start with a digit and contain two blanks count, read as number, id and text. A
// later line with the same number replaces an earlier one.
const std::map<unsigned, Entry>& catalog() {
    static const std::map<unsigned, Entry> entries = [] {
        std::map<unsigned, Entry> m;
        for (const char* name : {"base.msg", "system.msg", "browser.msg", "runtime.msg"}) {
            std::ifstream in(std::string(DORVAN_SOURCE_DIR) + "/catalog/" + name);
            std::string line;
            while (std::getline(in, line)) {
                if (line.empty() || line[0] < '0' || line[0] > '9')
                    continue;
                size_t a = line.find(' ');
                size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
                if (b == std::string::npos)
                    continue;
                std::string body = unescape(line.substr(b + 1));
                if (!body.empty() && body[0] == '\001')
                    body.erase(0, 1);
                m[static_cast<unsigned>(std::strtoul(line.c_str(), nullptr, 10))] =
                    Entry{line.substr(a + 1, b - a - 1), body};
            }
        }
        return m;
    }();
    return entries;
}

// Formats in two passes: vsnprintf measures on a va_copy, then writes using the untouched inserts.
// Unknown numbers and format errors give nullptr; otherwise the caller gets a strdup copy.
char* format(unsigned msgNumber, va_list inserts) {
    auto it = catalog().find(msgNumber);
    if (it == catalog().end())
        return nullptr;
    const Entry& e = it->second;
    va_list copy;
    va_copy(copy, inserts);
    int n = std::vsnprintf(nullptr, 0, e.format.c_str(), copy);
    va_end(copy);
    if (n < 0)
        return nullptr;
    std::string body(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&body[0], body.size(), e.format.c_str(), inserts);
    body.resize(static_cast<size_t>(n));
    // Severities that keep the tag put it in front of the text.
    char severity = e.id.empty() ? 'Z' : e.id.back();
    std::string text = std::strchr("KIWES", severity) != nullptr ? e.id + " " + body : body;
    return ::strdup(text.c_str());
}

} // namespace

// There is nothing to open, because catalog() reads the sources on the first lookup.
int nlInitRepository(const char*, const char*) {
    return 0;
}

void nlTermRepository(void) {}

char* nlGetMessageCopy(unsigned msgNumber, va_list inserts) {
    return format(msgNumber, inserts);
}

char* nlGetEnglishMessageCopy(unsigned msgNumber, va_list inserts) {
    return format(msgNumber, inserts);
}

// Every positive message number gets class 255, and any other number gets 0.
int nlGetSeverityClass(int msgNumber) {
    return msgNumber <= 0 ? 0 : 255;
}
